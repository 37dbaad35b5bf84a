// SPDX-License-Identifier: GPL-3.0-or-later
// Tracers on the EVM stack against nimbus-evm-sim (NIMBUS_EVM_SIM_PATH), a
// process of its own: what the stack's streams send is recorded, and a
// replay of the recordings sends the same commands to a fresh simulator
// (compared by the simulator's own count of answered requests).

#include "Commands/evmcommandsets.h"
#include "Commands/getactivemodulescomobject.h"
#include "evmsimprocess.h"
#include "raspistreamcommunicationstack.h"

#include "Communication/Control/firmwarenumbercomobject.h"
#include "Communication/I2c/i2cconfigcomobject.h"
#include "Communication/I2c/i2creadregistercomobject.h"
#include "Communication/commandinfo.h"
#include "Communication/communicationstackelement.h"
#include "Communication/comstream.h"
#include "Communication/nodestatemanager.h"
#include "Tracing/traceplayer.h"
#include "Tracing/tracer.h"
#include "Tracing/tracerecorder.h"
#include "Tracing/traceviewer.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace KelCore::Communication;
using namespace KelCore::Tracing;
using KelRasPi::RasPiStreamCommunicationStack;

namespace {

// Initializes a RasPiStreamCommunicationStack with two Tracer objects. The first case checks that
// each stream is bound to its tracer's sink, player and viewer filter, and that deinitialize
// unbinds the players. The second case records a session against one simulator process into two
// files, stops that simulator and reads its counts of answered requests. It then replays both
// files through a TracePlayer on a stack that is never activated, against a fresh simulator, and
// compares the two sets of counts.
constexpr int StateOpen = 2;
constexpr uint16_t ProductId = 0x0C08;
constexpr unsigned char SensorAddress = 0x40;

// Null for an unknown name or a node that is not a ComStream.
ComStream* streamOf(RasPiStreamCommunicationStack& stack, const char* name)
{
    CommunicationStackElement* element = stack.findElement(QString::fromLatin1(name));
    return element ? dynamic_cast<ComStream*>(element->node()) : nullptr;
}

// -1 when the stack has no state manager with that name, so it never equals StateOpen.
int stateOf(RasPiStreamCommunicationStack& stack, const char* name)
{
    NodeStateManager* manager = nullptr;
    return stack.tryGetStateManager(QString::fromLatin1(name), &manager) ? manager->lastState() : -1;
}

} // namespace

class TestTracingAgainstSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void stackBindsItsTracers();
    void replaySendsTheSameCommands();
};

void TestTracingAgainstSim::initTestCase()
{
    KelRasPi::Commands::registerEvmCommandSets();
}

void TestTracingAgainstSim::stackBindsItsTracers()
{
    // Declared outside the stack's block so the tracers outlive the stack; after the stack is
    // destroyed the module player must have no executor.
    Tracer controlTracer;
    Tracer moduleTracer;
    I2c::I2cConfigComObject config(2, 2, 0, 0, 0x08000000);
    {
        RasPiStreamCommunicationStack stack;
        stack.initialize(ProductId, SensorAddress, &config, &controlTracer, &moduleTracer, false);
        ComStream* control = streamOf(stack, "CONTROL_STREAM");
        ComStream* module = streamOf(stack, "MODULE_STREAM");
        QVERIFY(control && module);
        QCOMPARE(control->tracer(), static_cast<ITraceSink*>(&controlTracer));
        QCOMPARE(module->tracer(), static_cast<ITraceSink*>(&moduleTracer));
        QCOMPARE(controlTracer.player()->comExecutor(), static_cast<IComExecutor*>(control));
        QCOMPARE(moduleTracer.player()->comExecutor(), static_cast<IComExecutor*>(module));
        // Write verifications carry 0x10000: the viewer shows the write only.
        QCOMPARE(controlTracer.viewer()->negativeFilter(), 0x10000u);
        QCOMPARE(moduleTracer.viewer()->negativeFilter(), 0x10000u);
        // deinitialize clears each player's executor, so a tracer can never replay into a stream
        // that has been torn down.
        stack.deinitialize();
        QVERIFY(!controlTracer.player()->comExecutor());
        QVERIFY(!moduleTracer.player()->comExecutor());

        // Without tracers the streams have no sink.
        stack.initialize(ProductId, SensorAddress, &config, nullptr, nullptr, false);
        QVERIFY(!streamOf(stack, "CONTROL_STREAM")->tracer());
        QVERIFY(!streamOf(stack, "MODULE_STREAM")->tracer());
    }
    QVERIFY(!moduleTracer.player()->comExecutor());
}

void TestTracingAgainstSim::replaySendsTheSameCommands()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString controlFile = dir.filePath(QStringLiteral("control.xml"));
    const QString moduleFile = dir.filePath(QStringLiteral("module.xml"));
    // Both simulator runs get the same arguments, so recording and replay start from the same
    // simulator setup.
    const QStringList arguments{QStringLiteral("--serial"), EvmSimProcess::uniqueSerial("trace"),
                                QStringLiteral("--packet-interval-us"), QStringLiteral("0")};

    // Record: the stack opens its channels (firmware-number checks, the I2C
    // configuration), then a few commands on each stream.
    QMap<int, qulonglong> recorded;
    {
        EvmSimProcess sim(QStringLiteral(NIMBUS_EVM_SIM_PATH));
        QVERIFY(sim.start(arguments));
        Tracer controlTracer;
        Tracer moduleTracer;
        I2c::I2cConfigComObject config(2, 2, 0, 0, 0x08000000);
        RasPiStreamCommunicationStack stack;
        stack.initialize(ProductId, SensorAddress, &config, &controlTracer, &moduleTracer, false);
        // The recorders open before activation, so the commands sent while the channels open are
        // in the files as well.
        QVERIFY(controlTracer.recorder()->open(controlFile));
        QVERIFY(moduleTracer.recorder()->open(moduleFile));
        stack.setActive(true);
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(stack, "MODULE_STREAM"), StateOpen, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(stack, "CONTROL_STREAM"), StateOpen, 15000);

        ComStream* control = streamOf(stack, "CONTROL_STREAM");
        ComStream* module = streamOf(stack, "MODULE_STREAM");
        KelRasPi::Commands::GetActiveModulesComObject active(0);
        QVERIFY(control->execute(&active));
        Control::FirmwareNumberComObject firmware(0x40000000);
        QVERIFY(control->execute(&firmware));
        I2c::I2cReadRegisterComObject chipId(SensorAddress, 0, 0x08000000, 2, 1, IRegisterComObject::BigEndian,
                                             IRegisterComObject::BigEndian);
        // The same object is executed three times, and each answer must be error-free and hold
        // 0x4E.
        for (int i = 0; i < 3; ++i) {
            QVERIFY(module->execute(&chipId));
            QVERIFY2(!chipId.error().isError(), qPrintable(chipId.error().message()));
            QCOMPARE(chipId.registerValue(), 0x4Eu);
        }

        // The viewer of the module stream shows the register read by its
        // response, with the value the sensor returned.
        const QList<CommandInfo*>& shown = moduleTracer.viewer()->getTracedProperties();
        QVERIFY(!shown.isEmpty());
        QCOMPARE(shown.last()->name, QStringLiteral("I2cReadRegister"));
        // The viewer shows the returned data as lowercase hex without a prefix.
        QCOMPARE(shown.last()->getPropertyValue(QStringLiteral("Data")), QStringLiteral("4e"));

        // Stop recording before anything else can be sent.
        QVERIFY(controlTracer.recorder()->close());
        QVERIFY(moduleTracer.recorder()->close());
        stack.deinitialize();
        // Recorders are closed and the stack is deinitialized before the simulator stops, so its
        // counts cover exactly what was recorded.
        recorded = sim.stop();
    }
    // Keys 0x42 and 0x61 must have been answered an exact number of times, 0x62 and 0x67 at least
    // that often; a failure prints all counts.
    QVERIFY2(recorded.value(0x42) == 1 && recorded.value(0x62) >= 1 && recorded.value(0x61) == 3
                 && recorded.value(0x67) >= 3,
             qPrintable(EvmSimProcess::describeCounts(recorded)));

    // Replay both files to a fresh simulator on the streams of a stack that
    // is never activated: no state manager sends anything of its own.
    QMap<int, qulonglong> replayed;
    {
        EvmSimProcess sim(QStringLiteral(NIMBUS_EVM_SIM_PATH));
        QVERIFY(sim.start(arguments));
        I2c::I2cConfigComObject config(2, 2, 0, 0, 0x08000000);
        RasPiStreamCommunicationStack stack;
        stack.initialize(ProductId, SensorAddress, &config, nullptr, nullptr, false);
        // Each file goes to the stream it was recorded on. The stream is opened by hand, because
        // without activation nothing else opens it.
        for (auto [file, name] :
             {std::make_pair(controlFile, "CONTROL_STREAM"), std::make_pair(moduleFile, "MODULE_STREAM")}) {
            ComStream* stream = streamOf(stack, name);
            QVERIFY(stream);
            QVERIFY2(stream->open(), qPrintable(stream->error().message()));
            TracePlayer player(nullptr, stream);
            QVERIFY(player.open(file));
            // A file without a first telegram fails here instead of replaying nothing.
            QCOMPARE(player.seekFirstTelegram(), TracePlayer::TelegramSeekStatusFound);
            QVERIFY2(player.playToEnd(), qPrintable(stream->error().message()));
        }
        stack.deinitialize();
        replayed = sim.stop();
    }
    qInfo("answered while recording: %s", qPrintable(EvmSimProcess::describeCounts(recorded)));
    // The counts are compared through describeCounts, so a mismatch prints both runs in the same
    // text form.
    QCOMPARE(EvmSimProcess::describeCounts(replayed), EvmSimProcess::describeCounts(recorded));
}

QTEST_GUILESS_MAIN(TestTracingAgainstSim)
#include "tst_tracingagainstsim.moc"

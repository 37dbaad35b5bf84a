// SPDX-License-Identifier: GPL-3.0-or-later
// The measurement cycle on its own, as a recorder without a window runs it:
// a plain QCoreApplication, no widgets and no display, against the simulated
// evaluation module (nimbus-evm-sim, NIMBUS_EVM_SIM_PATH) as a separate process.

#include "evmsimprocess.h"

#include "Communication/I2c/i2cconfigcomobject.h"
#include "Communication/nodestate.h"
#include "Communication/nodestatemanager.h"
#include "measurementcycle.h"
#include "raspistreamcommunicationstack.h"
#include "zonemode.h"

#include <QFile>
#include <QtTest>

#include <memory>

using KelCore::Communication::NodeState;
using KelRasPi::RasPiStreamCommunicationStack;

namespace {

constexpr int ActivationTimeoutMs = 30000;

// Everything a cycle hands to its listeners, in order.
struct Listener
{
    QStringList events;
    QStringList records;
    QStringList errors;
    QList<int> histogramKinds;
    int failedExchanges = 0;
    // Link time of each finished cycle, microseconds.
    QList<qint64> cycleLinkTimes;
    // Zones of the last frame whose first object is part of the scene: a wall
    // about 2 m away with a person in front of it.
    int zonesSeeingTheScene = 0;

    void attach(MeasurementCycle& cycle)
    {
        QObject::connect(&cycle, &MeasurementCycle::resultsRequested, [this] { events << "resultsRequested"; });
        QObject::connect(&cycle, &MeasurementCycle::resultsReceived, [this](const GetResultsCommand& results) {
            events << "resultsReceived";
            zonesSeeingTheScene = 0;
            for (int zone = 0; zone < results.zoneColumns() * results.zoneRows(); ++zone) {
                const int distance = results.object0Distance(uint8_t(zone));
                zonesSeeingTheScene += distance > 200 && distance < 4000 ? 1 : 0;
            }
        });
        QObject::connect(&cycle, &MeasurementCycle::histogramsRequested, [this] { events << "histogramsRequested"; });
        QObject::connect(&cycle, &MeasurementCycle::histogramReceived,
                         [this](const GetHistogramCommand& histogram) { histogramKinds << histogram.requestedKind(); });
        QObject::connect(&cycle, &MeasurementCycle::histogramsReceived, [this] { events << "histogramsReceived"; });
        QObject::connect(&cycle, &MeasurementCycle::recordWritten, [this](const QString& text) { records << text; });
        QObject::connect(&cycle, &MeasurementCycle::errorReported, [this](const QString& text) { errors << text; });
        QObject::connect(&cycle, &MeasurementCycle::exchangeFailed, [this] { ++failedExchanges; });
        QObject::connect(&cycle, &MeasurementCycle::cycleFinished,
                         [this](qint64 linkMicroseconds) { cycleLinkTimes << linkMicroseconds; });
    }

    // Forgets what a cycle handed out; errors are kept.
    void forgetCycle()
    {
        events.clear();
        records.clear();
        histogramKinds.clear();
        zonesSeeingTheScene = 0;
    }

    int recordsStartingWith(const char* tag) const
    {
        int count = 0;
        for (const QString& record : records)
            count += record.startsWith(QLatin1String(tag)) ? 1 : 0;
        return count;
    }
};

SensorSettings settingsFor(const char* zoneMode)
{
    SensorSettings settings;
    settings.zoneModeText = QString::fromLatin1(zoneMode);
    settings.iterations = 550;
    settings.threshold = 6;
    // The sensor refuses a SPAD map its zone mode does not have.
    const ZoneMode& mode = settings.zoneMode();
    settings.spadMapId = mode.spadMapCount > 0 ? mode.spadMaps[0].id : 0;
    settings.histograms = true;
    settings.rangeIndex = 1;
    settings.rangeText = QStringLiteral("5.0 m");
    return settings;
}

} // namespace

class TestMeasurementCycle : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void noWidgetsAreLoaded();
    void closedStreamMakesTheCycleDoNothing();
    void cycleFetchesWhatTheZoneModeHas_data();
    void cycleFetchesWhatTheZoneModeHas();
    void failingCommandIsReportedAndTheCycleGoesOn();
    void unansweredResultsEndTheCycle_data();
    void unansweredResultsEndTheCycle();
    void identificationCalibrationAndConfiguration();

private:
    // Starts the simulator and a stack, and waits until the module stream is open.
    bool startModule(const QStringList& arguments);
    // Puts `cycle` on the started module in 3 x 3 with `listener` attached; the options measure that mode.
    MeasurementCycle::Options attachIn3x3(MeasurementCycle& cycle, Listener& listener);

    std::unique_ptr<EvmSimProcess> itsSimulator;
    std::unique_ptr<KelCore::Communication::I2c::I2cConfigComObject> itsI2cConfig;
    std::unique_ptr<RasPiStreamCommunicationStack> itsStack;
};

void TestMeasurementCycle::cleanup()
{
    itsStack.reset();
    itsI2cConfig.reset();
    if (itsSimulator) {
        itsSimulator->stop();
        QCOMPARE(itsSimulator->exitCode(), 0);
    }
    itsSimulator.reset();
}

bool TestMeasurementCycle::startModule(const QStringList& arguments)
{
    itsSimulator = std::make_unique<EvmSimProcess>(QStringLiteral(NIMBUS_EVM_SIM_PATH));
    if (!itsSimulator->start(arguments))
        return false;
    itsI2cConfig = std::make_unique<KelCore::Communication::I2c::I2cConfigComObject>(2, 2, 0, 0, 0x08000000);
    itsStack = std::make_unique<RasPiStreamCommunicationStack>();
    itsStack->initialize(0x0C08, 0x40, itsI2cConfig.get(), nullptr, nullptr, true);
    itsStack->setActive(true);
    auto* moduleStream = itsStack->stateManager(RasPiStreamCommunicationStack::ModuleStreamNode);
    return moduleStream
           && QTest::qWaitFor([&] { return moduleStream->lastState() == NodeState::Open; }, ActivationTimeoutMs);
}

void TestMeasurementCycle::noWidgetsAreLoaded()
{
    // A recorder without a display must be able to link the cycle: nothing of
    // Qt's widgets (or GUI) may come with it.
    QVERIFY(!QCoreApplication::instance()->inherits("QGuiApplication"));
    QFile maps(QStringLiteral("/proc/self/maps"));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray loaded = maps.readAll();
    QVERIFY(!loaded.contains("libQt5Widgets"));
    QVERIFY(!loaded.contains("libQt5Gui"));
}

MeasurementCycle::Options TestMeasurementCycle::attachIn3x3(MeasurementCycle& cycle, Listener& listener)
{
    cycle.attach(itsStack.get());
    cycle.setZoneMode(ZoneMode::fromText(QStringLiteral("3 x 3")));
    listener.attach(cycle);
    MeasurementCycle::Options options;
    options.settings = settingsFor("3 x 3");
    return options;
}

void TestMeasurementCycle::closedStreamMakesTheCycleDoNothing()
{
    MeasurementCycle cycle;
    Listener listener;
    listener.attach(cycle);
    MeasurementCycle::Options options;
    options.settings = settingsFor("3 x 3");
    options.longRange = true;
    options.statistics = true;

    // Without a stack, and with a stack whose module is not there.
    QVERIFY(!cycle.run(options));
    RasPiStreamCommunicationStack stack;
    KelCore::Communication::I2c::I2cConfigComObject config(2, 2, 0, 0, 0x08000000);
    stack.initialize(0x0C08, 0x40, &config, nullptr, nullptr, true);
    cycle.attach(&stack);
    QCOMPARE(cycle.moduleStream(), stack.moduleStream());
    QVERIFY(!cycle.run(options));
    QVERIFY(listener.events.isEmpty());
    QVERIFY(listener.records.isEmpty());
    QVERIFY(listener.errors.isEmpty());
    QVERIFY(listener.cycleLinkTimes.isEmpty());

    // A single command still says why it did not run.
    QVERIFY(!cycle.calibrate(GetCalibrationDataCommand::ReadCalibration));
    QCOMPARE(listener.errors, QStringList{"#ERR;Retrieve calibration data. COM stream not open."});
    // Nothing was sent, so no exchange failed.
    QCOMPARE(listener.failedExchanges, 0);
    cycle.attach(nullptr);
}

void TestMeasurementCycle::cycleFetchesWhatTheZoneModeHas_data()
{
    QTest::addColumn<QString>("zoneMode");
    QTest::addColumn<bool>("calibrationHistograms");
    QTest::addColumn<int>("longRange");
    QTest::addColumn<int>("reference");
    QTest::addColumn<int>("calibration");

    QTest::newRow("3 x 3") << "3 x 3" << false << 9 << 1 << 0;
    QTest::newRow("4 x 4") << "4 x 4" << false << 16 << 2 << 0;
    QTest::newRow("3 x 6") << "3 x 6" << false << 18 << 2 << 0;
    QTest::newRow("3 x 6 while logging") << "3 x 6" << true << 18 << 2 << 5;
    QTest::newRow("8 x 8: no histograms") << "8 x 8" << true << 0 << 0 << 0;
}

void TestMeasurementCycle::cycleFetchesWhatTheZoneModeHas()
{
    QFETCH(QString, zoneMode);
    QFETCH(bool, calibrationHistograms);
    QFETCH(int, longRange);
    QFETCH(int, reference);
    QFETCH(int, calibration);

    QVERIFY(startModule({QStringLiteral("--device-type"), QStringLiteral("c")}));
    MeasurementCycle cycle;
    cycle.attach(itsStack.get());
    QVERIFY(cycle.isStreamOpen());
    Listener listener;
    listener.attach(cycle);

    MeasurementCycle::Options options;
    options.settings = settingsFor(qPrintable(zoneMode));
    options.longRange = true;
    options.calibrationHistograms = calibrationHistograms;
    options.statistics = true;
    const ZoneMode& mode = ZoneMode::fromText(zoneMode);
    cycle.setZoneMode(mode);
    cycle.sendTargetConfiguration(options.settings);

    // Right after the configuration the sensor may not have measured yet (an
    // 8 x 8 frame fills up sub-capture by sub-capture): a few cycles at most.
    int cycles = 0;
    do {
        if (cycles > 0)
            QTest::qWait(50);
        listener.forgetCycle();
        QVERIFY(cycle.run(options));
        ++cycles;
    } while (listener.zonesSeeingTheScene == 0 && cycles < 20);
    QVERIFY2(listener.errors.isEmpty(), qPrintable(listener.errors.join('\n')));
    QCOMPARE(listener.failedExchanges, 0);
    // Every cycle reports the time its exchanges took.
    QCOMPARE(listener.cycleLinkTimes.size(), cycles);
    for (qint64 linkMicroseconds : qAsConst(listener.cycleLinkTimes))
        QVERIFY(linkMicroseconds > 0);
    QCOMPARE(cycle.results().zoneColumns(), mode.columns);
    QVERIFY(cycle.results().isResultValid());
    QVERIFY(listener.zonesSeeingTheScene > 0);

    const QStringList withHistograms = {"resultsRequested", "resultsReceived", "histogramsRequested",
                                        "histogramsReceived"};
    const QStringList withoutHistograms = {"resultsRequested", "resultsReceived"};
    QCOMPARE(listener.events, longRange + reference > 0 ? withHistograms : withoutHistograms);
    QCOMPARE(int(listener.histogramKinds.count(GetHistogramCommand::LongRange)), longRange);
    QCOMPARE(int(listener.histogramKinds.count(GetHistogramCommand::Reference)), reference);
    QCOMPARE(int(listener.histogramKinds.count(GetHistogramCommand::ElectricalCalibration)), calibration);

    // Records in the order of the cycle: the frame, the histograms, the
    // statistics, and last the settings. A histogram the sensor has not
    // measured anew since the last request comes without bins and record.
    QVERIFY(listener.records.first().startsWith(QLatin1String("#OBJ;")));
    QVERIFY(listener.recordsStartingWith("#HLONG") <= longRange);
    QVERIFY(listener.recordsStartingWith("#HOCAL") <= reference);
    QVERIFY(listener.recordsStartingWith("#HECAL") <= calibration);
    for (const QString& record : listener.records) {
        if (record.startsWith(QLatin1String("#HLONG"))) {
            const int channel = record.mid(6, 2).toInt();
            QVERIFY2(channel >= 1 && channel <= longRange, qPrintable(record.left(10)));
        }
    }
    QCOMPARE(listener.recordsStartingWith("#STATISTIC"), 1);
    QVERIFY(listener.records.last().startsWith(QLatin1String("#ITT;")));
    QVERIFY(listener.records.last().contains(QLatin1String(";") + zoneMode + QLatin1String(";")));

    itsStack.reset();
    const QMap<int, qulonglong> answered = itsSimulator->stop();
    QCOMPARE(answered.value(0x0F), qulonglong(cycles));
    QCOMPARE(answered.value(0x01), qulonglong(cycles * (longRange + reference + calibration)));
    QCOMPARE(answered.value(0x0B), qulonglong(cycles));
    QCOMPARE(answered.value(0x07), 1ull);
}

void TestMeasurementCycle::failingCommandIsReportedAndTheCycleGoesOn()
{
    // The sensor refuses the statistics command.
    QVERIFY(startModule({QStringLiteral("--device-type"), QStringLiteral("b"), QStringLiteral("--fault-only"),
                         QStringLiteral("0b"), QStringLiteral("--fault-status"), QStringLiteral("3")}));
    MeasurementCycle cycle;
    Listener listener;
    MeasurementCycle::Options options = attachIn3x3(cycle, listener);
    options.statistics = true;

    QVERIFY(cycle.run(options));
    // The command's error is a firmware error (code 2) whatever the status.
    QCOMPARE(listener.errors, QStringList{"#ERR;Get statistic data. Command failed. Error code: 2"});
    QCOMPARE(listener.failedExchanges, 1);
    QCOMPARE(listener.cycleLinkTimes.size(), 1);
    QCOMPARE(listener.recordsStartingWith("#STATISTIC"), 0);
    QCOMPARE(listener.recordsStartingWith("#OBJ;"), 1);
    QVERIFY(listener.records.last().startsWith(QLatin1String("#ITT;")));
}

void TestMeasurementCycle::unansweredResultsEndTheCycle_data()
{
    QTest::addColumn<QStringList>("fault");
    QTest::addColumn<bool>("silent");
    // No answer (it times out): every further exchange would wait as long, so
    // the cycle ends there. A wrong answer comes back at once: the cycle goes on.
    QTest::newRow("wrong sequence: no answer") << QStringList{"--fault-seq"} << true;
    QTest::newRow("truncated: no full answer") << QStringList{"--fault-truncate"} << true;
    QTest::newRow("every packet dropped") << QStringList{"--fault-drop", "1"} << true;
    QTest::newRow("wrong protocol: answered") << QStringList{"--fault-protocol"} << false;
    QTest::newRow("too long: answered") << QStringList{"--fault-oversize"} << false;
    QTest::newRow("error status: answered") << QStringList{"--fault-status", "1"} << false;
}

void TestMeasurementCycle::unansweredResultsEndTheCycle()
{
    QFETCH(QStringList, fault);
    QFETCH(bool, silent);
    QVERIFY(startModule(QStringList{"--device-type", "b", "--fault-only", "0f"} + fault));
    MeasurementCycle cycle;
    Listener listener;
    MeasurementCycle::Options options = attachIn3x3(cycle, listener);
    options.longRange = true;
    options.statistics = true;

    QVERIFY(cycle.run(options));
    QCOMPARE(cycle.linkFailed(), silent);
    QVERIFY(!listener.errors.isEmpty());
    // One failed exchange, however many lines report it.
    QCOMPARE(listener.failedExchanges, 1);
    QCOMPARE(listener.cycleLinkTimes.size(), 1);
    QVERIFY2(listener.errors.first().startsWith(QLatin1String("#ERR;Get results.")),
             qPrintable(listener.errors.first()));
    // The only command that failed is the one the error line names.
    for (const QString& error : qAsConst(listener.errors))
        QVERIFY2(!error.startsWith(QLatin1String("#ERR;")) || error.startsWith(QLatin1String("#ERR;Get results.")),
                 qPrintable(error));
    const QStringList skipped = {"resultsRequested"};
    const QStringList completed = {"resultsRequested", "histogramsRequested", "histogramsReceived"};
    QCOMPARE(listener.events, silent ? skipped : completed);
    QCOMPARE(listener.recordsStartingWith("#STATISTIC"), silent ? 0 : 1);
    // The settings record still states what the cycle measured with.
    QVERIFY(listener.records.last().startsWith(QLatin1String("#ITT;")));

    itsStack.reset();
    const QMap<int, qulonglong> answered = itsSimulator->stop();
    QCOMPARE(answered.value(0x01), silent ? 0ull : 10ull);
    QCOMPARE(answered.value(0x0B), silent ? 0ull : 1ull);
}

void TestMeasurementCycle::identificationCalibrationAndConfiguration()
{
    QVERIFY(startModule({QStringLiteral("--device-type"), QStringLiteral("c")}));
    MeasurementCycle cycle;
    cycle.attach(itsStack.get());
    Listener listener;
    listener.attach(cycle);

    QVERIFY(cycle.readIdentification());
    QCOMPARE(cycle.identification().deviceType(), int(GetSerialNumberCommand::NimbusC));
    QVERIFY(cycle.identification().has8x8Capability());
    QCOMPARE(listener.recordsStartingWith("#VER;"), 1);

    QVERIFY(cycle.calibrate(GetCalibrationDataCommand::ReadCalibration));
    QCOMPARE(listener.recordsStartingWith("#CAL;"), 1);

    // Both configurations reach the sensor; the target configuration is
    // followed by the settings record.
    listener.records.clear();
    cycle.setZoneMode(ZoneMode::fromText(QStringLiteral("4 x 4")));
    cycle.sendTargetConfiguration(settingsFor("4 x 4"));
    QCOMPARE(listener.records.size(), 1);
    QVERIFY(listener.records.first().startsWith(QLatin1String("#ITT;")));
    InterruptSettings interrupt;
    // Zones 0 and 8 of the 4 x 4 mode are storage slots 0 and 9.
    interrupt.zoneMask = cycle.interruptZoneMask({true, false, false, false, false, false, false, false, true});
    QCOMPARE(interrupt.zoneMask, (1u << 0) | (1u << 9));
    interrupt.persistence = 2;
    cycle.sendInterruptConfiguration(interrupt);
    QVERIFY2(listener.errors.isEmpty(), qPrintable(listener.errors.join('\n')));

    itsStack.reset();
    const QMap<int, qulonglong> answered = itsSimulator->stop();
    QCOMPARE(answered.value(0x08), 1ull);
    QCOMPARE(answered.value(0x09), 1ull);
    QCOMPARE(answered.value(0x07), 1ull);
    QCOMPARE(answered.value(0x05), 1ull);
}

QTEST_GUILESS_MAIN(TestMeasurementCycle)
#include "tst_measurementcycle.moc"

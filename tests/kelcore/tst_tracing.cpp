// SPDX-License-Identifier: GPL-3.0-or-later
// Telegram tracing over a command stream on a scripted driver: the recorder
// and its trace files, the viewer with its filters and its table model, the
// player replaying files, and programs of commands.

#include "Communication/Control/firmwarenumbercomobject.h"
#include "Communication/Control/resetfwcomobject.h"
#include "Communication/I2c/i2cconfigcomobject.h"
#include "Communication/I2c/i2creadregistercomobject.h"
#include "Communication/I2c/i2cregistercommandset.h"
#include "Communication/commandinfo.h"
#include "Communication/commandmanager.h"
#include "Communication/comstream.h"
#include "Communication/icomexecutor.h"
#include "Communication/streamflushobject.h"
#include "Tracing/traceplayer.h"
#include "Tracing/traceprogrammer.h"
#include "Tracing/tracer.h"
#include "Tracing/tracerecorder.h"
#include "Tracing/traceviewer.h"
#include "Tracing/traceviewermodel.h"

#include "deathtest.h"
#include "scripteddriver.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace KelCore::Communication;
using namespace KelCore::Tracing;
using KelCore::Communication::Control::FirmwareNumberComObject;
using KelCore::Communication::Control::ResetFwComObject;
using KelCore::Communication::I2c::I2cConfigComObject;
using KelCore::Communication::I2c::I2cReadRegisterComObject;

// These declarations let QVariant, and so QSignalSpy, carry CommandInfo pointers and lists of
// them. init() also registers the types at run time.
Q_DECLARE_METATYPE(KelCore::Communication::CommandInfo*)
Q_DECLARE_METATYPE(QList<KelCore::Communication::CommandInfo*>)

namespace {

// A request of FirmwareNumber (Pid 67) under trace pattern 40000000. A RequestAndResponse command
// like this is answered by FirmwareResponse.
const QString FirmwareRequest = QStringLiteral(
    "<Telegram Pid=\"67\" CallingType=\"RequestAndResponse\" TelegramType=\"Request\" Trace=\"40000000\">"
    "<FirmwareNumber/></Telegram>");
// The response carries the three out properties 1, 2 and 3, the same values the scripted answer
// bytes 010203 yield.
const QString FirmwareResponse = QStringLiteral(
    "<Telegram Pid=\"67\" CallingType=\"RequestAndResponse\" TelegramType=\"Response\" Trace=\"40000000\">"
    "<FirmwareNumber><Major OutProperty=\"True\">1</Major><Minor OutProperty=\"True\">2</Minor>"
    "<Marker OutProperty=\"True\">3</Marker></FirmwareNumber></Telegram>");
// A FireAndForget reset of objects 2a, as ResetFwComObject(0x2A, ...) sends it; it gets no
// response.
const QString ResetRequest =
    QStringLiteral("<Telegram Pid=\"65\" CallingType=\"FireAndForget\" TelegramType=\"Request\" Trace=\"40000000\">"
                   "<Reset><Objects>2a</Objects></Reset></Telegram>");

// A telegram of the given trace pattern and type.
QString telegramWith(unsigned int pattern, const char* type = "Request", const char* callingType = "FireAndForget")
{
    // The first arg() fills calling type and telegram type as strings. The second writes the
    // pattern as eight zero-padded hex digits, so 0x2000000 becomes "02000000". Objects is always
    // 1; viewerCapacity swaps it to tell telegrams apart.
    return QStringLiteral("<Telegram Pid=\"65\" CallingType=\"%1\" TelegramType=\"%2\" Trace=\"%3\">"
                          "<Reset><Objects>1</Objects></Reset></Telegram>")
        .arg(QLatin1String(callingType), QLatin1String(type))
        .arg(pattern, 8, 16, QLatin1Char('0'));
}

// A file that cannot be opened reads as empty, so callers cannot tell a missing file from an empty
// one.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncates any old content. Returns true only when the file opened and every byte was written.
bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

template <typename T>
std::unique_ptr<T> own(T* pointer)
{
    return std::unique_ptr<T>(pointer);
}

// An open stream on a scripted driver with a tracer bound to it, as the EVM
// stack binds one.
struct Rig
{
    // Order matters. The stream must be open to send, the tracer attached to the stream sees all
    // of its traffic, and giving the tracer the stream as executor lets its player and programmer
    // replay through it.
    Rig()
    {
        stream.open();
        stream.setTracer(&tracer);
        tracer.setComExecutor(&stream);
    }

    // Declared before stream, so the driver is constructed before the stream that uses it and
    // destroyed after it.
    ScriptedDriver driver;
    // With the immediate policy every request is followed by a StreamFlush that reads its answer,
    // which is why each trace shows a flush after each command.
    ComStream stream{&driver, ComStream::theImmediateFlushPolicy};
    Tracer tracer;
};

// Scripted answers to the session that record() runs.
void queueSessionAnswers(ScriptedDriver& driver)
{
    // One answer per RequestAndResponse command of runSession, in execution order: I2cConfig (62)
    // empty, FirmwareNumber (67) 010203, register read (61) 5a. The reset is FireAndForget and
    // needs none.
    driver.queue(ScriptedDriver::response(0x62, 0, QByteArray()));
    driver.queue(ScriptedDriver::response(0x67, 0, QByteArray::fromHex("010203")));
    driver.queue(ScriptedDriver::response(0x61, 0, QByteArray::fromHex("5a")));
}

// A session of configuration, reset, firmware number and register read.
void runSession(ComStream& stream)
{
    // Config and read trace under 0x08000000, reset and firmware under 0x40000000. The four
    // commands give four driver frames, and with a flush after each command plus three responses
    // the trace holds 11 telegrams.
    I2cConfigComObject config(2, 2, 0, 0, 0x08000000);
    ResetFwComObject reset(0x2A, 0x40000000);
    FirmwareNumberComObject firmware(0x40000000);
    I2cReadRegisterComObject read(0x29, 0x10, 0x08000000, 1, 1, IRegisterComObject::BigEndian,
                                  IRegisterComObject::BigEndian);
    stream.execute(&config);
    stream.execute(&reset);
    stream.execute(&firmware);
    stream.execute(&read);
}

// Counts how often a stream asks for its telegrams.
class CountingFirmwareNumber : public FirmwareNumberComObject
{
public:
    // Every call of xmlSerialize means the stream built a telegram for tracing, so telegrams shows
    // whether an idle tracer still made the stream serialize.
    CountingFirmwareNumber()
        : FirmwareNumberComObject(0x40000000)
    {
    }
    bool xmlSerialize(QXmlStreamWriter* xml, unsigned int telegramType) override
    {
        ++telegrams;
        return FirmwareNumberComObject::xmlSerialize(xml, telegramType);
    }
    int telegrams = 0;
};

// An executor that is no stream.
class RecordingExecutor : public IComExecutor
{
public:
    // An executor that is always open and accepts everything. The single-object execute records
    // the calling type of each object it gets, and the queue overload is a no-op that reports
    // success.
    KelErrorCache* errorCache() override { return &itsCache; }
    KelError error() override { return itsCache.error(); }
    bool open() override { return true; }
    bool close() override { return true; }
    bool isOpen() override { return true; }
    bool execute(IComObject* comObject) override
    {
        executed << comObject->callingType();
        return true;
    }
    bool execute(QQueue<IComObject*>*) override { return true; }

    QList<int> executed;

private:
    KelErrorCache itsCache{0};
};

} // namespace

// Takes the answered commands a player hands over.
class ResultsReceiver : public QObject
{
    Q_OBJECT

public:
    QList<unsigned int> firmwareNumbers;
    int calls = 0;

public slots:
    // Called once per hand-over of results. Only FirmwareNumber results are kept, by their value,
    // and other answered commands just count as a call.
    void takeResults(QList<KelCore::Communication::IComObject*>* results)
    {
        ++calls;
        for (IComObject* object : *results)
            if (auto* firmware = dynamic_cast<FirmwareNumberComObject*>(object))
                firmwareNumbers << firmware->get();
    }
};

// Each death case is run by name in a separate process by fatalAssertions and must abort with the
// message listed in fatalAssertions_data. Here playNext comes before any seekFirstTelegram.
KEL_DEATH_CASE(playBeforeSeeking)
{
    TracePlayer player;
    player.playNext();
}

KEL_DEATH_CASE(playToEndBeforeSeeking)
{
    TracePlayer player;
    player.playToEnd();
}

// No executor was passed in, so playing even a trivial telegram must trip the executor assertion.
KEL_DEATH_CASE(playWithoutExecutor)
{
    TracePlayer player;
    player.playSingleTelegram(QStringLiteral("<Telegram/>"));
}

// The file opens and seeks fine, so only the missing executor is left to stop playNext.
KEL_DEATH_CASE(playNextWithoutExecutor)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.xml"));
    writeFile(path, "<?xml version=\"1.0\"?><LogData>" + FirmwareRequest.toUtf8() + "</LogData>");
    TracePlayer player;
    player.open(path);
    player.seekFirstTelegram();
    player.playNext();
}

// A QFile that was never opened must trip the "File not open." check of checkFileHeader.
KEL_DEATH_CASE(headerOfClosedFile)
{
    QFile file;
    QXmlStreamReader reader;
    TracePlayer::checkFileHeader(&file, &reader);
}

KEL_DEATH_CASE(resetWithoutFile)
{
    TracePlayer player;
    player.reset();
}

// A clear amount of 6 is refused because it is above the maximum of 5. Equal values are accepted,
// as viewerCapacity shows.
KEL_DEATH_CASE(clearAmountAboveMaximum)
{
    TraceViewer viewer;
    viewer.setMaxCommandCount(5, 6);
}

KEL_DEATH_CASE(clearAmountZero)
{
    TraceViewer viewer;
    viewer.setMaxCommandCount(5, 0);
}

// A maximum of -2 is refused with the same message as a clear amount of 0.
KEL_DEATH_CASE(maximumZero)
{
    TraceViewer viewer;
    viewer.setMaxCommandCount(-2, -3);
}

KEL_DEATH_CASE(viewerExportNegative)
{
    TraceViewer viewer;
    viewer.exportCommands(-1, 1);
}

KEL_DEATH_CASE(viewerTransformNull)
{
    TraceViewer::filterAndTransform(nullptr);
}

KEL_DEATH_CASE(programmerDeleteNegative)
{
    TraceProgrammer programmer;
    programmer.deleteCommands(-1, 1);
}

// The null comes after a valid command, so the whole list is checked and not just its first entry.
KEL_DEATH_CASE(programmerInsertNull)
{
    TraceProgrammer programmer;
    programmer.insertCommands(0, {new CommandInfo(QStringLiteral("Reset")), nullptr});
}

KEL_DEATH_CASE(programmerAddNull)
{
    TraceProgrammer programmer;
    programmer.addCommand(nullptr);
}

KEL_DEATH_CASE(programmerExecuteNegative)
{
    TraceProgrammer programmer;
    programmer.execute(-1, 1);
}

class TestTracing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void tracerBundlesOneOfEach();

    void recorderWritesTraceFile();
    void recorderFilter_data();
    void recorderFilter();
    void recorderStates();
    void recorderRefusesBrokenTelegram();
    void unclosedRecordingStillReplays();
    void writeTelegramsReplacesWhole();

    void viewerFilters_data();
    void viewerFilters();
    void viewerShowsResponseNotRequest();
    void viewerCapacity();
    void viewerDisabledAndExport();
    void viewerKeepsOutcomeOfExchanges();
    void idleTracerBuildsNoTelegram();
    void viewerModelFollowsViewer();

    void playerHeader_data();
    void playerHeader();
    void playerSeekStatus_data();
    void playerSeekStatus();
    void replaySendsTheSameRequests();
    void replayHandsOverResults();
    void playSingleTelegram_data();
    void playSingleTelegram();
    void playOnPlainExecutor();
    void playerFinishesPendingResults();
    void readTelegramsOfFile();

    void programmerInsertsRequests();
    void programmerDeletes_data();
    void programmerDeletes();
    void programmerLoadsRecordedRequests();
    void programmerRefusesUnknownCommand();
    void programmerSavesAndExecutes();

    void fatalAssertions_data();
    void fatalAssertions();

private:
    // Every test writes into the one temporary directory, and data rows reuse a name such as
    // filter.xml, each row overwriting the last.
    QString path(const QString& name) const { return itsDir.filePath(name); }
    // Records runSession() on a scripted stream into a trace file.
    QString recordSession(const QString& name, QList<QByteArray>* frames = nullptr);

    QTemporaryDir itsDir;
};

// Registers one instance per telegram element name (and the I2c register set) with the
// CommandManager singleton. Conversion and playback build commands from these names. Shutdown is
// left unregistered on purpose and serves as the unknown command below.
void TestTracing::initTestCase()
{
    QVERIFY(itsDir.isValid());
    CommandManager* registry = CommandManager::instance();
    FirmwareNumberComObject firmware(0x40000000);
    registry->registerCommand(QStringLiteral("FirmwareNumber"), &firmware);
    ResetFwComObject reset(0, 0x40000000);
    registry->registerCommand(QStringLiteral("Reset"), &reset);
    I2cConfigComObject config(0, 1, 0, 0, 0x8000000);
    registry->registerCommand(QStringLiteral("I2cConfig"), &config);
    StreamFlushObject flush;
    registry->registerCommand(QStringLiteral("StreamFlush"), &flush);
    I2c::I2cRegisterCommandSet registers;
    registry->registerCommandSet(&registers);
}

// Runs before each test function, so the metatypes are registered before any QSignalSpy on
// CommandInfo signals is made.
void TestTracing::init()
{
    qRegisterMetaType<KelCore::Communication::CommandInfo*>();
    qRegisterMetaType<QList<KelCore::Communication::CommandInfo*>>();
}

// Returns an empty string when the recorder cannot open the file. Frames are copied only after
// close, so they hold all four sent frames.
QString TestTracing::recordSession(const QString& name, QList<QByteArray>* frames)
{
    Rig rig;
    queueSessionAnswers(rig.driver);
    const QString file = path(name);
    if (!rig.tracer.recorder()->open(file))
        return QString();
    runSession(rig.stream);
    rig.tracer.recorder()->close();
    if (frames)
        *frames = rig.driver.frames;
    return file;
}

// A Tracer holds one recorder, viewer, player and programmer as QObject children, and the
// programmer plays and records through its siblings. The player has no executor until
// setComExecutor hands the stream down.
void TestTracing::tracerBundlesOneOfEach()
{
    Tracer tracer;
    QCOMPARE(tracer.recorder()->parent(), &tracer);
    QCOMPARE(tracer.viewer()->parent(), &tracer);
    QCOMPARE(tracer.player()->parent(), &tracer);
    QCOMPARE(tracer.programmer()->parent(), &tracer);
    QCOMPARE(tracer.programmer()->player(), tracer.player());
    QCOMPARE(tracer.programmer()->recorder(), tracer.recorder());
    QVERIFY(!tracer.player()->comExecutor());

    ScriptedDriver driver;
    ComStream stream(&driver, ComStream::theImmediateFlushPolicy);
    tracer.setComExecutor(&stream);
    QCOMPARE(tracer.player()->comExecutor(), static_cast<IComExecutor*>(&stream));

    // The viewer takes it, the closed recorder does not: both are asked.
    QVERIFY(tracer.isTracing());
    QVERIFY(!tracer.trace(ResetRequest));
    QCOMPARE(tracer.viewer()->getTracedProperties().size(), 1);
    tracer.viewer()->setEnabled(false);
    QVERIFY(!tracer.isTracing());
    // Opening the recorder makes the tracer trace again. With the viewer off the result stays
    // false until both sinks accept.
    QVERIFY(tracer.recorder()->open(path(QStringLiteral("bundle.xml"))));
    QVERIFY(tracer.isTracing());
    QVERIFY(!tracer.trace(ResetRequest));
    tracer.viewer()->setEnabled(true);
    QVERIFY(tracer.trace(ResetRequest));
    QCOMPARE(tracer.viewer()->getTracedProperties().size(), 2);
}

// Only the firmware answer is queued. The file gets the XML declaration, a LogData doctype, a
// LogData root and four-space indentation, with the flush traced under Pid 7f and pattern
// 80000000.
void TestTracing::recorderWritesTraceFile()
{
    Rig rig;
    rig.driver.queue(ScriptedDriver::response(0x67, 0, QByteArray::fromHex("010203")));
    const QString file = path(QStringLiteral("firmware.xml"));
    QVERIFY(rig.tracer.recorder()->open(file));
    QCOMPARE(rig.tracer.recorder()->fileName(), file);
    FirmwareNumberComObject firmware(0x40000000);
    QVERIFY(rig.stream.execute(&firmware));
    QVERIFY(rig.tracer.recorder()->close());

    // Request, the flush that reads the answer, response.
    QCOMPARE(QString::fromUtf8(readFile(file)),
             QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<!DOCTYPE LogData>\n"
                            "<LogData>\n"
                            "    <Telegram Pid=\"67\" CallingType=\"RequestAndResponse\" TelegramType=\"Request\" "
                            "Trace=\"40000000\">\n"
                            "        <FirmwareNumber/>\n"
                            "    </Telegram>\n"
                            "    <Telegram Pid=\"7f\" CallingType=\"FireAndForget\" TelegramType=\"Request\" "
                            "Trace=\"80000000\">\n"
                            "        <StreamFlush/>\n"
                            "    </Telegram>\n"
                            "    <Telegram Pid=\"67\" CallingType=\"RequestAndResponse\" TelegramType=\"Response\" "
                            "Trace=\"40000000\">\n"
                            "        <FirmwareNumber>\n"
                            "            <Major OutProperty=\"True\">1</Major>\n"
                            "            <Minor OutProperty=\"True\">2</Minor>\n"
                            "            <Marker OutProperty=\"True\">3</Marker>\n"
                            "        </FirmwareNumber>\n"
                            "    </Telegram>\n"
                            "</LogData>\n"));
}

// A telegram is written when its Trace pattern shares a bit with the filter. For example 0x2000001
// & 0x80000001 = 1 matches, while 0x2000000 & 0x80000000 = 0 does not. Pattern 0, a missing or
// non-hex Trace and a root other than Telegram never match, even under an all-ones filter.
void TestTracing::recorderFilter_data()
{
    QTest::addColumn<uint>("filter");
    QTest::addColumn<QString>("telegram");
    QTest::addColumn<bool>("written");

    QTest::newRow("pattern in the filter") << 0x2000000u << telegramWith(0x2000000) << true;
    QTest::newRow("pattern outside the filter") << 0x2000000u << telegramWith(0x80000000) << false;
    QTest::newRow("one common bit") << 0x2000001u << telegramWith(0x80000001) << true;
    QTest::newRow("pattern 0") << 0xFFFFFFFFu << telegramWith(0) << false;
    QTest::newRow("no trace attribute") << 0xFFFFFFFFu << QStringLiteral("<Telegram Pid=\"65\"><Reset/></Telegram>")
                                        << false;
    QTest::newRow("trace not hexadecimal")
        << 0xFFFFFFFFu << QStringLiteral("<Telegram Trace=\"0x1g\"><Reset/></Telegram>") << false;
    QTest::newRow("root is no telegram") << 0xFFFFFFFFu << QStringLiteral("<Reset Trace=\"1\"/>") << false;
}

void TestTracing::recorderFilter()
{
    QFETCH(uint, filter);
    QFETCH(QString, telegram);
    QFETCH(bool, written);

    TraceRecorder recorder;
    recorder.setFilter(filter);
    const QString file = path(QStringLiteral("filter.xml"));
    QVERIFY(recorder.open(file));
    // Matched or not, an enabled, open recorder takes the telegram.
    QVERIFY(recorder.trace(telegram));
    // matchFilter reports the decision that trace applies before writing, so it must agree with
    // what the file holds.
    QCOMPARE(recorder.matchFilter(telegram), written);
    QVERIFY(recorder.close());
    QCOMPARE(readFile(file).contains("<Telegram"), written);
}

// A fresh recorder is disabled and closed with an all-ones filter. Enabling is refused while
// closed, but disabling is accepted. Closing a recorder that was never opened fails, and no
// enabledChanged is sent for any of this.
void TestTracing::recorderStates()
{
    TraceRecorder recorder;
    QSignalSpy enabled(&recorder, &TraceRecorder::enabledChanged);
    QSignalSpy filter(&recorder, &TraceRecorder::filterChanged);
    QVERIFY(!recorder.isEnabled());
    QCOMPARE(recorder.filter(), 0xFFFFFFFFu);
    QVERIFY(!recorder.isTracing());
    QVERIFY(!recorder.trace(ResetRequest));
    QVERIFY(!recorder.setEnabled(true));
    QVERIFY(recorder.setEnabled(false));
    QVERIFY(!recorder.close());
    QCOMPARE(enabled.count(), 0);

    // A path in a missing directory cannot be opened. The error is kept in errorString and the
    // recorder stays closed.
    QVERIFY(!recorder.open(path(QStringLiteral("missing/dir/trace.xml"))));
    QVERIFY(!recorder.errorString().isEmpty());
    QVERIFY(!recorder.isOpen());

    const QString file = path(QStringLiteral("states.xml"));
    // Opening also enables, which is the first enabledChanged. A second open is refused while a
    // file is open.
    QVERIFY(recorder.open(file));
    QVERIFY(recorder.isOpen());
    QVERIFY(recorder.isEnabled());
    QCOMPARE(enabled.count(), 1);
    QVERIFY(!recorder.open(path(QStringLiteral("other.xml"))));

    // Disable and enable each emit, making three signals. Only the telegram traced while enabled
    // reaches the file.
    QVERIFY(recorder.setEnabled(false));
    QVERIFY(!recorder.isTracing());
    QVERIFY(!recorder.trace(ResetRequest));
    QVERIFY(recorder.setEnabled(true));
    QCOMPARE(enabled.count(), 3);
    QVERIFY(recorder.trace(ResetRequest));

    // Setting the same filter twice emits once, and the signal carries the new filter.
    recorder.setFilter(0x40000000);
    recorder.setFilter(0x40000000);
    QCOMPARE(filter.count(), 1);
    QCOMPARE(filter.first().first().toUInt(), 0x40000000u);

    // Closing also disables, which is the fourth signal. After that, close and trace both fail,
    // and the file holds the single telegram traced while enabled.
    QVERIFY(recorder.close());
    QVERIFY(!recorder.isEnabled());
    QCOMPARE(enabled.count(), 4);
    QVERIFY(!recorder.close());
    QVERIFY(!recorder.trace(ResetRequest));
    QCOMPARE(readFile(file).count("<Telegram"), 1);

    // Open again: the file starts afresh.
    QVERIFY(recorder.open(file));
    QVERIFY(recorder.close());
    QVERIFY(!readFile(file).contains("<Telegram"));
}

// A telegram that breaks off is refused by trace, and the file still parses with only the complete
// one.
void TestTracing::recorderRefusesBrokenTelegram()
{
    TraceRecorder recorder;
    const QString file = path(QStringLiteral("broken.xml"));
    QVERIFY(recorder.open(file));
    // Matches the filter, but breaks off: copying it would spoil the file.
    QVERIFY(!recorder.trace(QStringLiteral("<Telegram Trace=\"1\"><Reset><Objects>")));
    QVERIFY(recorder.trace(ResetRequest));
    QVERIFY(recorder.close());
    QList<QString> telegrams;
    QVERIFY(TracePlayer::readTelegrams(file, &telegrams));
    QCOMPARE(telegrams.size(), 1);
}

// The copy is taken while the recorder is still open. It already holds every telegram, so each
// telegram reaches the file when traced, and only the closing LogData tag is missing.
void TestTracing::unclosedRecordingStillReplays()
{
    const QString file = path(QStringLiteral("unclosed.xml"));
    const QString copy = path(QStringLiteral("unclosed-copy.xml"));
    QList<QByteArray> recordedFrames;
    {
        Rig rig;
        queueSessionAnswers(rig.driver);
        QVERIFY(rig.tracer.recorder()->open(file));
        runSession(rig.stream);
        recordedFrames = rig.driver.frames;
        // What a crash would leave: every telegram, no end of "LogData".
        QVERIFY(QFile::copy(file, copy));
    }
    QVERIFY(!readFile(copy).contains("</LogData>"));

    Rig replay;
    queueSessionAnswers(replay.driver);
    // The viewer is switched off so the replay's own traffic goes nowhere. The driver frames are
    // the only output compared.
    replay.tracer.viewer()->setEnabled(false);
    TracePlayer* player = replay.tracer.player();
    QVERIFY(player->open(copy));
    QCOMPARE(player->seekFirstTelegram(), TracePlayer::TelegramSeekStatusFound);
    // Every complete telegram is played; the missing end still fails the run.
    QVERIFY(!player->playToEnd());
    QCOMPARE(replay.driver.frames, recordedFrames);

    QList<QString> telegrams;
    // readTelegrams reports the broken end as false but still hands back the 11 telegrams it read
    // before.
    QVERIFY(!TracePlayer::readTelegrams(copy, &telegrams));
    QCOMPARE(telegrams.size(), 11);
}

// writeTelegrams builds the whole file in one go, with the same header and root as the recorder.
void TestTracing::writeTelegramsReplacesWhole()
{
    const QString file = path(QStringLiteral("program.xml"));
    QVERIFY(TraceRecorder::writeTelegrams(file, {ResetRequest, FirmwareRequest}));
    const QByteArray written = readFile(file);
    QCOMPARE(written.count("<Telegram"), 2);
    QVERIFY(written.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE LogData>\n<LogData>\n"));
    QVERIFY(written.endsWith("</LogData>\n"));

    // A telegram that is no XML: nothing is written, the old file stays.
    QVERIFY(!TraceRecorder::writeTelegrams(file, {ResetRequest, QStringLiteral("<Telegram>")}));
    QCOMPARE(readFile(file), written);
    QVERIFY(!TraceRecorder::writeTelegrams(path(QStringLiteral("missing/program.xml")), {ResetRequest}));

    // An empty list still gives a valid, readable file with no telegrams.
    QVERIFY(TraceRecorder::writeTelegrams(file, {}));
    QList<QString> telegrams;
    QVERIFY(TracePlayer::readTelegrams(file, &telegrams));
    QVERIFY(telegrams.isEmpty());
}

// Kept means pattern & filter is nonzero and pattern & negativeFilter is zero. For example
// 0x08010000 shares bit 0x10000 with the negative mask and is dropped, while 0x08000000 is kept.
// Pattern 0 never matches.
void TestTracing::viewerFilters_data()
{
    QTest::addColumn<uint>("filter");
    QTest::addColumn<uint>("negativeFilter");
    QTest::addColumn<uint>("pattern");
    QTest::addColumn<bool>("kept");

    QTest::newRow("everything") << 0xFFFFFFFFu << 0u << 0x40000000u << true;
    QTest::newRow("negative mask wins") << 0xFFFFFFFFu << 0x10000u << 0x10000u << false;
    QTest::newRow("negative mask, one bit of two") << 0xFFFFFFFFu << 0x10000u << 0x08010000u << false;
    QTest::newRow("negative mask, other bits") << 0xFFFFFFFFu << 0x10000u << 0x08000000u << true;
    QTest::newRow("outside the filter") << 0x02000000u << 0u << 0x40000000u << false;
    QTest::newRow("pattern 0") << 0xFFFFFFFFu << 0u << 0u << false;
}

void TestTracing::viewerFilters()
{
    QFETCH(uint, filter);
    QFETCH(uint, negativeFilter);
    QFETCH(uint, pattern);
    QFETCH(bool, kept);

    TraceViewer viewer;
    QSignalSpy filterChanged(&viewer, &TraceViewer::filterChanged);
    viewer.setFilter(filter);
    viewer.setNegativeFilter(negativeFilter);
    QCOMPARE(viewer.negativeFilter(), negativeFilter);
    // filterChanged fires only for a filter other than the default 0xFFFFFFFF, since setting the
    // default again is no change.
    QCOMPARE(filterChanged.count(), filter == 0xFFFFFFFFu ? 0 : 1);
    // trace returns true whether or not the filter keeps the telegram; only the stored list
    // differs.
    QVERIFY(viewer.trace(telegramWith(pattern)));
    QCOMPARE(viewer.matchFilter(telegramWith(pattern)), kept);
    QCOMPARE(viewer.getTracedProperties().size(), kept ? 1 : 0);
}

// A RequestAndResponse request is not listed and its response is, while FireAndForget requests and
// any responses are listed. So FirmwareRequest leaves no entry and the five accepted telegrams
// give four entries.
void TestTracing::viewerShowsResponseNotRequest()
{
    TraceViewer viewer;
    QSignalSpy traced(&viewer, &TraceViewer::telegramTraced);
    QVERIFY(viewer.trace(FirmwareRequest));
    QVERIFY(viewer.trace(FirmwareResponse));
    QVERIFY(viewer.trace(ResetRequest));
    QVERIFY(viewer.trace(telegramWith(1, "Response")));
    // Neither request nor response: shown like any command that is not
    // known to wait for an answer.
    QVERIFY(viewer.trace(telegramWith(1, "Unknown", "RequestAndResponse")));
    // A telegram that does not read back is dropped, not fatal.
    QVERIFY(!viewer.trace(QStringLiteral("<Telegram Trace=\"1\"><Reset>")));

    const QList<CommandInfo*>& traced_ = viewer.getTracedProperties();
    QCOMPARE(traced_.size(), 4);
    QCOMPARE(traced.count(), 4);
    QCOMPARE(traced_.at(0)->name, QStringLiteral("FirmwareNumber"));
    QCOMPARE(traced_.at(0)->outPropertyNames(), (QStringList{"Major", "Minor", "Marker"}));
    QCOMPARE(traced_.at(1)->name, QStringLiteral("Reset"));
    QCOMPARE(qvariant_cast<CommandInfo*>(traced.first().first()), traced_.at(0));
    // Entries 0 and 2 came from responses and entries 1 and 3 from requests, which exchangeAt
    // reports per row.
    QVERIFY(viewer.exchangeAt(0).response);
    QVERIFY(!viewer.exchangeAt(1).response);
    QVERIFY(viewer.exchangeAt(2).response);
    QVERIFY(!viewer.exchangeAt(3).response);

    // filterAndTransform refuses a request that waits for an answer. Without CallingType it lets
    // the request through like any other command.
    CommandInfo request(QStringLiteral("FirmwareNumber"));
    request.addProperty(QStringLiteral("TelegramType"), QStringLiteral("Request"), QStringLiteral("text"), false);
    request.addProperty(QStringLiteral("CallingType"), QStringLiteral("RequestAndResponse"), QStringLiteral("text"),
                        false);
    QVERIFY(!TraceViewer::filterAndTransform(&request));
    request.removeProperty(QStringLiteral("CallingType"));
    QVERIFY(TraceViewer::filterAndTransform(&request));
}

// Defaults are 10000 entries with 1 cleared at a time. A new limit on an empty list deletes
// nothing and sends no signal.
void TestTracing::viewerCapacity()
{
    TraceViewer viewer;
    QCOMPARE(viewer.maxCommandCount(), 10000);
    QCOMPARE(viewer.clearAmount(), 1);
    QSignalSpy deleted(&viewer, &TraceViewer::commandsDeleted);
    viewer.setMaxCommandCount(3, 2);
    QCOMPARE(deleted.count(), 0); // nothing to clear

    // Objects is set to 1, 2 and 3 so each entry can be told apart after clearing.
    for (int objects = 1; objects <= 3; ++objects)
        QVERIFY(viewer.trace(telegramWith(1).replace(QLatin1String(">1<"), QStringLiteral(">%1<").arg(objects))));
    QCOMPARE(deleted.count(), 0);
    // The fourth entry exceeds the maximum of 3, so the clear amount of 2 oldest entries is
    // removed. commandsDeleted(0, 2) is sent and Objects 3 and 4 remain.
    QVERIFY(viewer.trace(telegramWith(1).replace(QLatin1String(">1<"), QStringLiteral(">4<"))));
    QCOMPARE(deleted.count(), 1);
    QCOMPARE(deleted.first(), (QList<QVariant>{0, 2}));
    QCOMPARE(viewer.getTracedProperties().size(), 2);
    QCOMPARE(viewer.getTracedProperties().at(0)->getPropertyValue(QStringLiteral("Objects")), QStringLiteral("3"));
    QCOMPARE(viewer.getTracedProperties().at(1)->getPropertyValue(QStringLiteral("Objects")), QStringLiteral("4"));

    // Accepted at the limit; a new limit clears the list.
    viewer.setMaxCommandCount(5, 5);
    QCOMPARE(deleted.count(), 2);
    QCOMPARE(deleted.last(), (QList<QVariant>{0, 2}));
    QVERIFY(viewer.getTracedProperties().isEmpty());
    // clear() on an empty list still reports a deletion of 0 entries at position 0.
    viewer.clear();
    QCOMPARE(deleted.last(), (QList<QVariant>{0, 0}));
}

// setEnabled returns true even when nothing changes, and enabledChanged fires only on a real
// change. While disabled, trace stores nothing.
void TestTracing::viewerDisabledAndExport()
{
    TraceViewer viewer;
    QSignalSpy enabled(&viewer, &TraceViewer::enabledChanged);
    QVERIFY(viewer.isEnabled());
    QVERIFY(viewer.setEnabled(false));
    QVERIFY(viewer.setEnabled(false));
    QCOMPARE(enabled.count(), 1);
    QVERIFY(!viewer.isTracing());
    QVERIFY(!viewer.trace(ResetRequest));
    QVERIFY(viewer.getTracedProperties().isEmpty());
    viewer.setEnabled(true);

    QVERIFY(viewer.trace(ResetRequest));
    QVERIFY(viewer.trace(FirmwareResponse));
    QVERIFY(viewer.trace(ResetRequest));
    // Count -1 exports to the end. The entries are new copies equal to the stored ones, which the
    // caller deletes.
    const auto all = viewer.exportCommands(0, -1);
    QCOMPARE(all.size(), 3);
    QVERIFY(all.at(1) != viewer.getTracedProperties().at(1));
    QVERIFY(all.at(1)->equals(viewer.getTracedProperties().at(1)));
    qDeleteAll(all);
    const auto middle = viewer.exportCommands(1, 1);
    QCOMPARE(middle.size(), 1);
    QCOMPARE(middle.first()->name, QStringLiteral("FirmwareNumber"));
    qDeleteAll(middle);
    // A count past the end is cut to what is left, and a position equal to the size gives an empty
    // list.
    const auto last = viewer.exportCommands(2, 10);
    QCOMPARE(last.size(), 1);
    qDeleteAll(last);
    QVERIFY(viewer.exportCommands(3, 1).isEmpty());
}

// Answers are queued for only two of three executions. The second carries status 4, and the third
// finds the driver script exhausted.
void TestTracing::viewerKeepsOutcomeOfExchanges()
{
    Rig rig;
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    QVERIFY(rig.tracer.recorder()->open(path(QStringLiteral("outcomes.xml"))));
    rig.driver.queue(ScriptedDriver::response(0x67, 0, QByteArray::fromHex("010203")));
    rig.driver.queue(ScriptedDriver::response(0x67, 4, QByteArray::fromHex("010203")));
    FirmwareNumberComObject firmware(0x40000000);
    QVERIFY(rig.stream.execute(&firmware));
    QVERIFY(rig.stream.execute(&firmware));  // status 4: the command's error
    QVERIFY(!rig.stream.execute(&firmware)); // no answer at all
    rig.tracer.recorder()->close();

    const TraceViewer* viewer = rig.tracer.viewer();
    QStringList names;
    for (const CommandInfo* info : viewer->getTracedProperties())
        names << info->name;
    // Each flush appears before the FirmwareNumber entry, because the response is listed once the
    // flush has read it.
    QCOMPARE(names, (QStringList{"StreamFlush", "FirmwareNumber", "StreamFlush", "FirmwareNumber", "StreamFlush",
                                 "FirmwareNumber"}));
    const TracedExchange ok = viewer->exchangeAt(1);
    QVERIFY(ok.response && !ok.unanswered && !ok.outcome.isError());
    QVERIFY(ok.time >= before && ok.time <= QDateTime::currentMSecsSinceEpoch());
    const TracedExchange status = viewer->exchangeAt(3);
    QVERIFY(status.response && !status.unanswered);
    // Status 4 in the answer is kept as the exchange outcome, and statusText turns it into this
    // message.
    QCOMPARE(TraceViewerModel::statusText(status.outcome),
             QStringLiteral("The command was handled, but the function encountered and error during execution."));
    const TracedExchange missing = viewer->exchangeAt(5);
    // An exchange without answer still gets a response row marked unanswered. Its outcome text
    // joins the inner driver error with the stream's, and the stored command keeps TelegramType
    // Request.
    QVERIFY(missing.response && missing.unanswered);
    QCOMPARE(TraceViewerModel::statusText(missing.outcome), QStringLiteral("script exhausted [Receive failed]"));
    QCOMPARE(viewer->getTracedProperties().at(5)->getPropertyValue(QStringLiteral("TelegramType")),
             QStringLiteral("Request"));

    // The file holds telegrams only: three requests, three flushes, two responses.
    QList<QString> telegrams;
    QVERIFY(TracePlayer::readTelegrams(path(QStringLiteral("outcomes.xml")), &telegrams));
    QCOMPARE(telegrams.size(), 8);
}

// With the viewer disabled and the recorder closed, nothing traces, and the stream never
// serializes the command, whether the run succeeds or fails for lack of an answer.
void TestTracing::idleTracerBuildsNoTelegram()
{
    Rig rig;
    CountingFirmwareNumber firmware;
    rig.tracer.viewer()->setEnabled(false);
    rig.driver.queue(ScriptedDriver::response(0x67, 0, QByteArray::fromHex("010203")));
    QVERIFY(rig.stream.execute(&firmware));
    QCOMPARE(firmware.telegrams, 0);
    QVERIFY(!rig.stream.execute(&firmware));
    QCOMPARE(firmware.telegrams, 0);

    // Once a sink is tracing, each exchange serializes twice, for request and response. The count
    // adds up: 2 with the viewer, 4 after one more run with only the recorder.
    rig.tracer.viewer()->setEnabled(true);
    rig.driver.queue(ScriptedDriver::response(0x67, 0, QByteArray::fromHex("010203")));
    QVERIFY(rig.stream.execute(&firmware));
    QCOMPARE(firmware.telegrams, 2);

    rig.tracer.viewer()->setEnabled(false);
    QVERIFY(rig.tracer.recorder()->open(path(QStringLiteral("idle.xml"))));
    rig.driver.queue(ScriptedDriver::response(0x67, 0, QByteArray::fromHex("010203")));
    QVERIFY(rig.stream.execute(&firmware));
    QCOMPARE(firmware.telegrams, 4);
}

// A maximum of 3 with a clear amount of 2 is set up for the removal at the end. The model is made
// after the first trace and shows that row at once.
void TestTracing::viewerModelFollowsViewer()
{
    TraceViewer viewer;
    viewer.setMaxCommandCount(3, 2);
    QVERIFY(viewer.trace(ResetRequest));
    TraceViewerModel model(&viewer);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.columnCount(), 5);
    QStringList headers;
    for (int column = 0; column < model.columnCount(); ++column)
        headers << model.headerData(column, Qt::Horizontal).toString();
    QCOMPARE(headers, (QStringList{"Time", "Direction", "Command", "Status", "Trace pattern"}));

    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    // traceExchange adds an entry with its outcome. An empty KelError reads as OK, and the
    // unanswered request with a nested error becomes a Response row.
    QVERIFY(viewer.traceExchange(FirmwareResponse, ITraceSink::Exchange::Answered, KelError()));
    KelError failure(QStringLiteral("Driver"), QStringLiteral("f"), 1, QStringLiteral("Timeout"), -3);
    KelError outer(QStringLiteral("Stream"), QStringLiteral("g"), 2, QStringLiteral("Could not receive"), -1, failure);
    QVERIFY(viewer.traceExchange(FirmwareRequest, ITraceSink::Exchange::Unanswered, outer));
    QCOMPARE(inserted.count(), 2);
    QCOMPARE(model.rowCount(), 3);

    const auto text = [&model](int row, int column) { return model.index(row, column).data().toString(); };
    // Time is shown as hh:mm:ss.zzz.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d$")).match(text(0, 0)).hasMatch());
    QCOMPARE(text(0, TraceViewerModel::DirectionColumn), QStringLiteral("Request"));
    QCOMPARE(text(0, TraceViewerModel::CommandColumn), QStringLiteral("Reset"));
    QCOMPARE(text(0, TraceViewerModel::StatusColumn), QStringLiteral("OK"));
    QCOMPARE(text(0, TraceViewerModel::TracePatternColumn), QStringLiteral("40000000"));
    QCOMPARE(text(1, TraceViewerModel::DirectionColumn), QStringLiteral("Response"));
    QCOMPARE(text(2, TraceViewerModel::DirectionColumn), QStringLiteral("Response"));
    // The status column shows the innermost error ("Timeout"). The tooltip holds the full chain,
    // including the outer "Could not receive", and FailedRole marks only that row.
    QCOMPARE(text(2, TraceViewerModel::StatusColumn), QStringLiteral("Timeout"));
    QVERIFY(
        model.index(2, TraceViewerModel::StatusColumn).data(Qt::ToolTipRole).toString().contains("Could not receive"));
    QVERIFY(model.index(2, 0).data(TraceViewerModel::FailedRole).toBool());
    QVERIFY(!model.index(1, 0).data(TraceViewerModel::FailedRole).toBool());
    QCOMPARE(model.commandInfo(1), viewer.getTracedProperties().at(1));
    // Rows outside the list give a null commandInfo and invalid data instead of failing.
    QVERIFY(!model.commandInfo(3));
    QVERIFY(!model.index(5, 0).data().isValid());

    // The fourth telegram pushes the two oldest out.
    QVERIFY(viewer.trace(ResetRequest));
    QCOMPARE(removed.count(), 1);
    // rowsRemoved carries first and last row, so rows 0 to 1 went. The Timeout row moves up to row
    // 0.
    QCOMPARE(removed.first().at(1).toInt(), 0);
    QCOMPARE(removed.first().at(2).toInt(), 1);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(text(0, TraceViewerModel::StatusColumn), QStringLiteral("Timeout"));
    viewer.clear();
    QCOMPARE(model.rowCount(), 0);
}

// open accepts a file only if it begins exactly with an XML 1.0 declaration. A root after it is
// not required, but leading whitespace, another version, an empty file or binary data are refused.
void TestTracing::playerHeader_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("opened");

    QTest::newRow("trace file") << QByteArray(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE LogData>\n<LogData/>")
                                << true;
    QTest::newRow("declaration only") << QByteArray("<?xml version=\"1.0\"?>") << true;
    QTest::newRow("no declaration") << QByteArray("<LogData></LogData>") << false;
    QTest::newRow("whitespace first") << QByteArray(" <?xml version=\"1.0\"?><LogData/>") << false;
    QTest::newRow("other version") << QByteArray("<?xml version=\"1.1\"?><LogData/>") << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("binary") << QByteArray("\x00\xff\x10", 3) << false;
}

void TestTracing::playerHeader()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, opened);

    const QString file = path(QStringLiteral("header.xml"));
    QVERIFY(writeFile(file, content));
    TracePlayer player;
    QCOMPARE(player.open(file), opened);
    QCOMPARE(player.isOpen(), opened);
    if (opened) {
        QCOMPARE(player.fileName(), file);
        // Only one file is open at a time. reset needs an open file, and close clears fileName.
        QVERIFY(!player.open(file)); // one at a time
        QVERIFY(player.reset());
        player.close();
        QVERIFY(player.fileName().isEmpty());
    }
    QVERIFY(!player.open(path(QStringLiteral("missing.xml"))));
    QVERIFY(!player.open(itsDir.path()));
}

// Status is compared as a plain number. The row with a Note element before its telegram still
// plays to the end, while a missing or broken LogData cannot.
void TestTracing::playerSeekStatus_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("playedToEnd");

    const QByteArray declaration("<?xml version=\"1.0\"?>\n");
    QTest::newRow("empty LogData") << declaration + "<LogData>\n</LogData>\n" << 3 << true;
    QTest::newRow("empty element LogData") << declaration + "<LogData/>" << 3 << true;
    QTest::newRow("no LogData") << declaration + "<Other><Telegram/></Other>" << 1 << false;
    QTest::newRow("LogData breaks off") << declaration + "<LogData>" << 1 << false;
    QTest::newRow("other elements first")
        << declaration + "<LogData><Note>x</Note>" + FirmwareRequest.toUtf8() + "</LogData>" << 2 << true;
}

// Before any seek the status is unknown. The one queued answer serves the firmware request of the
// row with a telegram.
void TestTracing::playerSeekStatus()
{
    QFETCH(QByteArray, content);
    QFETCH(int, status);
    QFETCH(bool, playedToEnd);

    const QString file = path(QStringLiteral("seek.xml"));
    QVERIFY(writeFile(file, content));
    Rig rig;
    rig.driver.queue(ScriptedDriver::response(0x67, 0, QByteArray::fromHex("010203")));
    TracePlayer* player = rig.tracer.player();
    QVERIFY(player->open(file));
    QCOMPARE(player->seekStatus(), TracePlayer::TelegramSeekStatusUnknown);
    QCOMPARE(int(player->seekFirstTelegram()), status);
    QSignalSpy next(player, &TracePlayer::playedNext);
    QSignalSpy toEnd(player, &TracePlayer::playedToEnd);
    // In every row but the one with a telegram, playNext fails and still emits playedNext(false).
    if (status != 2) {
        QVERIFY(!player->playNext());
        QCOMPARE(next.count(), 1);
        QCOMPARE(next.first().first().toBool(), false);
    }
    // playToEnd emits playedToEnd once with its result, and isEndOfLogData agrees with that
    // result.
    QCOMPARE(player->playToEnd(), playedToEnd);
    QCOMPARE(toEnd.count(), 1);
    QCOMPARE(toEnd.first().first().toBool(), playedToEnd);
    QCOMPARE(player->isEndOfLogData(), playedToEnd);

    // Back to the start, a second run sees the same.
    QVERIFY(player->reset());
    QCOMPARE(int(player->seekFirstTelegram()), status);
}

void TestTracing::replaySendsTheSameRequests()
{
    QList<QByteArray> recordedFrames;
    const QString file = recordSession(QStringLiteral("session.xml"), &recordedFrames);
    QVERIFY(!file.isEmpty());
    QCOMPARE(recordedFrames.size(), 4);

    Rig replay;
    queueSessionAnswers(replay.driver);
    replay.tracer.viewer()->setEnabled(false);
    TracePlayer* player = replay.tracer.player();
    QVERIFY(player->open(file));
    QCOMPARE(player->seekFirstTelegram(), TracePlayer::TelegramSeekStatusFound);

    // Per telegram: sent or skipped. Config, flush, response; reset, flush;
    // firmware, flush, response; read, flush, response.
    QList<bool> skipped;
    bool wasSkipped = false;
    while (player->playNext(&wasSkipped))
        skipped << wasSkipped;
    QCOMPARE(skipped, (QList<bool>{false, false, true, false, false, false, false, true, false, false, true}));
    // Playback stops at the end of LogData, which is not yet the end of the file.
    QVERIFY(player->isEndOfLogData());
    QVERIFY(!player->isEndOfFile());
    QCOMPARE(replay.driver.frames, recordedFrames);
    // Every queued answer was read, so the replay consumed exactly what the recording did.
    QCOMPARE(replay.driver.unreadBytes(), 0);
}

void TestTracing::replayHandsOverResults()
{
    const QString file = recordSession(QStringLiteral("results.xml"));
    Rig replay;
    queueSessionAnswers(replay.driver);
    ResultsReceiver receiver;
    TracePlayer* player = replay.tracer.player();
    // The SLOT signature must name the full parameter type for the delegate to find takeResults.
    QVERIFY(player->resultsDelegate.set(&receiver, SLOT(takeResults(QList<KelCore::Communication::IComObject*>*))));
    QVERIFY(player->open(file));
    player->seekFirstTelegram();
    QVERIFY(player->playToEnd());
    // One hand-over per answered request-and-response command.
    QCOMPARE(receiver.calls, 3);
    QCOMPARE(receiver.firmwareNumbers, QList<unsigned int>{0x010203u});
    // The replay is traced like any other traffic of the stream.
    QVERIFY(replay.tracer.viewer()->getTracedProperties().size() >= 4);
}

// frames is how many frames reach the driver. A response is accepted but sends nothing. A closed
// stream, an unregistered command, an unknown telegram or calling type, or an empty string all
// fail without sending.
void TestTracing::playSingleTelegram_data()
{
    QTest::addColumn<QString>("telegram");
    QTest::addColumn<bool>("streamOpen");
    QTest::addColumn<bool>("played");
    QTest::addColumn<int>("frames");

    QTest::newRow("request") << FirmwareRequest << true << true << 1;
    QTest::newRow("fire-and-forget request") << ResetRequest << true << true << 1;
    QTest::newRow("response is not sent") << FirmwareResponse << true << true << 0;
    QTest::newRow("stream closed") << FirmwareRequest << false << false << 0;
    QTest::newRow("unknown command") << QStringLiteral(
        "<Telegram Pid=\"1\" CallingType=\"FireAndForget\" TelegramType=\"Request\" "
        "Trace=\"1\"><Shutdown/></Telegram>")
                                     << true << false << 0;
    QTest::newRow("neither request nor response") << telegramWith(1, "Unknown") << true << false << 0;
    QTest::newRow("unknown calling type") << telegramWith(1, "Request", "Sometimes") << true << false << 0;
    QTest::newRow("empty") << QString() << true << false << 0;
}

void TestTracing::playSingleTelegram()
{
    QFETCH(QString, telegram);
    QFETCH(bool, streamOpen);
    QFETCH(bool, played);
    QFETCH(int, frames);

    Rig rig;
    rig.driver.queue(ScriptedDriver::response(0x67, 0, QByteArray::fromHex("010203")));
    if (!streamOpen)
        rig.stream.close();
    QSignalSpy single(rig.tracer.player(), &TracePlayer::playedSingleTelegram);
    QCOMPARE(rig.tracer.player()->playSingleTelegram(telegram), played);
    // playedSingleTelegram is emitted once in every row, carrying the same result as the return
    // value.
    QCOMPARE(single.count(), 1);
    QCOMPARE(single.first().first().toBool(), played);
    QCOMPARE(rig.driver.frames.size(), frames);
}

// On an executor that is not a ComStream, each request goes through execute(IComObject*) as a
// whole. The response is accepted but not executed, and an empty Telegram fails.
void TestTracing::playOnPlainExecutor()
{
    RecordingExecutor executor;
    TracePlayer player(nullptr, &executor);
    QVERIFY(player.playSingleTelegram(FirmwareRequest));
    QVERIFY(player.playSingleTelegram(FirmwareResponse));
    QVERIFY(player.playSingleTelegram(ResetRequest));
    QVERIFY(!player.playSingleTelegram(QStringLiteral("<Telegram/>")));
    // Requests only, each executed as a whole.
    QCOMPARE(executor.executed, (QList<int>{IComObject::RequestAndResponse, IComObject::FireAndForget}));
}

void TestTracing::playerFinishesPendingResults()
{
    // With the late flush policy a played request waits in the stream's read
    // list; the player must not delete it before its answer was read.
    const QString file = path(QStringLiteral("pending.xml"));
    QVERIFY(writeFile(file, "<?xml version=\"1.0\"?><LogData>" + FirmwareRequest.toUtf8() + "</LogData>"));
    ScriptedDriver driver;
    ComStream stream(&driver, ComStream::theLateFlushPolicy);
    QVERIFY(stream.open());
    // Two answers are queued, one for each play below.
    driver.queue(ScriptedDriver::response(0x67, 0, QByteArray::fromHex("010203")));
    driver.queue(ScriptedDriver::response(0x67, 0, QByteArray::fromHex("010203")));
    {
        TracePlayer player(nullptr, &stream);
        QVERIFY(player.open(file));
        player.seekFirstTelegram();
        QVERIFY(player.playNext());
        QVERIFY(stream.isResultPending());
        // Switching the executor finishes them on the old one.
        ScriptedDriver otherDriver;
        ComStream other(&otherDriver, ComStream::theLateFlushPolicy);
        // Switching executors finishes the pending read on the old stream. One answer is consumed
        // and exactly one response's worth of bytes is left for the second play.
        player.setComExecutor(&other);
        QVERIFY(!stream.isResultPending());
        QCOMPARE(driver.unreadBytes(), int(ScriptedDriver::response(0x67, 0, QByteArray::fromHex("010203")).size()));
        player.setComExecutor(&stream);
        QVERIFY(player.reset());
        player.seekFirstTelegram();
        QVERIFY(player.playNext());
        QVERIFY(stream.isResultPending());
    }
    QVERIFY(!stream.isResultPending());
    QCOMPARE(driver.unreadBytes(), 0);
    QCOMPARE(driver.frames.size(), 2);
}

void TestTracing::readTelegramsOfFile()
{
    const QString file = recordSession(QStringLiteral("read.xml"));
    // readTelegrams appends, so the existing entry stays first and the 11 telegrams follow it.
    QList<QString> telegrams{QStringLiteral("kept")};
    QVERIFY(TracePlayer::readTelegrams(file, &telegrams));
    QCOMPARE(telegrams.size(), 12);
    QCOMPARE(telegrams.first(), QStringLiteral("kept"));
    // Each one a telegram of its own, in the writer's form.
    QCOMPARE(telegrams.at(1),
             QStringLiteral("\n<Telegram Pid=\"62\" CallingType=\"RequestAndResponse\" TelegramType=\"Request\" "
                            "Trace=\"08000000\">\n    <I2cConfig>\n        <BusID>2</BusID>\n"
                            "        <ClockMode>2</ClockMode>\n        <CustomClockSpeed>0</CustomClockSpeed>\n"
                            "        <Options>0</Options>\n    </I2cConfig>\n</Telegram>"));
    QVERIFY(!TracePlayer::readTelegrams(path(QStringLiteral("missing.xml")), &telegrams));
}

// convertToCommandInfo builds CommandInfo objects from telegram text. insertCommands places them
// at the given position and sends one commandsInserted whose second argument is that position.
void TestTracing::programmerInsertsRequests()
{
    TraceProgrammer programmer;
    QSignalSpy inserted(&programmer, &TraceProgrammer::commandsInserted);
    CommandInfo* response = CommandManager::instance()->convertToCommandInfo(FirmwareResponse);
    CommandInfo* reset = CommandManager::instance()->convertToCommandInfo(ResetRequest);
    QVERIFY(response && reset);
    QVERIFY(programmer.insertCommands(0, {response, reset}));
    QCOMPARE(programmer.getAllCommands(), (QList<CommandInfo*>{response, reset}));
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.first().at(1).toInt(), 0);

    // The response became the request it answers.
    QCOMPARE(response->getPropertyValue(QStringLiteral("TelegramType")), QStringLiteral("Request"));
    QVERIFY(response->outPropertyNames().isEmpty());
    QVERIFY(!response->containsProperty(QStringLiteral("Major")));
    // Inserted commands get a validator. For Objects it refuses "1ff" and accepts "ff" when
    // validation is asked for.
    QVERIFY(response->validator.isSet());
    QVERIFY(reset->validator.isSet());
    QVERIFY(!reset->trySetPropertyValue(QStringLiteral("Objects"), QStringLiteral("1ff"), true));
    QVERIFY(reset->trySetPropertyValue(QStringLiteral("Objects"), QStringLiteral("ff"), true));

    // createCommand builds a registered command with a validator, and returns null for a name that
    // was not registered. insertCommand shifts later entries, and addCommand appends.
    CommandInfo* created = programmer.createCommand(QStringLiteral("I2cConfig"));
    QVERIFY(created && created->validator.isSet());
    QVERIFY(programmer.insertCommand(1, created));
    CommandInfo* flush = programmer.createCommand(QStringLiteral("StreamFlush"));
    QVERIFY(programmer.addCommand(flush));
    QCOMPARE(programmer.getAllCommands(), (QList<CommandInfo*>{response, created, reset, flush}));
    QVERIFY(!programmer.createCommand(QStringLiteral("Shutdown")));

    // Exported copies compare equal to the stored commands but carry no validator.
    const auto copies = programmer.exportCommands(1, 2);
    QCOMPARE(copies.size(), 2);
    QVERIFY(copies.first()->equals(created));
    QVERIFY(!copies.first()->validator.isSet());
    qDeleteAll(copies);
}

// Each row starts from four commands. Count -1 deletes to the end, and a count past the end is
// cut: position 2 count 5 deletes 2 and leaves 2. Count 0 succeeds without a signal even at the
// end, while a positive count at or beyond the end fails.
void TestTracing::programmerDeletes_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("deletedCount"); // -1: no signal

    QTest::newRow("one") << 1 << 1 << true << 3 << 1;
    QTest::newRow("more than are left") << 2 << 5 << true << 2 << 2;
    QTest::newRow("all to the end") << 1 << -1 << true << 1 << 3;
    QTest::newRow("none") << 1 << 0 << true << 4 << -1;
    QTest::newRow("none at the end") << 4 << 0 << true << 4 << -1;
    QTest::newRow("at the end") << 4 << 1 << false << 4 << -1;
    QTest::newRow("beyond the end") << 9 << 1 << false << 4 << -1;
}

void TestTracing::programmerDeletes()
{
    QFETCH(int, position);
    QFETCH(int, count);
    QFETCH(bool, result);
    QFETCH(int, left);
    QFETCH(int, deletedCount);

    TraceProgrammer programmer;
    for (int i = 0; i < 4; ++i)
        programmer.addCommand(programmer.createCommand(QStringLiteral("Reset")));
    QSignalSpy deleted(&programmer, &TraceProgrammer::commandsDeleted);
    QCOMPARE(programmer.deleteCommands(position, count), result);
    QCOMPARE(programmer.getAllCommands().size(), left);
    QCOMPARE(deleted.count(), deletedCount < 0 ? 0 : 1);
    if (deletedCount >= 0)
        QCOMPARE(deleted.first(), (QList<QVariant>{position, deletedCount}));
}

// loadProgram replaces the Reset added first. The 11 recorded telegrams give only their 8
// requests, each with a validator and its recorded values, such as Objects 2a.
void TestTracing::programmerLoadsRecordedRequests()
{
    const QString file = recordSession(QStringLiteral("load.xml"));
    Tracer tracer;
    TraceProgrammer* programmer = tracer.programmer();
    programmer->addCommand(programmer->createCommand(QStringLiteral("Reset")));
    QVERIFY(programmer->loadProgram(file));
    QStringList names;
    for (const CommandInfo* info : programmer->getAllCommands()) {
        names << info->name;
        QCOMPARE(info->getPropertyValue(QStringLiteral("TelegramType")), QStringLiteral("Request"));
        QVERIFY(info->validator.isSet());
    }
    QCOMPARE(names, (QStringList{"I2cConfig", "StreamFlush", "Reset", "StreamFlush", "FirmwareNumber", "StreamFlush",
                                 "I2cReadRegister", "StreamFlush"}));
    QCOMPARE(programmer->getAllCommands().at(2)->getPropertyValue(QStringLiteral("Objects")), QStringLiteral("2a"));

    TraceProgrammer alone;
    // A programmer outside a Tracer has no player, and loading fails.
    QVERIFY(!alone.loadProgram(file)); // no player
}

// Four files each fail in a different way: an unregistered command, a value the validator refuses,
// a missing end tag and no file at all. Each load fails as a whole, leaving the earlier program as
// it was and sending no commandsDeleted.
void TestTracing::programmerRefusesUnknownCommand()
{
    const QByteArray declaration("<?xml version=\"1.0\"?>\n");
    const QString unknown = path(QStringLiteral("unknown.xml"));
    QVERIFY(writeFile(unknown, declaration + "<LogData>" + ResetRequest.toUtf8()
                                   + "<Telegram Pid=\"1\" CallingType=\"FireAndForget\" TelegramType=\"Request\" "
                                     "Trace=\"1\"><Shutdown/></Telegram></LogData>"));
    const QString broken = path(QStringLiteral("broken-value.xml"));
    QVERIFY(
        writeFile(broken, declaration + "<LogData>" + ResetRequest.toUtf8().replace(">2a<", ">1ff<") + "</LogData>"));
    const QString open = path(QStringLiteral("open-end.xml"));
    QVERIFY(writeFile(open, declaration + "<LogData>" + ResetRequest.toUtf8()));

    Tracer tracer;
    TraceProgrammer* programmer = tracer.programmer();
    CommandInfo* kept = programmer->createCommand(QStringLiteral("FirmwareNumber"));
    programmer->addCommand(kept);
    QSignalSpy deleted(programmer, &TraceProgrammer::commandsDeleted);
    for (const QString& file : {unknown, broken, open, path(QStringLiteral("missing.xml"))}) {
        QVERIFY2(!programmer->loadProgram(file), qPrintable(file));
        QCOMPARE(programmer->getAllCommands(), QList<CommandInfo*>{kept});
    }
    QCOMPARE(deleted.count(), 0);
}

void TestTracing::programmerSavesAndExecutes()
{
    const QString file = recordSession(QStringLiteral("execute.xml"));
    // A second recording is made only to collect the frames, since the first call discards them.
    QList<QByteArray> recordedFrames;
    recordSession(QStringLiteral("execute-frames.xml"), &recordedFrames);

    Rig rig;
    TraceProgrammer* programmer = rig.tracer.programmer();
    QVERIFY(programmer->loadProgram(file));
    const QString saved = path(QStringLiteral("saved.xml"));
    QVERIFY(programmer->saveProgram(saved));
    QList<QString> telegrams;
    QVERIFY(TracePlayer::readTelegrams(saved, &telegrams));
    QCOMPARE(telegrams.size(), 8);

    QSignalSpy state(programmer, &TraceProgrammer::executionStateChanged);
    queueSessionAnswers(rig.driver);
    // Count -1 runs the whole program, and the frames match the recording. executionStateChanged
    // reports true at the start and false at the end.
    QVERIFY(programmer->execute(0, -1));
    QCOMPARE(rig.driver.frames, recordedFrames);
    QCOMPARE(state.count(), 2);
    QCOMPARE(state.at(0).first().toBool(), true);
    QCOMPARE(state.at(1).first().toBool(), false);
    QVERIFY(!programmer->isExecuting());

    // Part of it: the reset alone (and its flush).
    rig.driver.frames.clear();
    // Position 2 count 2 is the reset and its flush, and the reset was the second frame sent.
    QVERIFY(programmer->execute(2, 2));
    QCOMPARE(rig.driver.frames, QList<QByteArray>{recordedFrames.at(1)});
    // Count 0 succeeds doing nothing, and position 8 is the end of an 8-command program.
    QVERIFY(programmer->execute(1, 0));
    QVERIFY(!programmer->execute(8, 1));
    // A command without answer fails the run, which goes on all the same.
    rig.driver.frames.clear();
    // All queued answers were used up above. Firmware, flush, read and flush are run, the firmware
    // request gets no answer, and both requests still reach the driver.
    QVERIFY(!programmer->execute(4, 4));
    QCOMPARE(rig.driver.frames.size(), 2);

    // A program whose command no longer converts is not saved at all.
    QVERIFY(programmer->getAllCommands().at(2)->trySetPropertyValue(QStringLiteral("Objects"), QStringLiteral("1ff"),
                                                                    false));
    // saveProgram fails without touching the file, and executing that command fails as well.
    const QByteArray before = readFile(saved);
    QVERIFY(!programmer->saveProgram(saved));
    QCOMPARE(readFile(saved), before);
    QVERIFY(!programmer->execute(2, 1));

    // Without a Tracer there is neither recorder nor player, so save and execute both fail.
    TraceProgrammer alone;
    alone.addCommand(alone.createCommand(QStringLiteral("Reset")));
    QVERIFY(!alone.saveProgram(saved)); // no recorder
    QVERIFY(!alone.execute(0, 1));      // no player
}

// An empty expression skips the check of the assert expression. Messages are matched verbatim,
// spelling included.
void TestTracing::fatalAssertions_data()
{
    QTest::addColumn<QByteArray>("deathCase");
    QTest::addColumn<QByteArray>("expression");
    QTest::addColumn<QByteArray>("message");

    QTest::newRow("play before seeking") << QByteArray("playBeforeSeeking") << QByteArray()
                                         << QByteArray("The traceplayer has not seeked for telegrams yet.");
    QTest::newRow("play to end before seeking") << QByteArray("playToEndBeforeSeeking") << QByteArray()
                                                << QByteArray("The traceplayer has not seeked for telegrams yet.");
    QTest::newRow("play without executor") << QByteArray("playWithoutExecutor") << QByteArray("itsComExecutor != NULL")
                                           << QByteArray("itsComExecutor is Null!");
    QTest::newRow("play next without executor")
        << QByteArray("playNextWithoutExecutor") << QByteArray("NULL != itsComExecutor")
        << QByteArray("ComStream is null. Please set an instance of ComStream.");
    QTest::newRow("header of closed file")
        << QByteArray("headerOfClosedFile") << QByteArray() << QByteArray("File not open.");
    QTest::newRow("reset without file") << QByteArray("resetWithoutFile") << QByteArray()
                                        << QByteArray("File not open.");
    QTest::newRow("clear amount above maximum")
        << QByteArray("clearAmountAboveMaximum") << QByteArray()
        << QByteArray("The clear intervall must be smaller than the maximum command count");
    QTest::newRow("clear amount 0") << QByteArray("clearAmountZero") << QByteArray()
                                    << QByteArray("The clear amount cant be set to 0");
    QTest::newRow("maximum not above 0") << QByteArray("maximumZero") << QByteArray()
                                         << QByteArray("The clear amount cant be set to 0");
    QTest::newRow("viewer export before 0")
        << QByteArray("viewerExportNegative") << QByteArray() << QByteArray("Position out of range.");
    QTest::newRow("viewer transform null")
        << QByteArray("viewerTransformNull") << QByteArray() << QByteArray("commandInfo is Null!");
    QTest::newRow("programmer delete before 0")
        << QByteArray("programmerDeleteNegative") << QByteArray() << QByteArray("Position out of range.");
    QTest::newRow("programmer insert null") << QByteArray("programmerInsertNull") << QByteArray()
                                            << QByteArray("List of commands must not contain NULL pointers.");
    QTest::newRow("programmer add null") << QByteArray("programmerAddNull") << QByteArray()
                                         << QByteArray("command is Null!");
    QTest::newRow("programmer execute before 0")
        << QByteArray("programmerExecuteNegative") << QByteArray() << QByteArray("Position out of range.");
}

// DeathTest::run runs the named death case apart and collects its standard error. The case must
// crash, print its message and report an assert in one of the Tracing/trace sources.
void TestTracing::fatalAssertions()
{
    QFETCH(QByteArray, deathCase);
    QFETCH(QByteArray, expression);
    QFETCH(QByteArray, message);
    const DeathTest::Result result = DeathTest::run(deathCase.constData());
    QVERIFY(result.crashed);
    QVERIFY2(result.standardError.contains("Message: " + message), result.standardError.constData());
    QVERIFY(result.standardError.contains("Assert in: Tracing/trace"));
    if (!expression.isEmpty())
        QVERIFY2(result.standardError.contains("Assert expression:  " + expression), result.standardError.constData());
}

KEL_DEATH_TEST_MAIN(TestTracing)
#include "tst_tracing.moc"

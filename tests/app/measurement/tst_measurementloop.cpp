// SPDX-License-Identifier: GPL-3.0-or-later
// The measurement loop without a window or a module: when a tick runs a
// cycle, how calibration requests that arrive inside one another are served,
// and what holds the ticks. The cycle has no stream, so every command it
// runs fails at once with "COM stream not open."

#include "measurementloop.h"

#include <QtTest>

namespace {

// What the loop says, in order.
struct Listener
{
    QStringList events;
    QStringList errors;

    void attach(MeasurementLoop& loop, MeasurementCycle& cycle)
    {
        QObject::connect(&loop, &MeasurementLoop::due, [this] { events << "due"; });
        QObject::connect(&loop, &MeasurementLoop::idle, [this] { events << "idle"; });
        QObject::connect(&loop, &MeasurementLoop::measured, [this] { events << "measured"; });
        QObject::connect(&loop, &MeasurementLoop::calibrationStarted, [this] { events << "calibrationStarted"; });
        QObject::connect(&loop, &MeasurementLoop::calibrationFinished, [this](uint8_t operation) {
            events << QStringLiteral("calibrationFinished %1").arg(operation);
        });
        QObject::connect(&loop, &MeasurementLoop::errorReported, [this](const QString& text) { errors << text; });
        QObject::connect(&cycle, &MeasurementCycle::errorReported, [this](const QString& text) { errors << text; });
    }
};

const QString AlreadyRunning = QStringLiteral("#ERR;Retrieve calibration data. Calibration already running.");
const QString NotOpen = QStringLiteral("#ERR;Retrieve calibration data. COM stream not open.");

} // namespace

class TestMeasurementLoop : public QObject
{
    Q_OBJECT

private slots:
    void tickRunsACycleOnlyWhenOneIsDue_data();
    void tickRunsACycleOnlyWhenOneIsDue();
    void tickInsideATickIsSkipped();
    void cycleThatDidNothingCountsNothing();
    void heldLoopDoesNotStart();
    void stopDeliversTheQueuedEventsFirst();
    void runningLoopTicks();
    void calibrationPausesTheTicks();
    void requestInsideARequestIsRefused();
    void requestQueuedBeforeTheFirstIsRefusedInsideIt();
};

void TestMeasurementLoop::tickRunsACycleOnlyWhenOneIsDue_data()
{
    QTest::addColumn<bool>("continuous");
    QTest::addColumn<int>("pending");
    QTest::addColumn<QString>("event");

    QTest::newRow("nothing asked") << false << 0 << "idle";
    QTest::newRow("continuous") << true << 0 << "due";
    QTest::newRow("one pending") << false << 1 << "due";
    QTest::newRow("continuous and pending") << true << 3 << "due";
    QTest::newRow("negative count") << false << -1 << "idle";
}

void TestMeasurementLoop::tickRunsACycleOnlyWhenOneIsDue()
{
    QFETCH(bool, continuous);
    QFETCH(int, pending);
    QFETCH(QString, event);

    MeasurementCycle cycle;
    MeasurementLoop loop(&cycle, [continuous] { return continuous; });
    Listener listener;
    listener.attach(loop, cycle);
    loop.setPendingMeasurements(pending);
    loop.measureWhenDue();
    QCOMPARE(listener.events, QStringList{event});
    // A tick uses up nothing; only a cycle that counts does.
    QCOMPARE(loop.pendingMeasurements(), pending);
}

void TestMeasurementLoop::tickInsideATickIsSkipped()
{
    // A cycle processes events: the timer's next tick can arrive inside it.
    MeasurementCycle cycle;
    MeasurementLoop loop(&cycle, [] { return true; });
    int due = 0;
    connect(&loop, &MeasurementLoop::due, this, [&] {
        if (++due == 1)
            loop.measureWhenDue();
    });
    loop.measureWhenDue();
    QCOMPARE(due, 1);
    // The guard is down again afterwards.
    loop.measureWhenDue();
    QCOMPARE(due, 2);
}

void TestMeasurementLoop::cycleThatDidNothingCountsNothing()
{
    MeasurementCycle cycle;
    MeasurementLoop loop(&cycle, [] { return false; });
    Listener listener;
    listener.attach(loop, cycle);
    loop.setPendingMeasurements(2);
    loop.addPendingMeasurement();
    QVERIFY(!loop.measure(MeasurementCycle::Options()));
    QVERIFY(listener.events.isEmpty());
    QCOMPARE(loop.pendingMeasurements(), 3);
}

void TestMeasurementLoop::heldLoopDoesNotStart()
{
    MeasurementCycle cycle;
    MeasurementLoop loop(&cycle, [] { return false; });
    // Held from construction on: the owner is still being built.
    loop.start();
    QVERIFY(!loop.isRunning());
    loop.release();
    loop.start();
    QVERIFY(loop.isRunning());
    // A hold does not stop a running loop; it keeps a stopped one stopped.
    loop.hold();
    QVERIFY(loop.isRunning());
    loop.stop();
    loop.start();
    QVERIFY(!loop.isRunning());
    loop.release();
    loop.start();
    QVERIFY(loop.isRunning());
    loop.stop();
    QVERIFY(!loop.isRunning());
}

void TestMeasurementLoop::stopDeliversTheQueuedEventsFirst()
{
    MeasurementCycle cycle;
    MeasurementLoop loop(&cycle, [] { return false; });
    bool delivered = false;
    QMetaObject::invokeMethod(
        this, [&] { delivered = true; }, Qt::QueuedConnection);
    // A stopped loop has nothing on its way: stopping it processes nothing.
    loop.stop();
    QVERIFY(!delivered);
    loop.release();
    loop.start();
    loop.stop();
    QVERIFY(delivered);
}

void TestMeasurementLoop::runningLoopTicks()
{
    MeasurementCycle cycle;
    MeasurementLoop loop(&cycle, [] { return false; });
    QSignalSpy idle(&loop, &MeasurementLoop::idle);
    loop.release();
    loop.start();
    QTRY_VERIFY_WITH_TIMEOUT(idle.count() >= 2, 5000);
    loop.stop();
    const int ticks = idle.count();
    QTest::qWait(3 * MeasurementCycle::IntervalMs);
    QCOMPARE(idle.count(), ticks);
}

void TestMeasurementLoop::calibrationPausesTheTicks()
{
    MeasurementCycle cycle;
    MeasurementLoop loop(&cycle, [] { return false; });
    Listener listener;
    listener.attach(loop, cycle);
    bool runningInside = true;
    connect(&loop, &MeasurementLoop::calibrationStarted, this, [&] { runningInside = loop.isRunning(); });
    loop.release();
    loop.start();
    loop.calibrate(GetCalibrationDataCommand::ClearCalibration, true);
    QVERIFY(!runningInside);
    QVERIFY(loop.isRunning());
    QCOMPARE(listener.events, (QStringList{"calibrationStarted", "calibrationFinished 1"}));
    QCOMPARE(listener.errors, QStringList{NotOpen});

    // Without the pause the ticks go on through the calibration.
    loop.calibrate(GetCalibrationDataCommand::ReadCalibration, false);
    QVERIFY(runningInside);
    // A paused calibration leaves the ticks running afterwards, unless held
    // (a replay owns the views).
    loop.stop();
    loop.calibrate(GetCalibrationDataCommand::NewCalibration, true);
    QVERIFY(loop.isRunning());
    loop.hold();
    loop.stop();
    loop.calibrate(GetCalibrationDataCommand::NewCalibration, true);
    QVERIFY(!loop.isRunning());
}

void TestMeasurementLoop::requestInsideARequestIsRefused()
{
    MeasurementCycle cycle;
    MeasurementLoop loop(&cycle, [] { return false; });
    Listener listener;
    listener.attach(loop, cycle);
    QList<bool> nested;
    connect(&loop, &MeasurementLoop::calibrationStarted, this, [&] {
        if (nested.isEmpty())
            nested << loop.requestCalibration(GetCalibrationDataCommand::ClearCalibration);
    });
    QVERIFY(loop.requestCalibration(GetCalibrationDataCommand::NewCalibration));
    QCOMPARE(nested, QList<bool>{false});
    // The refusal first, then the first request's own failure; the refused one sent nothing.
    QCOMPARE(listener.errors, (QStringList{AlreadyRunning, NotOpen}));
    QCOMPARE(listener.events, (QStringList{"calibrationStarted", "calibrationFinished 0"}));

    // Free again afterwards.
    listener.errors.clear();
    QVERIFY(loop.requestCalibration(GetCalibrationDataCommand::ReadCalibration));
    QCOMPARE(listener.errors, QStringList{NotOpen});
}

void TestMeasurementLoop::requestQueuedBeforeTheFirstIsRefusedInsideIt()
{
    // The window's case: the first request pauses the running ticks, which
    // processes events, and a request queued before arrives inside it.
    MeasurementCycle cycle;
    MeasurementLoop loop(&cycle, [] { return false; });
    Listener listener;
    listener.attach(loop, cycle);
    loop.release();
    loop.start();
    bool nestedResult = true;
    QMetaObject::invokeMethod(
        this, [&] { nestedResult = loop.requestCalibration(GetCalibrationDataCommand::ClearCalibration); },
        Qt::QueuedConnection);
    QVERIFY(loop.requestCalibration(GetCalibrationDataCommand::NewCalibration));
    QVERIFY(!nestedResult);
    QCOMPARE(listener.errors, (QStringList{AlreadyRunning, NotOpen}));
    QVERIFY(loop.isRunning());
    loop.stop();
}

QTEST_GUILESS_MAIN(TestMeasurementLoop)
#include "tst_measurementloop.moc"

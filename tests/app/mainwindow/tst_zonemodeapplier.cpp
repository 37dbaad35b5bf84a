// SPDX-License-Identifier: GPL-3.0-or-later
// A zone mode chosen in the zone-mode box, without a module: the window's
// widgets, cycle and loop, driven through the box as a user or an
// automation client drives it. Every target configuration fails with "COM
// stream not open.", which counts the ones sent.

#include "mainwindow.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QtTest>

namespace {
const QString TargetConfiguration = QStringLiteral("#ERR;Set target configuration. COM stream not open.");
}

class TestZoneModeApplier : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void changePausesMeasuringAndSendsTheSettings_data();
    void changePausesMeasuringAndSendsTheSettings();
    void emptyBoxChangesNothing();
    void changeOvertakenByALaterOneStops();
    void heldLoopStaysStopped();

private:
    QComboBox* box(const QString& name) const { return itsWindow->findChild<QComboBox*>(name); }

    std::unique_ptr<MainWindow> itsWindow;
    QStringList itsErrors;
    // Whether the loop ran when the tab's settings were due, once per change applied.
    QList<bool> itsRunningAtTab;
};

void TestZoneModeApplier::init()
{
    itsWindow = std::make_unique<MainWindow>();
    itsErrors.clear();
    itsRunningAtTab.clear();
    // What a multi-zone module offers; quietly, as the window offers it.
    QComboBox* pixels = box(QStringLiteral("cbPixels"));
    {
        const QSignalBlocker blocker(pixels);
        pixels->addItem(QStringLiteral("4 x 4"));
        pixels->addItem(QStringLiteral("3 x 6"));
    }
    QCOMPARE(pixels->currentIndex(), 0);
    QVERIFY(itsWindow->measurementLoop().isRunning());
    connect(&itsWindow->measurementCycle(), &MeasurementCycle::errorReported, this,
            [this](const QString& text) { itsErrors << text; });
    connect(&itsWindow->zoneModes(), &ZoneModeApplier::tabSettingsDue, this,
            [this] { itsRunningAtTab << itsWindow->measurementLoop().isRunning(); });
}

void TestZoneModeApplier::cleanup()
{
    itsWindow.reset();
}

void TestZoneModeApplier::changePausesMeasuringAndSendsTheSettings_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("measurementZones");

    QTest::newRow("4 x 4") << "4 x 4" << 4 << 4 << 16;
    QTest::newRow("3 x 6") << "3 x 6" << 6 << 3 << 18;
}

void TestZoneModeApplier::changePausesMeasuringAndSendsTheSettings()
{
    QFETCH(QString, mode);
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(int, measurementZones);

    box(QStringLiteral("cbPixels"))->setCurrentText(mode);
    QCOMPARE(int(itsWindow->zoneColumns()), columns);
    QCOMPARE(int(itsWindow->zoneRows()), rows);
    QCOMPARE(box(QStringLiteral("cbMeasurementZone"))->count(), measurementZones);
    QCOMPARE(itsRunningAtTab, QList<bool>{false});
    QCOMPARE(itsErrors, QStringList{TargetConfiguration});
    QVERIFY(itsWindow->measurementLoop().isRunning());
}

void TestZoneModeApplier::emptyBoxChangesNothing()
{
    QComboBox* pixels = box(QStringLiteral("cbPixels"));
    pixels->setCurrentIndex(-1);
    itsWindow->zoneModes().apply(-1);
    QVERIFY(itsRunningAtTab.isEmpty());
    QVERIFY(itsErrors.isEmpty());
    QVERIFY(itsWindow->measurementLoop().isRunning());
    QCOMPARE(box(QStringLiteral("cbMeasurementZone"))->count(), 9);
}

void TestZoneModeApplier::changeOvertakenByALaterOneStops()
{
    // The change processes events; a later change queued before it (an
    // automation client's next command) is served inside it and is the one
    // that stays: the first sends nothing and shows nothing after it.
    QComboBox* pixels = box(QStringLiteral("cbPixels"));
    bool served = false;
    QMetaObject::invokeMethod(
        this,
        [&] {
            pixels->setCurrentText(QStringLiteral("3 x 6"));
            served = true;
        },
        Qt::QueuedConnection);
    pixels->setCurrentText(QStringLiteral("4 x 4"));
    QVERIFY(served);
    QCOMPARE(int(itsWindow->zoneColumns()), 6);
    QCOMPARE(box(QStringLiteral("cbMeasurementZone"))->count(), 18);
    QCOMPARE(itsRunningAtTab, QList<bool>{false});
    QCOMPARE(itsErrors, QStringList{TargetConfiguration});
    QVERIFY(itsWindow->measurementLoop().isRunning());

    // Each change on its own is applied again in full.
    pixels->setCurrentText(QStringLiteral("3 x 3"));
    QCOMPARE(box(QStringLiteral("cbMeasurementZone"))->count(), 9);
    QCOMPARE(itsErrors.count(TargetConfiguration), 2);
}

void TestZoneModeApplier::heldLoopStaysStopped()
{
    // While a replay owns the views, a zone mode change does not start measuring.
    MeasurementLoop& loop = itsWindow->measurementLoop();
    loop.hold();
    loop.stop();
    box(QStringLiteral("cbPixels"))->setCurrentText(QStringLiteral("4 x 4"));
    QCOMPARE(box(QStringLiteral("cbMeasurementZone"))->count(), 16);
    QCOMPARE(itsErrors, QStringList{TargetConfiguration});
    QVERIFY(!loop.isRunning());
    loop.release();
}

QTEST_MAIN(TestZoneModeApplier)
#include "tst_zonemodeapplier.moc"

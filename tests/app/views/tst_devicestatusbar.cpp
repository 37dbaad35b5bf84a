// SPDX-License-Identifier: GPL-3.0-or-later
#include <QtTest>

#include "controls/kelstatusfield.h"
#include "devicestatusbar.h"

#include <QLabel>

namespace {

// These are the exact background colours the fields paint, compared against grabbed pixels.
const QColor theGrey("#acb2b7");
const QColor theGreen("#009f69");
const QColor theDarkGrey("#46555f");

// The colour a user sees behind the text.
QColor background(QLabel& field)
{
    // A fixed size gives grab() a known area; pixel (2, 2), near the top-left corner, stands for
    // the background.
    field.resize(120, 20);
    const QImage image = field.grab().toImage();
    return image.pixelColor(2, 2);
}

} // namespace

class TestDeviceStatusBar : public QObject
{
    Q_OBJECT

private slots:
    void deviceStatusBarFields()
    {
        DeviceStatusBar bar;
        bar.show();
        // Visibility and grabbed pixels count only once the bar is really shown.
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QCOMPARE(bar.controlHidField()->objectName(), QStringLiteral("sfControlHID"));
        QCOMPARE(bar.controlHidField()->text(), QStringLiteral("Control HID"));
        QCOMPARE(bar.moduleHidField()->text(), QStringLiteral("Module HID"));
        QVERIFY(bar.controlHidField()->isVisible());
        QVERIFY(bar.moduleHidField()->isVisible());
        QVERIFY(bar.deviceTypeField()->isVisible());
        // The loopback and automation fields exist but are hidden at first.
        QVERIFY(!bar.registerLoopbackField()->isVisible());
        QVERIFY(!bar.automationStatusField()->isVisible());
        QCOMPARE(background(*bar.controlHidField()), theGrey);
        QVERIFY(bar.controlHidField()->minimumWidth() >= 100);

        // The owner appends the sensor variants.
        KelStatusField* deviceType = bar.deviceTypeField();
        QCOMPARE(deviceType->text(), QStringLiteral("DeviceType"));
        // setState(2) shows NimbusB and setState(4) shows "-", so the four appended states are
        // reached by the numbers 1 to 4.
        deviceType->states() << KelStatusField::makeState(KelStatusField::Green, "NimbusA")
                             << KelStatusField::makeState(KelStatusField::Green, "NimbusB")
                             << KelStatusField::makeState(KelStatusField::Green, "NimbusC")
                             << KelStatusField::makeState(KelStatusField::DarkGrey, "-");
        deviceType->setState(2);
        QCOMPARE(deviceType->text(), QStringLiteral("NimbusB"));
        QCOMPARE(background(*deviceType), theGreen);
        deviceType->setState(4);
        QCOMPARE(deviceType->text(), QStringLiteral("-"));
        QCOMPARE(background(*deviceType), theDarkGrey);
    }

    // The program's own states: what a module, no module and an automation
    // client look like.
    void programFields()
    {
        DeviceStatusBar bar;
        bar.setUpFields(nullptr, nullptr);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        KelStatusField* deviceType = bar.deviceTypeField();
        QCOMPARE(deviceType->text(), QStringLiteral("DeviceType"));
        // showDeviceType uses the same numbering: 3 gives NimbusC in green.
        bar.showDeviceType(3);
        QCOMPARE(deviceType->text(), QStringLiteral("NimbusC"));
        QCOMPARE(background(*deviceType), theGreen);
        bar.showNoModule();
        QCOMPARE(deviceType->text(), QStringLiteral("-"));
        QCOMPARE(background(*deviceType), theDarkGrey);

        KelStatusField* automation = bar.automationStatusField();
        bar.showAutomationClient(true);
        QVERIFY(automation->isVisible());
        QCOMPARE(automation->text(), QStringLiteral("Automation On"));
        // Hiding the automation field also sets its text back to "Local".
        bar.showAutomationClient(false);
        QVERIFY(!automation->isVisible());
        QCOMPARE(automation->text(), QStringLiteral("Local"));
    }

    void linkFigures_data()
    {
        QTest::addColumn<double>("framesPerSecond");
        QTest::addColumn<double>("linkMs");
        QTest::addColumn<int>("failures");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("alarm");

        // Figures are shown with one decimal: 29.96 becomes "30.0" and 12.34 becomes "12.3". A
        // negative cycle time shows as "-", and any failures turn on the alarm look.
        QTest::newRow("healthy") << 29.96 << 12.34 << 0 << QStringList{"30.0 fps", "12.3 ms/cycle", "0 failed/min"}
                                 << false;
        QTest::newRow("no cycle") << 0.0 << -1.0 << 0 << QStringList{"0.0 fps", "- ms/cycle", "0 failed/min"} << false;
        QTest::newRow("failing") << 4.04 << 1003.0 << 17 << QStringList{"4.0 fps", "1003.0 ms/cycle", "17 failed/min"}
                                 << true;
    }

    // Three labels, each with its tool tip; failures stand out.
    void linkFigures()
    {
        QFETCH(double, framesPerSecond);
        QFETCH(double, linkMs);
        QFETCH(int, failures);
        QFETCH(QStringList, texts);
        QFETCH(bool, alarm);

        DeviceStatusBar bar;
        // The windows are given in milliseconds; 3000 and 60000 show in the tool tips as 3 s and
        // 60 s.
        bar.setUpLinkHealth(3000, 60000);
        bar.showLinkHealth(framesPerSecond, linkMs, failures);
        QCOMPARE((QStringList{bar.frameRateLabel()->text(), bar.cycleTimeLabel()->text(), bar.failuresLabel()->text()}),
                 texts);
        QVERIFY(bar.frameRateLabel()->toolTip().contains(QLatin1String("last 3 s")));
        QVERIFY(bar.cycleTimeLabel()->toolTip().contains(QLatin1String("last 3 s")));
        QVERIFY(bar.failuresLabel()->toolTip().startsWith(QLatin1String("Failed exchanges in the last 60 s")));
        // The alarm is a non-empty style sheet. Showing zero failures again must clear it.
        QCOMPARE(!bar.failuresLabel()->styleSheet().isEmpty(), alarm);
        // Back to no failures: back to the plain look.
        bar.showLinkHealth(framesPerSecond, linkMs, 0);
        QVERIFY(bar.failuresLabel()->styleSheet().isEmpty());
    }
};

QTEST_MAIN(TestDeviceStatusBar)
#include "tst_devicestatusbar.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
#include <QtTest>

#include "controls/kelstatusfield.h"
#include "devicestatusbar.h"

namespace {

const QColor theGrey("#acb2b7");
const QColor theGreen("#009f69");
const QColor theDarkGrey("#46555f");

// The colour a user sees behind the text.
QColor background(QLabel& field)
{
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
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QCOMPARE(bar.controlHidField()->objectName(), QStringLiteral("sfControlHID"));
        QCOMPARE(bar.controlHidField()->text(), QStringLiteral("Control HID"));
        QCOMPARE(bar.moduleHidField()->text(), QStringLiteral("Module HID"));
        QVERIFY(bar.controlHidField()->isVisible());
        QVERIFY(bar.moduleHidField()->isVisible());
        QVERIFY(bar.deviceTypeField()->isVisible());
        QVERIFY(!bar.registerLoopbackField()->isVisible());
        QVERIFY(!bar.automationStatusField()->isVisible());
        QCOMPARE(background(*bar.controlHidField()), theGrey);
        QVERIFY(bar.controlHidField()->minimumWidth() >= 100);

        // The owner appends the sensor variants.
        KelStatusField* deviceType = bar.deviceTypeField();
        QCOMPARE(deviceType->text(), QStringLiteral("DeviceType"));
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
        bar.showAutomationClient(false);
        QVERIFY(!automation->isVisible());
        QCOMPARE(automation->text(), QStringLiteral("Local"));
    }
};

QTEST_MAIN(TestDeviceStatusBar)
#include "tst_devicestatusbar.moc"

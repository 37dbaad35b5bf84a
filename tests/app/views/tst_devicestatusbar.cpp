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
};

QTEST_MAIN(TestDeviceStatusBar)
#include "tst_devicestatusbar.moc"

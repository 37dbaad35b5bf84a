// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QImage>
#include <QtTest>

#include "controls/kelled.h"

using KelGui::Controls::KelLed;

namespace {

// Counts the pixels a user would read as a lit (bright green) diode.
int litPixels(const QImage& image)
{
    // Counts every pixel whose green channel is above 150 and beats both red and blue by more than
    // 60. For example, (40, 200, 60) counts, but (150, 200, 150) does not, because 200 is not
    // above 210. An empty image gives 0.
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.green() > 150 && c.green() > c.red() + 60 && c.green() > c.blue() + 60)
                ++count;
        }
    }
    return count;
}

// Counts the pixels of the dark, unlit diode.
int unlitPixels(const QImage& image)
{
    // Counts dark greenish pixels: green below 120 but more than 5 above both red and blue. Lit
    // pixels need green above 150, so no pixel can count for both functions.
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.green() < 120 && c.green() > c.red() + 5 && c.green() > c.blue() + 5)
                ++count;
        }
    }
    return count;
}

QImage picture(KelLed& led)
{
    // Resizes the widget to its size hint before grabbing, so the image covers the whole diode
    // picture after a text or state change.
    led.adjustSize();
    return led.grab().toImage();
}

} // namespace

class TestKelLed : public QObject
{
    Q_OBJECT

private slots:
    void picturesAreResourcesOfTheSameSize()
    {
        // Registers the control's resources before the resource paths are opened directly, since
        // no KelLed has been built yet in this test.
        KelLed::initResources();
        const QImage on(QStringLiteral(":/controls/icons/led_on.png"));
        const QImage off(QStringLiteral(":/controls/icons/led_off.png"));
        QVERIFY(!on.isNull());
        QVERIFY(!off.isNull());
        // Both pictures must have the same size, so the test requires that swapping between on and
        // off leaves the image size unchanged.
        QCOMPARE(on.size(), off.size());
    }

    void showsOnAndOffPictures()
    {
        KelLed led;
        // Without text, the grabbed image holds only the diode picture, so no text pixels enter
        // the colour counts.
        led.setText(QString());
        led.show();
        // Waits until the widget is really shown, so grab() draws a real frame of the widget.
        QVERIFY(QTest::qWaitForWindowExposed(&led));

        QVERIFY(!led.isChecked());
        const QImage off = picture(led);
        QCOMPARE(litPixels(off), 0);
        // More than 20 dark green pixels shows the off picture is drawn, not just an empty area.
        QVERIFY(unlitPixels(off) > 20);

        led.setChecked(true);
        const QImage on = picture(led);
        QVERIFY(litPixels(on) > 20);

        // Switching back must clear every lit pixel again, so the on picture must not stay behind.
        led.setChecked(false);
        QCOMPARE(litPixels(picture(led)), 0);
    }

    void userCannotSwitchIt_data()
    {
        QTest::addColumn<bool>("initial");
        QTest::newRow("off") << false;
        QTest::newRow("on") << true;
    }

    // Tries all three ways a user can switch a checkbox: a click near the left edge where the
    // picture sits, a double click, and the space key. Afterwards the state, the toggled signal
    // and the drawn picture must all match the starting value.
    void userCannotSwitchIt()
    {
        QFETCH(bool, initial);
        QWidget window;
        auto* led = new KelLed(&window);
        led->setChecked(initial);
        led->move(10, 10);
        window.resize(200, 60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // KelLed is watched through QCheckBox's toggled signal, which shows it derives from
        // QCheckBox.
        QSignalSpy toggled(led, &QCheckBox::toggled);

        QTest::mouseClick(led, Qt::LeftButton, Qt::NoModifier, QPoint(8, led->height() / 2));
        QTest::mouseDClick(led, Qt::LeftButton);
        // Gives the LED focus so the space key reaches it the way a user's key press would.
        led->setFocus();
        QTest::keyClick(led, Qt::Key_Space);

        QCOMPARE(led->isChecked(), initial);
        QCOMPARE(toggled.count(), 0);
        // A lit picture must appear only when the LED started as on.
        QCOMPARE(litPixels(picture(*led)) > 0, initial);
    }

    void defaultTextAndInvertProperty()
    {
        KelLed led;
        QCOMPARE(led.text(), QStringLiteral("KelLed"));
        // setProperty returns true only for a declared Qt property. This proves Invert is declared
        // and that writing it reaches invert().
        QCOMPARE(led.property("Invert").toBool(), false);
        QVERIFY(led.setProperty("Invert", true));
        QVERIFY(led.invert());
    }

    void emptyTextShowsOnlyThePicture()
    {
        KelLed withText;
        KelLed withoutText;
        withoutText.setText(QString());
        // With empty text the size hint narrows to at most 8 pixels more than the on picture's
        // width.
        QVERIFY(withoutText.sizeHint().width() < withText.sizeHint().width());
        const QImage on(QStringLiteral(":/controls/icons/led_on.png"));
        QVERIFY(withoutText.sizeHint().width() <= on.width() + 8);
    }
};

QTEST_MAIN(TestKelLed)
#include "tst_kelled.moc"

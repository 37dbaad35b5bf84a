// SPDX-License-Identifier: GPL-3.0-or-later
// Runs on a platform without OpenGL (the offscreen platform, no X display):
// the 3D view must stay out of the way and everything else must work.

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include "distanceplot3d.h"
#include "distanceviewhost.h"
#include "getresultscommand.h"
#include "imageprobe.h"
#include "nimbusacolors.h"
#include "openglcheck.h"
#include "qdistancebars.h"

class TestOpenGlAbsence : public QObject
{
    Q_OBJECT

private slots:
    void noContextIsReported()
    {
        QVERIFY(!OpenGlCheck::probe());
        QVERIFY(!OpenGlCheck::isAvailable());
    }

    void viewWithoutContextIgnoresEverything()
    {
        DistancePlot3D view;
        QVERIFY(!view.isUsable());
        // Each setter and showResults is called on a view without a context; none may crash, and
        // no centre plate is made even with the marker on and an object fed.
        view.setZoneGrid(4, 4);
        view.setZoneObject(1, 1, 0, 1000.0f, 200);
        view.setMaximumDistance(5000.0f);
        view.setConfidenceMode(true);
        view.setShowObjectCentre(true);
        GetResultsCommand results;
        view.showResults(results);
        view.redraw();
        QVERIFY(view.centrePlate() == nullptr);
    }

    void hostKeepsABlankPlaceholder()
    {
        DistanceViewHost host;
        QVERIFY(!host.hasView());
        QVERIFY(host.view() == nullptr);
        QVERIFY(host.content() != nullptr);
        host.resize(400, 300);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        const QImage shot = host.grab().toImage();
        QCOMPARE(ImageProbe::measure(shot, ImageProbe::isTinted).pixels, 0);
    }

    void failureIsShownOnce()
    {
        QString shownText;
        int boxes = 0;
        // looks counts each time the timer fires, boxes only the times a modal QMessageBox was
        // found and accepted.
        int looks = 0;
        const auto closeBox = [&] {
            ++looks;
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            ++boxes;
            shownText = box->text();
            box->accept();
        };
        // The count is already 1 when reportUnavailableOnce returns, so its box is modal and the
        // timer started before the call fires inside it and accepts the box.
        QTimer::singleShot(100, this, closeBox);
        QVERIFY(OpenGlCheck::reportUnavailableOnce());
        QCOMPARE(boxes, 1);
        QCOMPARE(shownText, QStringLiteral("Couldn't initialize OpenGL."));

        QTimer::singleShot(100, this, closeBox);
        // The second call returns false without a box; its timer fires only after the call, so
        // QTRY_COMPARE waits for the second look.
        QVERIFY(!OpenGlCheck::reportUnavailableOnce());
        // The second look found no box to close.
        QTRY_COMPARE(looks, 2);
        QCOMPARE(boxes, 1);
    }

    void barChartStillDraws()
    {
        QDistanceBars bars;
        const QColor colour = NimbusAColors::zoneColor(0, 1, 3);
        bars.addBar(1000.0, 200.0, colour);
        const QImage image = bars.toPixmap(600, 300).toImage();
        // Pixels within 10 of the zone colour count as bar; the chart must paint on this platform
        // without OpenGL.
        const auto isBar = [&](const QColor& c) { return ImageProbe::colourDistance(c, colour) < 10; };
        QVERIFY(ImageProbe::measure(image, isBar).pixels > 100);
    }
};

// Uses its own main instead of QTEST_MAIN, because the environment must be set before QApplication
// is constructed, when the platform plugin is chosen.
int main(int argc, char** argv)
{
    // No display and a platform without OpenGL, whatever the test runner provides.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    QApplication app(argc, argv);
    TestOpenGlAbsence test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_openglabsence.moc"

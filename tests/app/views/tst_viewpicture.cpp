// SPDX-License-Identifier: GPL-3.0-or-later
// A page of views as one picture: widgets as they paint themselves, the 3D
// view (whose window container grabs blank) rendered through its own path in
// its place, and the PNG file that holds it.

#include <QtTest>

#include "distanceplot3d.h"
#include "distanceviewhost.h"
#include "imageprobe.h"
#include "nimbusacolors.h"
#include "openglcheck.h"
#include "viewpicture.h"

#include <QLabel>
#include <QSet>
#include <QTemporaryDir>
#include <QVBoxLayout>

using ImageProbe::Area;
using ImageProbe::distinctColours;
using ImageProbe::tintedLike;

namespace {

// A page like the 3D tab: a heading above the view.
struct Page
{
    QWidget widget;
    QLabel* heading;
    DistanceViewHost* host;

    Page()
    {
        auto* layout = new QVBoxLayout(&widget);
        heading = new QLabel(QStringLiteral("3D"), &widget);
        heading->setFixedHeight(40);
        heading->setStyleSheet(QStringLiteral("background: #ff00ff;"));
        host = new DistanceViewHost(&widget);
        layout->addWidget(heading);
        layout->addWidget(host);
        widget.resize(640, 520);
    }
};

} // namespace

class TestViewPicture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(OpenGlCheck::isAvailable(), "these tests need an X display with OpenGL"); }

    void composeFillsTheArea()
    {
        QImage picture(100, 80, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::white);
        QImage overlay(20, 10, QImage::Format_ARGB32_Premultiplied);
        overlay.fill(Qt::red);
        ViewPicture::compose(picture, overlay, QRect(10, 20, 40, 20));
        // Scaled to the area, nothing outside it.
        QCOMPARE(picture.pixelColor(10, 20), QColor(Qt::red));
        QCOMPARE(picture.pixelColor(49, 39), QColor(Qt::red));
        QCOMPARE(picture.pixelColor(9, 20), QColor(Qt::white));
        QCOMPARE(picture.pixelColor(50, 39), QColor(Qt::white));
        QCOMPARE(picture.pixelColor(49, 40), QColor(Qt::white));
    }

    void savePngReportsWhatFails()
    {
        QTemporaryDir dir;
        QImage picture(30, 20, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::blue);
        QString error;

        const QString good = dir.filePath(QStringLiteral("view.png"));
        QVERIFY2(ViewPicture::savePng(picture, good, &error), qPrintable(error));
        QImage read(good);
        QCOMPARE(read.size(), picture.size());
        QCOMPARE(read.pixelColor(5, 5), QColor(Qt::blue));

        // No such folder: nothing written, a reason to show.
        QVERIFY(!ViewPicture::savePng(picture, dir.filePath(QStringLiteral("missing/view.png")), &error));
        QVERIFY(!error.isEmpty());
        // A folder where the file should be.
        error.clear();
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("taken.png")));
        QVERIFY(!ViewPicture::savePng(picture, dir.filePath(QStringLiteral("taken.png")), &error));
        QVERIFY(!error.isEmpty());
        error.clear();
        QVERIFY(!ViewPicture::savePng(QImage(), dir.filePath(QStringLiteral("empty.png")), &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("empty.png"))));
    }

    // The must-have of the picture: the 3D view in it shows the plates of the
    // frame, in their zone colours, where the view sits on the page.
    void pictureShowsThe3DViewWithItsPlates()
    {
        Page page;
        DistancePlot3D* view = page.host->view();
        QVERIFY(view);
        page.widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page.widget));

        // A 3 x 3 frame: every zone has a confident object at 1 to 2 m.
        view->setZoneGrid(3, 3);
        for (int zone = 0; zone < 9; ++zone)
            view->setZoneObject(uint8_t(zone % 3), uint8_t(zone / 3), 0, 1000.0f + 100.0f * zone, 255);
        view->redraw();
        QCoreApplication::processEvents();

        const QImage picture = ViewPicture::capture(&page.widget, page.host, view);
        QCOMPARE(picture.size(), page.widget.size() * picture.devicePixelRatio());
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("3d.png"));
        QString error;
        QVERIFY2(ViewPicture::savePng(picture, file, &error), qPrintable(error));
        const QImage saved(file);
        QCOMPARE(saved.size(), picture.size());

        // The heading is there, as the widget painted it.
        QCOMPARE(saved.pixelColor(page.heading->geometry().center()), QColor(0xff, 0x00, 0xff));
        // Where the view sits: many colours, not a blank area.
        const QRect area(page.host->mapTo(&page.widget, QPoint(0, 0)), page.host->size());
        QVERIFY2(distinctColours(saved, area) >= 8, qPrintable(QString::number(distinctColours(saved, area))));
        // The plates' zone colours, inside the view's area.
        int coloursFound = 0;
        for (int zone : {0, 4, 8}) {
            const QColor colour = NimbusAColors::zoneColor(zone % 3, zone / 3, 3);
            const Area plate = ImageProbe::measure(
                saved, [&colour](const QColor& pixel) { return tintedLike(pixel, colour); }, area);
            coloursFound += plate.pixels > 50 ? 1 : 0;
        }
        QVERIFY2(coloursFound >= 2, qPrintable(QString::number(coloursFound)));
        // Nothing of a plate's colour outside the view.
        const QColor first = NimbusAColors::zoneColor(0, 0, 3);
        const QRect above(0, 0, saved.width(), area.top());
        QCOMPARE(ImageProbe::measure(
                     saved, [&first](const QColor& pixel) { return tintedLike(pixel, first); }, above)
                     .pixels,
                 0);
    }

    // Without the view (no OpenGL, or another tab) the page is taken as it paints itself.
    void pageWithoutTheViewIsItsOwnPicture()
    {
        QWidget page;
        page.resize(200, 100);
        page.setStyleSheet(QStringLiteral("background: #00ff00;"));
        const QImage picture = ViewPicture::capture(&page, nullptr, nullptr);
        QCOMPARE(picture.size(), page.size() * picture.devicePixelRatio());
        QCOMPARE(picture.pixelColor(100, 50), QColor(0x00, 0xff, 0x00));
        QVERIFY(ViewPicture::capture(nullptr, nullptr, nullptr).isNull());

        // A view that is not on the page leaves the page as it is.
        Page other;
        const QImage unchanged = ViewPicture::capture(&page, other.host, other.host->view());
        QCOMPARE(unchanged.pixelColor(100, 50), QColor(0x00, 0xff, 0x00));
    }
};

QTEST_MAIN(TestViewPicture)
#include "tst_viewpicture.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplashScreen>
#include <QVBoxLayout>
#include <QtTest>

#include "deathtest.h"
#include "windowhelper.h"

#include <memory>

namespace {

// Registers the compiled-in resources first, then reads the same styles.css that loadStyleSheet
// appends; an unopenable file gives an empty string, which the callers' comparisons or their
// isEmpty check then catch.
QString styleSheetText()
{
    KelGui::initResources();
    QFile file(QStringLiteral(":/css/css/styles.css"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// Pixels of the blue accent the style sheet marks checked indicators with.
int accentPixels(const QImage& image)
{
    // Counted per pixel: blue above 140, blue more than 80 over red, green between 80 and blue.
    // For example (40, 120, 220) counts, while white (255, 255, 255) and any gray fail the
    // blue-over-red test.
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.blue() > 140 && c.blue() > c.red() + 80 && c.green() > 80 && c.green() < c.blue())
                ++count;
        }
    }
    return count;
}

// Pixels dark enough to be text on the white background.
int inkPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // qGray is a weighted mean of red, green and blue, so white (255) is never counted and
            // black (0) always is.
            if (qGray(image.pixel(x, y)) < 160)
                ++count;
        }
    }
    return count;
}

// The style sheet is application-wide; each test starts without one.
struct StyleSheetReset
{
    // Runs when the test function leaves scope, including the early return of a failed QVERIFY, so
    // a failing test cannot pass its sheet on to the next one.
    ~StyleSheetReset() { qApp->setStyleSheet(QString()); }
};

} // namespace

// Q_CLEANUP_RESOURCE must be used outside of any namespace.
static void removeKelGuiResources()
{
    // Unregisters the kelgui resource set, so that afterwards ":/css/css/styles.css" can no longer
    // be opened.
    Q_CLEANUP_RESOURCE(kelgui);
}

// Runs only in a process of its own started by programmingErrorsAreFatal, which expects the
// assertion message "widget is Null!".
KEL_DEATH_CASE(nullWidget)
{
    KelGui::setWindowIcon(nullptr);
}
KEL_DEATH_CASE(nullApplication)
{
    KelGui::loadStyleSheet(nullptr);
}
// Registers and then removes the resources, so loadStyleSheet runs without styles.css; the
// expected message is "Can't open styles.css".
KEL_DEATH_CASE(styleSheetMissing)
{
    KelGui::initResources();
    removeKelGuiResources();
    KelGui::loadStyleSheet(qApp);
}

class TestWindowHelper : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives a resource path and the smallest size its picture may have; the splash and
    // banner paths have no suffix, so the reader must detect the format from the content.
    void resourcesUnderTheirNames_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("minimumSize");
        QTest::newRow("window icon") << QStringLiteral(":/icons/icons/kellogo.ico") << QSize(128, 128);
        QTest::newRow("splash") << QStringLiteral(":/logos/kel_quadr") << QSize(300, 300);
        QTest::newRow("banner") << QStringLiteral(":/logos/kel_banner") << QSize(200, 55);
        QTest::newRow("info button") << QStringLiteral(":/icons/gray/info") << QSize(16, 16);
    }

    void resourcesUnderTheirNames()
    {
        QFETCH(QString, path);
        QFETCH(QSize, minimumSize);
        KelGui::initResources();
        QImageReader reader(path);
        // PNG pictures, whatever the name says: the Linux desktop wants PNG icons.
        QCOMPARE(reader.format(), QByteArray("png"));
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(path + QStringLiteral(": ") + reader.errorString()));
        QVERIFY(image.width() >= minimumSize.width());
        QVERIFY(image.height() >= minimumSize.height());
        // Only the splash picture may lack an alpha channel; every other picture must be
        // transparent where it is empty.
        QVERIFY(image.hasAlphaChannel() || path.contains(QStringLiteral("quadr")));
    }

    void everyPictureOfTheStyleSheetExists()
    {
        const QString sheet = styleSheetText();
        QVERIFY(!sheet.isEmpty());
        // Captures everything between "url(" and the next ")", one match per reference, duplicates
        // included.
        QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("url\\(([^)]*)\\)")).globalMatch(sheet);
        QStringList pictures;
        while (it.hasNext())
            pictures << it.next().captured(1);
        // More than 20 references are required, so a regular expression that silently matches too
        // little fails here instead of checking next to nothing.
        QVERIFY(pictures.size() > 20);
        for (const QString& picture : pictures) {
            // A picture outside the ":/css/css/" prefix would not come from the compiled-in
            // resources; a null QImage means the file is missing or cannot be decoded.
            QVERIFY2(picture.startsWith(QStringLiteral(":/css/css/")), qPrintable(picture));
            QVERIFY2(!QImage(picture).isNull(), qPrintable(picture));
        }
    }

    void setWindowIconGivesTheProgramIcon()
    {
        QWidget widget;
        KelGui::setWindowIcon(&widget);
        const QIcon icon = widget.windowIcon();
        QVERIFY(!icon.isNull());
        const QImage expected =
            QImage(QStringLiteral(":/icons/icons/kellogo.ico")).convertToFormat(QImage::Format_ARGB32);
        // At the picture's own size the icon must reproduce it pixel for pixel; both sides are
        // converted to ARGB32 so that a mere difference in format cannot fail the comparison.
        QCOMPARE(icon.pixmap(expected.size()).toImage().convertToFormat(QImage::Format_ARGB32), expected);
        // Small sizes are scaled down from it, not blank.
        QVERIFY(accentPixels(icon.pixmap(16, 16).toImage()) > 20);
    }

    void loadStyleSheetAppendsToTheCurrentSheet()
    {
        StyleSheetReset reset;
        const QString own = QStringLiteral("QLabel#special { color: red; }\n");
        const QString sheet = styleSheetText();
        qApp->setStyleSheet(own);

        KelGui::loadStyleSheet(qApp);
        // loadStyleSheet appends and never replaces: the own rule stays in front, and a second
        // call appends the whole file a second time without spotting the repeat.
        QCOMPARE(qApp->styleSheet(), own + sheet);
        KelGui::loadStyleSheet(qApp);
        QCOMPARE(qApp->styleSheet(), own + sheet + sheet);
    }

    void styleSheetDrawsTheIndicators_data()
    {
        QTest::addColumn<bool>("checked");
        QTest::newRow("unchecked") << false;
        QTest::newRow("checked") << true;
    }

    void styleSheetDrawsTheIndicators()
    {
        QFETCH(bool, checked);
        StyleSheetReset reset;
        KelGui::loadStyleSheet(qApp);
        QCheckBox box;
        // Without text the grabbed picture is mostly the indicator, so accent pixels can only come
        // from it.
        box.setText(QString());
        box.setChecked(checked);
        box.resize(box.sizeHint());
        const QImage picture = box.grab().toImage();
        // The checked picture is a filled accent square (17 x 17, less the tick).
        if (checked)
            QVERIFY(accentPixels(picture) > 100);
        else
            QCOMPARE(accentPixels(picture), 0);
    }

    // Arial is missing on most Linux machines (here too, unless installed):
    // the labels must still be drawn, in a family that exists.
    void textIsDrawnWithoutArial_data()
    {
        QTest::addColumn<int>("pointSize");
        QTest::addColumn<bool>("bold");
        QTest::newRow("about dialog title") << 13 << true;
        QTest::newRow("version line") << 10 << false;
        // -1 leaves the label's default point size in place.
        QTest::newRow("default size") << -1 << false;
    }

    void textIsDrawnWithoutArial()
    {
        QFETCH(int, pointSize);
        QFETCH(bool, bold);
        StyleSheetReset reset;
        KelGui::loadStyleSheet(qApp);

        // Each fallback family must be installed and must support Latin script, or it could not
        // draw the serial text below.
        const QStringList fallbacks = KelGui::arialFallbacks();
        const QStringList installed = QFontDatabase().families();
        QVERIFY(!fallbacks.isEmpty());
        for (const QString& family : fallbacks) {
            QVERIFY2(installed.contains(family, Qt::CaseInsensitive), qPrintable(family));
            QVERIFY(QFontDatabase().writingSystems(family).contains(QFontDatabase::Latin));
        }

        QLabel label(QStringLiteral("Serial #0e-f4-39-83"));
        QFont font(QStringLiteral("Arial"));
        if (pointSize > 0)
            font.setPointSize(pointSize);
        font.setBold(bold);
        label.setFont(font);
        // The 10 extra pixels keep glyph edges from being clipped in the grab.
        label.resize(label.sizeHint() + QSize(10, 10));
        // Polishing applies the application style sheet to the label before its font is queried.
        label.ensurePolished();

        // QFontInfo names the family that was actually matched, not the one requested.
        const QString used = QFontInfo(label.font()).family();
        QVERIFY2(used.compare(QStringLiteral("Arial"), Qt::CaseInsensitive) == 0
                     || fallbacks.contains(used, Qt::CaseInsensitive),
                 qPrintable(used));
        // More than 40 dark pixels show that glyphs were really drawn, not just that a family was
        // chosen.
        QVERIFY(inkPixels(label.grab().toImage()) > 40);
    }

    void splashScreenShowsTheSplashPicture()
    {
        // The unique_ptr owns the splash screen; the parent check confirms that no other object
        // would delete it as well.
        std::unique_ptr<QSplashScreen> splash(KelGui::createSplashScreen());
        QVERIFY(splash);
        QVERIFY(!splash->parent());
        const QImage expected = QImage(QStringLiteral(":/logos/kel_quadr")).convertToFormat(QImage::Format_RGB32);
        // Both sides are converted to RGB32, which drops alpha; the splash picture is the one
        // picture allowed to have none.
        QCOMPARE(splash->pixmap().size(), expected.size());
        QCOMPARE(splash->pixmap().toImage().convertToFormat(QImage::Format_RGB32), expected);
        splash->show();
        // The splash must be on screen before finish is called, or hiding it would prove nothing.
        QVERIFY(QTest::qWaitForWindowExposed(splash.get()));
        QWidget window;
        window.show();
        // finish hides the splash once the given window is shown; QTRY_VERIFY polls until it is
        // hidden or the default timeout runs out.
        splash->finish(&window);
        QTRY_VERIFY(!splash->isVisible());
    }

    void programmingErrorsAreFatal_data()
    {
        QTest::addColumn<QByteArray>("deathCase");
        QTest::addColumn<QString>("message");
        QTest::newRow("no widget") << QByteArray("nullWidget") << QStringLiteral("widget is Null!");
        QTest::newRow("no application") << QByteArray("nullApplication") << QStringLiteral("application is Null!");
        QTest::newRow("no style sheet") << QByteArray("styleSheetMissing") << QStringLiteral("Can't open styles.css");
    }

    void programmingErrorsAreFatal()
    {
        QFETCH(QByteArray, deathCase);
        QFETCH(QString, message);
        // The named KEL_DEATH_CASE is run through DeathTest::run; crashed and standardError
        // describe that run, not this process.
        const DeathTest::Result result = DeathTest::run(deathCase.constData());
        QVERIFY(result.crashed);
        const QString error = QString::fromUtf8(result.standardError);
        // The assertion text must name windowhelper as its source, so a crash from somewhere else
        // does not count.
        QVERIFY2(error.contains(QStringLiteral("Assert in: windowhelper, line ")), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("Message: ") + message), qPrintable(error));
    }
};

int main(int argc, char* argv[])
{
    // The application object exists before any death case runs, so the cases can use qApp.
    QApplication application(argc, argv);
    // A non-negative result means this process was started for a single death case and ends with
    // that result; otherwise the normal test run follows.
    const int deathResult = DeathTest::runRequestedCase(argc, argv);
    if (deathResult >= 0)
        return deathResult;
    TestWindowHelper test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowhelper.moc"

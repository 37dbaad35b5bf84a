// kelgui-screenshots: pictures of the application shell for the documentation:
// the About dialog, the splash screen, and a sample window showing the style
// sheet (menu built from intents, controls in their states).
//
//   xvfb-run -a build/kelgui/kelgui-screenshots [output-folder]   (default: docs/images)

#include "Tools/versioninfo.h"
#include "controls/aboutdialog.h"
#include "intents/intent.h"
#include "intents/intentgroup.h"
#include "intents/intentseparator.h"
#include "tools/barcreator.h"
#include "windowhelper.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QSplashScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>

using KelGui::Intents::Intent;
using KelGui::Intents::IntentGroup;
using KelGui::Intents::IntentSeparator;

namespace {

// Writes the image under that name in the folder, the format taken from the file suffix; prints
// the path on success, a message on standard error and false on failure.
bool save(const QImage& image, const QDir& folder, const QString& name)
{
    const QString path = folder.filePath(name);
    if (!image.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Lets the window manager map the window and the style sheet settle.
void settle(QWidget* widget)
{
    widget->show();
    (void)QTest::qWaitForWindowExposed(widget);
    // Runs the event loop for 200 ms in any case, also when the exposure wait above timed out,
    // since its result is ignored.
    QTest::qWait(200);
}

QImage aboutDialog()
{
    // Has no parent and lives on the stack, so it is deleted when the function returns.
    KelGui::Controls::AboutDialog dialog(nullptr);
    settle(&dialog);
    return dialog.grab().toImage();
}

QImage splashScreen()
{
    // The unique_ptr deletes the splash screen after the picture is taken.
    std::unique_ptr<QSplashScreen> splash(KelGui::createSplashScreen());
    settle(splash.get());
    return splash->grab().toImage();
}

QGroupBox* controlGroup()
{
    // The group is returned without a parent; the caller's layout gives it one. The widgets below
    // are reparented to it by the grid.
    auto* group = new QGroupBox(QStringLiteral("Control"));
    auto* grid = new QGridLayout(group);
    auto* pixels = new QComboBox;
    pixels->addItems({QStringLiteral("3 x 3"), QStringLiteral("4 x 4"), QStringLiteral("8 x 8")});
    // Index 1 selects "4 x 4".
    pixels->setCurrentIndex(1);
    auto* iterations = new QSpinBox;
    iterations->setRange(1, 65535);
    iterations->setValue(550);
    auto* threshold = new QSpinBox;
    threshold->setRange(0, 255);
    threshold->setValue(6);
    grid->addWidget(new QLabel(QStringLiteral("Pixels")), 0, 0);
    // Spans columns 1 to 3, the width of the row below.
    grid->addWidget(pixels, 0, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Iterations[k]")), 1, 0);
    grid->addWidget(iterations, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Threshold")), 1, 2);
    grid->addWidget(threshold, 1, 3);
    auto* run = new QCheckBox(QStringLiteral("Run"));
    run->setChecked(true);
    grid->addWidget(run, 2, 0);
    grid->addWidget(new QPushButton(QStringLiteral("Sequence")), 2, 1);
    auto* snapshot = new QPushButton(QStringLiteral("Snapshot"));
    snapshot->setCheckable(true);
    snapshot->setChecked(true);
    grid->addWidget(snapshot, 2, 2);
    auto* disabled = new QPushButton(QStringLiteral("Start"));
    // Disabled so the picture shows the style sheet's disabled look.
    disabled->setEnabled(false);
    grid->addWidget(disabled, 2, 3);
    auto* progress = new QProgressBar;
    progress->setRange(0, 100);
    progress->setValue(40);
    // %p is the percentage, so the bar reads "40% ".
    progress->setFormat(QStringLiteral("%p% "));
    grid->addWidget(progress, 3, 0, 1, 4);
    return group;
}

QGroupBox* optionsGroup()
{
    auto* group = new QGroupBox(QStringLiteral("Display"));
    auto* layout = new QVBoxLayout(group);
    auto* reference = new QCheckBox(QStringLiteral("Reference"));
    auto* measurement = new QCheckBox(QStringLiteral("Measurement"));
    measurement->setChecked(true);
    auto* shortRange = new QCheckBox(QStringLiteral("Short Range Mode"));
    shortRange->setEnabled(false);
    auto* distance = new QRadioButton(QStringLiteral("Distance"));
    distance->setChecked(true);
    auto* confidence = new QRadioButton(QStringLiteral("Confidence"));
    auto* slider = new QSlider(Qt::Horizontal);
    // 60 within the slider's default range of 0 to 99.
    slider->setValue(60);
    auto* file = new QLineEdit(QStringLiteral("/home/lab/measurements/run-0042.csv"));
    // The layout stacks them top to bottom in this order and reparents them to the group.
    for (QWidget* widget : std::initializer_list<QWidget*>{reference, measurement, shortRange, distance, confidence,
                                                           slider, file})
        layout->addWidget(widget);
    return group;
}

// Each Intent registers itself with the IntentManager when built here and unregisters when the
// function returns.
QImage styleSample()
{
    // The program's menu, built the way the program builds it.
    Intent load("intLoadConfiguration", QStringLiteral("Load Configuration"), QIcon(),
                QStringLiteral("Loads the GUI configuration"), 0);
    Intent store("intSaveConfiguration", QStringLiteral("Save Configuration"), QIcon(),
                 QStringLiteral("Saves the GUI configuration"), 0);
    Intent log("intShowLogWindow", QStringLiteral("Show Log Window"), QIcon(),
               QStringLiteral("Shows the log window"), 0);
    Intent exit("intExit", QStringLiteral("Exit"), QIcon(), QStringLiteral("Quits this instance of the program"), 0);
    Intent about("intOpenAboutDialog", QStringLiteral("About Dialog"), QIcon(),
                 QStringLiteral("Opens the About Dialog"), 0);
    IntentSeparator separator;
    IntentGroup mainMenu(QStringLiteral("MainMenu"));
    IntentGroup fileMenu(QStringLiteral("File"));
    IntentGroup helpMenu(QStringLiteral("Help"));
    mainMenu.addItem(&fileMenu);
    mainMenu.addItem(&helpMenu);
    fileMenu.addItem(&load);
    fileMenu.addItem(&store);
    // The same separator object appears twice; a group does not own its items and allows repeats.
    fileMenu.addItem(&separator);
    fileMenu.addItem(&log);
    fileMenu.addItem(&separator);
    fileMenu.addItem(&exit);
    helpMenu.addItem(&about);

    // Declared after the intents and groups, so it is destroyed before them when the function
    // returns.
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("NIMBUS EVM"));
    KelGui::Tools::createMenuBar(window.menuBar(), &mainMenu);
    // Created without parents; the layouts and setCentralWidget hand them to the window, which
    // deletes them.
    auto* tabs = new QTabWidget;
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    row->addWidget(controlGroup());
    row->addWidget(optionsGroup());
    tabs->addTab(page, QStringLiteral("Main"));
    tabs->addTab(new QWidget, QStringLiteral("2D"));
    tabs->addTab(new QWidget, QStringLiteral("3D"));
    auto* central = new QWidget;
    auto* margins = new QVBoxLayout(central);
    margins->addWidget(tabs);
    window.setCentralWidget(central);
    window.statusBar()->showMessage(QStringLiteral("Calibration data retrieved."));
    window.resize(720, 430);
    settle(&window);

    // Taken before the menu opens, so the window picture shows no open menu.
    const QImage windowPicture = window.grab().toImage();

    // The open File menu beside the window, level with where it drops down
    // (over the window it would hide the tabs).
    QMenu* menu = window.menuBar()->actions().at(0)->menu();
    // Bottom-left corner of the first menu bar entry, in menu bar coordinates.
    const QPoint below = window.menuBar()->actionGeometry(window.menuBar()->actions().at(0)).bottomLeft();
    menu->popup(window.menuBar()->mapToGlobal(below));
    settle(menu);
    // Highlights the second entry so the picture shows a highlighted item.
    menu->setActiveAction(menu->actions().at(1));
    // Gives the highlight time to be painted before the grab.
    QTest::qWait(100);
    const QImage menuPicture = menu->grab().toImage();
    menu->hide();

    const int gap = 24;
    // Leaves a 24-pixel gap on each side of the menu: a 720-pixel window and a 200-pixel menu give
    // 720 + 24 + 200 + 24 = 968; the height is the window's.
    QImage picture(windowPicture.width() + gap + menuPicture.width() + gap, windowPicture.height(),
                   QImage::Format_RGB32);
    // Fills the gaps and the area below the menu, which the images do not cover.
    picture.fill(QColor(0xf0, 0xf2, 0xf3));
    QPainter painter(&picture);
    painter.drawImage(0, 0, windowPicture);
    // mapTo turns the menu bar's bottom-left into window coordinates; only its y is used, the x is
    // fixed beside the window.
    painter.drawImage(windowPicture.width() + gap, window.menuBar()->mapTo(&window, below).y(), menuPicture);
    painter.end();
    return picture;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    // The first command-line argument, else docs/images relative to the working directory.
    const QDir folder(arguments.size() > 1 ? arguments.at(1) : QStringLiteral("docs/images"));
    if (!folder.exists()) {
        std::fprintf(stderr, "no folder %s\n", qPrintable(folder.path()));
        // Exit status 2 for a missing folder, 1 when any picture could not be written, 0 when all
        // were.
        return 2;
    }

    // The program's own texts, as its main window sets them.
    KelCore::Tools::VersionInfo::setGlobal(KelCore::Tools::VersionInfo(
        QStringLiteral("NIMBUS EVM developers"), QStringLiteral("Copyright (C) 2026 NIMBUS EVM developers"),
        QStringLiteral("NIMBUS EVM GUI"), QStringLiteral("NIMBUS EVM GUI"),
        QStringLiteral(KEL_PROJECT_VERSION ".0")));
    // Loaded before any widget is built so every picture shows the style sheet.
    KelGui::loadStyleSheet(&application);

    bool ok = save(aboutDialog(), folder, QStringLiteral("about-dialog.png"));
    // save stays on the left of &&, so each picture is taken and written even after an earlier
    // failure.
    ok = save(splashScreen(), folder, QStringLiteral("splash-screen.png")) && ok;
    ok = save(styleSample(), folder, QStringLiteral("style-sample.png")) && ok;
    return ok ? 0 : 1;
}

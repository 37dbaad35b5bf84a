// SPDX-License-Identifier: GPL-3.0-or-later
// nimbus-screenshots: the program's pictures for the documentation, taken
// from the real main window measuring the simulated module (nimbus-evm-sim,
// NimbusC, started here as a child process): the main, 2D and 3D tabs, the
// open File menu, the About dialog (opened through the Help menu) and the
// splash screen.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/tools/screenshots/nimbus-screenshots [output-folder]
//
// (default: docs/images). Run it inside a private /tmp (the simulator
// publishes itself there, and the program opens the module it finds).

#include "evmsimprocess.h"

#include "controls/aboutdialog.h"
#include "controls/kelstatusfield.h"
#include "kelapplication.h"
#include "mainwindow.h"
#include "windowhelper.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSplashScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

bool save(const QImage& image, const QDir& folder, const QString& name)
{
    const QString path = folder.filePath(name);
    if (image.isNull() || !image.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// From the screen, so that the 3D view's OpenGL surface and menus that are
// windows of their own are in the picture.
QImage screenArea(const QRect& area)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

void settle(QWidget* widget, int milliseconds = 300)
{
    widget->show();
    (void)QTest::qWaitForWindowExposed(widget);
    QTest::qWait(milliseconds);
}

QImage splashScreen()
{
    std::unique_ptr<QSplashScreen> splash(KelGui::createSplashScreen());
    settle(splash.get());
    return splash->grab().toImage();
}

QMenu* menu(QMainWindow* window, const QString& title)
{
    for (QAction* action : window->menuBar()->actions()) {
        if (action->text() == title)
            return action->menu();
    }
    return nullptr;
}

QAction* menuAction(QMainWindow* window, const QString& title, const QString& text)
{
    QMenu* found = menu(window, title);
    for (QAction* action : found ? found->actions() : QList<QAction*>()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

QImage fileMenu(MainWindow& window)
{
    // Set-ups used before (the list shows them whether they exist here or not).
    ConfigurationStore& store = window.configuration().store();
    store.addRecentFile(QStringLiteral("/home/lab/set-ups/wall at 2 m, 3 x 6.ini"));
    store.addRecentFile(QStringLiteral("/home/lab/set-ups/bench 4 x 4.ini"));

    QMenuBar* bar = window.menuBar();
    QAction* file = bar->actions().value(0);
    if (!file || !file->menu())
        return QImage();
    QMenu* opened = file->menu();
    opened->popup(bar->mapToGlobal(bar->actionGeometry(file).bottomLeft()));
    settle(opened);
    // The recent files open beside it.
    QAction* recent = opened->actions().value(5);
    opened->setActiveAction(recent);
    if (recent && recent->menu()) {
        recent->menu()->popup(opened->mapToGlobal(opened->actionGeometry(recent).topRight()));
        settle(recent->menu());
    }
    QTest::qWait(200);
    // The menu with the corner of the window it drops from.
    const QRect frame = window.frameGeometry();
    QRect menus = opened->geometry();
    if (recent && recent->menu())
        menus |= recent->menu()->geometry();
    const QRect area(frame.topLeft(), QPoint(menus.right() + 24, menus.bottom() + 24));
    const QImage picture = screenArea(area);
    if (recent && recent->menu())
        recent->menu()->hide();
    opened->hide();
    return picture;
}

QImage aboutDialog(MainWindow& window)
{
    QAction* about = menuAction(&window, QStringLiteral("Help"), QStringLiteral("About Dialog"));
    if (!about)
        return QImage();
    about->trigger();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<KelGui::Controls::AboutDialog*>(widget)) {
            settle(dialog);
            const QImage picture = dialog->grab().toImage();
            dialog->close();
            return picture;
        }
    }
    return QImage();
}

} // namespace

int main(int argc, char* argv[])
{
    // No stray configuration from the machine; nothing is saved.
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));
    KelGui::KelApplication application(argc, argv, 0);
    const QStringList arguments = application.arguments();
    const QDir folder(arguments.size() > 1 ? arguments.at(1) : QStringLiteral("docs/images"));
    if (!folder.exists()) {
        std::fprintf(stderr, "no folder %s\n", qPrintable(folder.path()));
        return 2;
    }

    EvmSimProcess simulator(QStringLiteral(NIMBUS_EVM_SIM_PATH));
    if (!simulator.start({QStringLiteral("--device-type"), QStringLiteral("c")})) {
        std::fprintf(stderr, "the simulated module did not start\n");
        return 1;
    }

    bool ok = save(splashScreen(), folder, QStringLiteral("splash-screen.png"));

    MainWindow window;
    KelGui::setWindowIcon(&window);
    window.move(0, 0);
    settle(&window);
    auto* deviceType = window.findChild<KelStatusField*>(QStringLiteral("sfDeviceType"));
    if (!QTest::qWaitFor([&] { return deviceType->text() == QLatin1String("NimbusC"); }, 30000)) {
        std::fprintf(stderr, "the module was not activated\n");
        return 1;
    }
    auto* pixels = window.findChild<QComboBox*>(QStringLiteral("cbPixels"));
    pixels->setCurrentIndex(pixels->findText(QStringLiteral("4 x 4")));
    window.findChild<QCheckBox*>(QStringLiteral("cbLongReference"))->setChecked(true);
    window.findChild<QCheckBox*>(QStringLiteral("cbContinuousMode"))->setChecked(true);
    QTest::qWait(2500);

    auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("tabWidget"));
    const char* const names[] = {"main-window-main-tab.png", "main-window-2d-tab.png", "main-window-3d-tab.png"};
    for (int tab = 0; tab < 3; ++tab) {
        tabs->setCurrentIndex(tab);
        QTest::qWait(1500);
        ok = save(screenArea(window.frameGeometry()), folder, QString::fromLatin1(names[tab])) && ok;
    }
    tabs->setCurrentIndex(0);
    QTest::qWait(1000);
    ok = save(fileMenu(window), folder, QStringLiteral("main-window-file-menu.png")) && ok;
    ok = save(aboutDialog(window), folder, QStringLiteral("about-dialog.png")) && ok;
    return ok ? 0 : 1;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "startup.h"

#include "kelapplication.h"
#include "mainwindow.h"
#include "windowhelper.h"

#include <QMessageBox>
#include <QSplashScreen>

#include <memory>

int Startup::run(KelGui::KelApplication& application)
{
    return run(application, false, ProgramOptions());
}

int Startup::run(KelGui::KelApplication& application, bool anotherInstanceRunning, const ProgramOptions& options)
{
    if (anotherInstanceRunning) {
        refuseSecondInstance();
        return 0;
    }
    // Building the window connects to the module and takes a moment.
    std::unique_ptr<QSplashScreen> splash(KelGui::createSplashScreen());
    splash->show();
    int result = 0;
    {
        MainWindow window(nullptr, options);
        KelGui::setWindowIcon(&window);
        window.show();
        splash->finish(&window);
        splash.reset();
        // Closed while the splash screen waited for it: Qt drops the quit
        // that comes with a close before the loop runs, and the loop would
        // run on without a window.
        if (window.isVisible())
            result = application.exec();
    }
    return result;
}

void Startup::refuseSecondInstance()
{
    // Styled like the program's own boxes, but without building its window:
    // the second copy must not touch the module the first one holds.
    KelGui::loadStyleSheet(qApp);
    QMessageBox::critical(nullptr, QStringLiteral("Instance Detection"),
                          QStringLiteral("Another instance of this GUI is already running. Exiting."), QMessageBox::Ok);
}

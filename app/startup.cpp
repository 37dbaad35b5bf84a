#include "startup.h"

#include "kelapplication.h"
#include "mainwindow.h"
#include "windowhelper.h"

#include <QSplashScreen>

#include <memory>

int Startup::run(KelGui::KelApplication& application)
{
    // Building the window connects to the module and takes a moment.
    std::unique_ptr<QSplashScreen> splash(KelGui::createSplashScreen());
    splash->show();
    int result = 0;
    {
        MainWindow window;
        KelGui::setWindowIcon(&window);
        window.show();
        splash->finish(&window);
        splash.reset();
        result = application.exec();
    }
    return result;
}

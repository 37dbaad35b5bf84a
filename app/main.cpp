#include "mainwindow.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // Place of the single-instance guard.
    int result = 0;
    {
        QApplication application(argc, argv);
        // Place of the splash screen of the application shell.
        {
            MainWindow window;
            window.show();
            result = application.exec();
        }
    }
    return result;
}

#ifndef OPENGLCHECK_H
#define OPENGLCHECK_H

#include <QString>

class QWidget;

// The 3D view crashes when it is used without an OpenGL context, so the
// program asks here first: can a context be created and made current?
class OpenGlCheck
{
public:
    // Tries once per process and remembers the answer.
    static bool isAvailable();
    // Tries again now (a fresh context on an offscreen surface).
    static bool probe();

    static QString failureMessage();

    // Shows "Couldn't initialize OpenGL." in a modal message box, only the
    // first time it is called in the process; true when it showed the box.
    static bool reportUnavailableOnce(QWidget* parent = nullptr);
};

#endif

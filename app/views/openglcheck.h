// SPDX-License-Identifier: GPL-3.0-or-later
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

    // The name the OpenGL driver gives its renderer (the first probe's), and
    // whether that renders in software on the processor (Mesa's llvmpipe,
    // softpipe or swrast, or Qt's own software OpenGL): then every pixel
    // drawn costs processor time.
    static QString rendererName();
    static bool isSoftwareRenderer();
    static bool isSoftwareRendererName(const QString& renderer);

    static QString failureMessage();

    // Shows "Couldn't initialize OpenGL." in a modal message box, only the
    // first time it is called in the process; true when it showed the box.
    static bool reportUnavailableOnce(QWidget* parent = nullptr);

private:
    // Empty when no usable context could be had.
    static QString probeRenderer();
};

#endif

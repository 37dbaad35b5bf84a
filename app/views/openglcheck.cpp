// SPDX-License-Identifier: GPL-3.0-or-later
#include "openglcheck.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <atomic>

// This shares rendererName's cached probe, so repeated calls never create another context.
bool OpenGlCheck::isAvailable()
{
    // The same first probe that names the renderer: a context is made once.
    return !rendererName().isEmpty();
}

bool OpenGlCheck::probe()
{
    return !probeRenderer().isEmpty();
}

QString OpenGlCheck::probeRenderer()
{
    // The context uses the default format; any failure along the way yields an empty name, which
    // means unavailable.
    QOpenGLContext context;
    if (!context.create() || !context.isValid())
        return QString();
    QOffscreenSurface surface;
    // The surface takes the format the context actually got, so makeCurrent can pair the two.
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid())
        return QString();
    if (!context.makeCurrent(&surface))
        return QString();
    // A context that cannot even name its renderer is of no use to the graph.
    const GLubyte* renderer = context.functions()->glGetString(GL_RENDERER);
    QString name;
    if (renderer)
        name = QString::fromLatin1(reinterpret_cast<const char*>(renderer));
    // A driver that returns an empty name still counts as usable: "unnamed" keeps the result
    // non-empty, so isAvailable() is true. A null pointer leaves the name empty.
    if (renderer && name.isEmpty())
        name = QStringLiteral("unnamed");
    context.doneCurrent();
    return name;
}

QString OpenGlCheck::rendererName()
{
    // A function-local static runs probeRenderer on the first call only, and C++ guarantees
    // thread-safe initialization. Later calls return that first answer.
    static const QString name = probeRenderer();
    return name;
}

bool OpenGlCheck::isSoftwareRenderer()
{
    // If no context could be had, the name is empty and matches nothing, so the result rests on
    // the attribute alone. It is cached like the name.
    static const bool software =
        QCoreApplication::testAttribute(Qt::AA_UseSoftwareOpenGL) || isSoftwareRendererName(rendererName());
    return software;
}

bool OpenGlCheck::isSoftwareRendererName(const QString& renderer)
{
    // The match is a case-insensitive substring, so "LLVMPIPE" anywhere in the name matches. The
    // trailing space in "swr " means "swr" counts only when a space follows it.
    for (const char* name : {"llvmpipe", "softpipe", "software rasterizer", "swrast", "swr "}) {
        if (renderer.contains(QLatin1String(name), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString OpenGlCheck::failureMessage()
{
    return QStringLiteral("Couldn't initialize OpenGL.");
}

bool OpenGlCheck::reportUnavailableOnce(QWidget* parent)
{
    static std::atomic<bool> reported(false);
    // exchange returns the previous value: only the first caller sees false and goes on to show
    // the box, and every later call returns false without showing anything.
    if (reported.exchange(true))
        return false;
    QMessageBox box(parent);
    box.setText(failureMessage());
    // exec blocks until the user closes the modal box, and only then does the method return true.
    box.exec();
    return true;
}

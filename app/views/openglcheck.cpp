#include "openglcheck.h"

#include <QMessageBox>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <atomic>

bool OpenGlCheck::isAvailable()
{
    static const bool available = probe();
    return available;
}

bool OpenGlCheck::probe()
{
    QOpenGLContext context;
    if (!context.create() || !context.isValid())
        return false;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid())
        return false;
    if (!context.makeCurrent(&surface))
        return false;
    // A context that cannot even name its renderer is of no use to the graph.
    const GLubyte* renderer = context.functions()->glGetString(GL_RENDERER);
    const bool usable = renderer != nullptr;
    context.doneCurrent();
    return usable;
}

QString OpenGlCheck::failureMessage()
{
    return QStringLiteral("Couldn't initialize OpenGL.");
}

bool OpenGlCheck::reportUnavailableOnce(QWidget* parent)
{
    static std::atomic<bool> reported(false);
    if (reported.exchange(true))
        return false;
    QMessageBox box(parent);
    box.setText(failureMessage());
    box.exec();
    return true;
}

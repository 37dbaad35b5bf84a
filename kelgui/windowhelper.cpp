// SPDX-License-Identifier: GPL-3.0-or-later
#include "windowhelper.h"

#include "kelassert.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>
#include <QPixmap>
#include <QSplashScreen>
#include <QStringList>
#include <QWidget>

// Q_INIT_RESOURCE must be used outside of any namespace.
static void initKelGuiResources()
{
    Q_INIT_RESOURCE(kelgui);
}

namespace KelGui {

namespace {

const char* const StyleSheetResource = ":/css/css/styles.css";
const char* const WindowIconResource = ":/icons/icons/kellogo.ico";
const char* const SplashResource = ":/logos/kel_quadr";

// Sans-serif families drawn to Arial's proportions first, then common
// sans-serif families of Linux distributions.
const char* const PreferredSubstitutes[] = {"Liberation Sans", "Arimo",          "Helvetica", "Nimbus Sans",
                                            "Nimbus Sans L",   "TeX Gyre Heros", "FreeSans",  "DejaVu Sans",
                                            "Noto Sans",       "Cantarell",      "Ubuntu"};

} // namespace

void initResources()
{
    static const bool registered = [] {
        initKelGuiResources();
        return true;
    }();
    Q_UNUSED(registered);
}

void showInFront(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

void setWindowIcon(QWidget* widget)
{
    KEL_ASSERT_NOT_NULL(widget);
    initResources();
    widget->setWindowIcon(QIcon(QString::fromLatin1(WindowIconResource)));
}

void loadStyleSheet(QApplication* application)
{
    KEL_ASSERT_NOT_NULL(application);
    initResources();
    installFontFallbacks();
    QFile file(QString::fromLatin1(StyleSheetResource));
    const bool opened = file.open(QIODevice::ReadOnly | QIODevice::Text);
    KEL_ASSERT(opened, "Can't open styles.css");
    const QString sheet = QString::fromUtf8(file.readAll());
    application->setStyleSheet(application->styleSheet() + sheet);
}

QSplashScreen* createSplashScreen()
{
    initResources();
    return new QSplashScreen(QPixmap(QString::fromLatin1(SplashResource)));
}

QStringList arialFallbacks()
{
    const QFontDatabase database;
    const QStringList installed = database.families();
    QStringList candidates;
    for (const char* family : PreferredSubstitutes)
        candidates << QString::fromLatin1(family);
    // Last the family fontconfig picks for the desktop's general text.
    candidates << QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();

    QStringList usable;
    for (const QString& candidate : candidates) {
        if (usable.contains(candidate, Qt::CaseInsensitive))
            continue;
        // Exact names only: the database also "has" a family that fontconfig
        // would merely substitute, which is what must not be trusted here.
        if (!installed.contains(candidate, Qt::CaseInsensitive))
            continue;
        if (!database.writingSystems(candidate).contains(QFontDatabase::Latin))
            continue;
        usable << candidate;
    }
    return usable;
}

void installFontFallbacks()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    const QStringList fallbacks = arialFallbacks();
    if (!fallbacks.isEmpty())
        QFont::insertSubstitutions(QStringLiteral("Arial"), fallbacks);
}

} // namespace KelGui

// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef KELGUI_WINDOWHELPER_H
#define KELGUI_WINDOWHELPER_H

class QApplication;
class QSplashScreen;
class QWidget;
class QStringList;

namespace KelGui {

// Gives the widget the program's window icon (":/icons/icons/kellogo.ico",
// a PNG picture). Null is a programming error.
void setWindowIcon(QWidget* widget);

// Appends the program's style sheet (":/css/css/styles.css") to the
// application's current one; calling it twice appends it twice. Also installs
// the font fallbacks below. Null is a programming error.
void loadStyleSheet(QApplication* application);

// Shows a tool window (or brings it back when it is already open) on top,
// with the keyboard focus.
void showInFront(QWidget* window);

// A new splash screen showing ":/logos/kel_quadr"; the caller owns it.
QSplashScreen* createSplashScreen();

// The style sheet and the About dialog ask for Arial, which many Linux
// machines lack. Registers the installed sans-serif families that cover Latin
// text as its substitutes, metric-compatible ones first and the family
// fontconfig chooses for the system last, so no label is drawn in a font
// without the glyphs. Safe to call any number of times.
void installFontFallbacks();

// The substitutes installFontFallbacks() registers for Arial, best first.
QStringList arialFallbacks();

// Registers this static library's resources (style sheet, pictures); the
// functions above do it themselves. Safe to call any number of times.
void initResources();

} // namespace KelGui

#endif

// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef MAINMENU_H
#define MAINMENU_H

#include "intents/intentgroup.h"
#include "intents/intentseparator.h"

class ConfigurationCommands;
class QMainWindow;
class QToolBar;

// The window's menu bar and tool bar, built from the program's intents (see
// ControlLogic::intentTable), plus the recent configuration files in the File
// menu. Replaces whatever the menu bar held.
//
//   File: Load Configuration, Save Configuration | Open Configuration...,
//         Save Configuration As..., Recent Configurations | Open Measurement Log... |
//         Show Log Window | Exit
//   View: Save View as Picture..., Copy Frame
//   Tools: Registers, Telegram Trace
//   Help: About Dialog
//   Tool bar: Load Configuration, Save Configuration | Show Log Window
class MainMenu
{
public:
    MainMenu(QMainWindow* window, ConfigurationCommands* configuration);

    MainMenu(const MainMenu&) = delete;
    MainMenu& operator=(const MainMenu&) = delete;

private:
    void addRecentFiles(QMainWindow* window, ConfigurationCommands* configuration);

    KelGui::Intents::IntentGroup itsMainMenu;
    KelGui::Intents::IntentGroup itsFile;
    KelGui::Intents::IntentGroup itsView;
    KelGui::Intents::IntentGroup itsToolsMenu;
    KelGui::Intents::IntentGroup itsHelp;
    KelGui::Intents::IntentGroup itsTools;
    KelGui::Intents::IntentSeparator itsSeparator;
};

#endif // MAINMENU_H

// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainmenu.h"

#include "intents/iintent.h"
#include "intents/intentaction.h"
#include "recentfilesmenu.h"
#include "tools/barcreator.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

// Builds the menu bar and the command tool bar from intent groups held as members. The constructor
// fills the File, View, Tools and Help groups with intent names and lets the bar creator turn them
// into menus. It then fills a separate group that becomes the tool bar. Finally addRecentFiles()
// finds File in the finished bar and inserts the recent-configurations submenu, which is refreshed
// each time that menu opens. A single separator member is reused at every divider in both groups.
MainMenu::MainMenu(QMainWindow* window, ConfigurationCommands* configuration)
    : itsMainMenu(QStringLiteral("MainMenu")),
      itsFile(QStringLiteral("File")),
      itsView(QStringLiteral("View")),
      itsToolsMenu(QStringLiteral("Tools")),
      itsHelp(QStringLiteral("Help")),
      itsTools(QStringLiteral("Tools"))
{
    itsMainMenu.addItem(&itsFile);
    itsMainMenu.addItem(&itsView);
    itsMainMenu.addItem(&itsToolsMenu);
    itsMainMenu.addItem(&itsHelp);
    // Each only if registered.
    itsFile.addIntent(QStringLiteral("intLoadConfiguration"));
    itsFile.addIntent(QStringLiteral("intSaveConfiguration"));
    itsFile.addItem(&itsSeparator);
    itsFile.addIntent(QStringLiteral("intOpenConfiguration"));
    itsFile.addIntent(QStringLiteral("intSaveConfigurationAs"));
    itsFile.addItem(&itsSeparator);
    itsFile.addIntent(QStringLiteral("intOpenMeasurementLog"));
    itsFile.addItem(&itsSeparator);
    itsFile.addIntent(QStringLiteral("intShowLogWindow"));
    itsFile.addItem(&itsSeparator);
    itsFile.addIntent(QStringLiteral("intExit"));
    itsView.addIntent(QStringLiteral("intSaveViewAsPicture"));
    itsView.addIntent(QStringLiteral("intCopyFrame"));
    itsToolsMenu.addIntent(QStringLiteral("intShowRegisters"));
    itsToolsMenu.addIntent(QStringLiteral("intShowTelegramTrace"));
    itsHelp.addIntent(QStringLiteral("intOpenAboutDialog"));
    // Clearing first makes the built menus replace anything the form put on the bar.
    window->menuBar()->clear();
    KelGui::Tools::createMenuBar(window->menuBar(), &itsMainMenu);
    addRecentFiles(window, configuration);

    itsTools.addIntent(QStringLiteral("intLoadConfiguration"));
    itsTools.addIntent(QStringLiteral("intSaveConfiguration"));
    itsTools.addItem(&itsSeparator);
    itsTools.addIntent(QStringLiteral("intShowLogWindow"));
    auto* toolBar = new QToolBar(QObject::tr("Commands"), window);
    toolBar->setObjectName(QStringLiteral("toolBar"));
    toolBar->setMovable(false);
    // The intents have no icons.
    toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    KelGui::Tools::createToolBar(toolBar, &itsTools);
    window->addToolBar(Qt::TopToolBarArea, toolBar);
}

void MainMenu::addRecentFiles(QMainWindow* window, ConfigurationCommands* configuration)
{
    // Takes the bar's first menu as File, which holds because File is the first group added in the
    // constructor.
    QMenu* file = window->menuBar()->actions().constFirst()->menu();
    auto* recent = new RecentFilesMenu(configuration, file);
    recent->setObjectName(QStringLiteral("menuRecentConfigurations"));
    // Below "Save Configuration As...", or at the end when that is missing.
    const QList<QAction*> actions = file->actions();
    QAction* before = nullptr;
    // The loop runs to the end, so the last match wins. value() returns null past the end of the
    // list, and inserting before null appends the submenu to the end of the menu.
    for (int i = 0; i < actions.size(); ++i) {
        auto* action = qobject_cast<KelGui::Intents::IntentAction*>(actions.at(i));
        if (action && action->intent() && qstrcmp(action->intent()->name(), "intSaveConfigurationAs") == 0)
            before = actions.value(i + 1);
    }
    file->insertMenu(before, recent);
    // Refreshing on every opening shows configurations saved since the menu was last opened.
    QObject::connect(file, &QMenu::aboutToShow, recent, &RecentFilesMenu::refresh);
}

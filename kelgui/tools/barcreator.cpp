// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/barcreator.h"

#include "intents/iintent.h"
#include "intents/iintentgroup.h"
#include "intents/intentaction.h"
#include "intents/intentmanager.h"
#include "intents/intentseparator.h"
#include "kelassert.h"

#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

namespace KelGui {
namespace Tools {

using Intents::IIntent;
using Intents::IIntentBase;
using Intents::IIntentGroup;
using Intents::IntentAction;
using Intents::IntentManager;
using Intents::IntentSeparator;

namespace {

// A menu asks the executors about its intents each time it opens, so what it
// offers is current without anyone having to announce every change.
void updateBeforeShowing(QMenu* menu)
{
    // The menu is the connection's context object, so the handler lives exactly as long as the
    // menu it captures. The qobject_cast skips actions that are not IntentActions, such as submenu
    // entries and separators.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
        for (QAction* action : menu->actions()) {
            auto* intentAction = qobject_cast<IntentAction*>(action);
            if (intentAction && intentAction->intent())
                IntentManager::instance()->updateIntent(intentAction->intent());
        }
    });
}

// Fills `menu`, or the menu bar itself while there is no current menu.
void fillMenu(QMenuBar* menuBar, QMenu* menu, IIntentGroup* group, QList<IIntentGroup*>& path)
{
    // path holds the groups from the top down to this one, so a group that contains itself,
    // directly or deeper down, is caught here instead of recursing without end.
    KEL_ASSERT(!path.contains(group), "intentGroup contains itself");
    path.append(group);
    for (IIntentBase* item : group->items()) {
        if (auto* intent = dynamic_cast<IIntent*>(item)) {
            // Each action is parented to the menu it sits in, or to the bar at top level, so it is
            // deleted along with it.
            QObject* parent = menu ? static_cast<QObject*>(menu) : menuBar;
            auto* action = new IntentAction(intent, false, parent);
            if (menu)
                menu->addAction(action);
            else
                menuBar->addAction(action);
            // Gives the new action its current enabled and checked state at once. Intents placed
            // directly on the bar get no aboutToShow refresh, so this is their only update here.
            IntentManager::instance()->updateIntent(intent);
        } else if (auto* subGroup = dynamic_cast<IIntentGroup*>(item)) {
            // The submenu is created by the menu or bar it is added to, which owns it.
            QMenu* subMenu = menu ? menu->addMenu(subGroup->name()) : menuBar->addMenu(subGroup->name());
            // Only submenus get the refresh hook, because only they have an aboutToShow to react
            // to.
            updateBeforeShowing(subMenu);
            fillMenu(menuBar, subMenu, subGroup, path);
        } else if (dynamic_cast<IntentSeparator*>(item)) {
            if (menu)
                menu->addSeparator();
            else
                menuBar->addSeparator();
        }
    }
    // Popping the group lets a later sibling branch contain the same group without tripping the
    // self-containment check.
    path.removeLast();
}

// Walks the groups like fillMenu, but a nested group becomes no menu. Its intents are spliced into
// the bar in place, and IntentAction gets true where the menu path passes false.
void fillToolBar(QToolBar* toolBar, IIntentGroup* group, QList<IIntentGroup*>& path)
{
    KEL_ASSERT(!path.contains(group), "intentGroup contains itself");
    path.append(group);
    for (IIntentBase* item : group->items()) {
        if (auto* intent = dynamic_cast<IIntent*>(item)) {
            toolBar->addAction(new IntentAction(intent, true, toolBar));
            IntentManager::instance()->updateIntent(intent);
        } else if (auto* subGroup = dynamic_cast<IIntentGroup*>(item)) {
            fillToolBar(toolBar, subGroup, path);
        } else if (dynamic_cast<IntentSeparator*>(item)) {
            toolBar->addSeparator();
        }
    }
    path.removeLast();
}

} // namespace

void createMenuBar(QMenuBar* menuBar, IIntentGroup* intentGroup)
{
    KEL_ASSERT_NOT_NULL(menuBar);
    KEL_ASSERT_NOT_NULL(intentGroup);
    QList<IIntentGroup*> path;
    // A null current menu makes fillMenu put the top-level items straight onto the bar. Each call
    // starts with an empty path.
    fillMenu(menuBar, nullptr, intentGroup, path);
}

void createToolBar(QToolBar* toolBar, IIntentGroup* intentGroup)
{
    KEL_ASSERT_NOT_NULL(toolBar);
    KEL_ASSERT_NOT_NULL(intentGroup);
    QList<IIntentGroup*> path;
    fillToolBar(toolBar, intentGroup, path);
}

} // namespace Tools
} // namespace KelGui

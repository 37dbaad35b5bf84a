// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef KELGUI_TOOLS_BARCREATOR_H
#define KELGUI_TOOLS_BARCREATOR_H

class QMenuBar;
class QToolBar;

namespace KelGui {
namespace Intents {
class IIntentGroup;
}

namespace Tools {

// Appends the group's items to the menu bar, in order: an intent becomes an
// action (text, description as tool tip and status tip, checkable flag; no
// icon), a group becomes a menu titled with its name and filled the same way,
// a separator a separator line. The actions follow their intents' enabled and
// checked state; each menu updates its intents (IntentManager::updateIntent)
// before it opens. Null arguments are programming errors.
void createMenuBar(QMenuBar* menuBar, Intents::IIntentGroup* intentGroup);

// Appends the group's intents to the tool bar with their icons; the intents of
// nested groups are added flat, in order (no menus). Separators only where the
// group has one.
void createToolBar(QToolBar* toolBar, Intents::IIntentGroup* intentGroup);

} // namespace Tools
} // namespace KelGui

#endif

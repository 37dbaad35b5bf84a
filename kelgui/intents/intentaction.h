// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef KELGUI_INTENTS_INTENTACTION_H
#define KELGUI_INTENTS_INTENTACTION_H

#include <QAction>

namespace KelGui {
namespace Intents {

class IIntent;

// A menu or tool bar action that stands for an intent: it shows the intent's
// text, description and checkable flag, executes the intent when triggered and
// follows its enabled and checked state. When the intent is destroyed the
// action disables itself instead of pointing at nothing.
class IntentAction : public QAction
{
    Q_OBJECT

public:
    // withIcon: tool bars show the intent's icon, menus do not.
    IntentAction(IIntent* intent, bool withIcon, QObject* parent);

    // Null once the intent is gone.
    IIntent* intent() const;

private slots:
    void followIntent();
    void intentDestroyed();

private:
    // Cleared when an intent that is a QObject is destroyed; an intent that is
    // no QObject must outlive its actions.
    IIntent* itsIntent;
};

} // namespace Intents
} // namespace KelGui

#endif

// SPDX-License-Identifier: GPL-3.0-or-later
#include "intents/intentaction.h"

#include "intents/iintent.h"
#include "kelassert.h"

namespace KelGui {
namespace Intents {

// Text, tips, checkable flag and icon are copied once; only the enabled and checked state follow
// the intent later.
IntentAction::IntentAction(IIntent* intent, bool withIcon, QObject* parent)
    : QAction(parent),
      itsIntent(intent)
{
    KEL_ASSERT_NOT_NULL(intent);
    setText(intent->text());
    setToolTip(intent->description());
    setStatusTip(intent->description());
    setCheckable(intent->isCheckable() != 0);
    if (withIcon)
        setIcon(intent->icon());
    // Takes the current enabled and checked state at once, before any stateChanged arrives.
    followIntent();

    // Null for an intent that is no QObject: its action gets only the lambda below and never
    // learns of the intent's end.
    QObject* object = dynamic_cast<QObject*>(intent);
    if (object) {
        // By name: an intent need not be an Intent, only a QObject with these
        // members. The execute slot sees this action as its sender.
        const QMetaObject* meta = object->metaObject();
        if (meta->indexOfSignal("stateChanged()") >= 0)
            connect(object, SIGNAL(stateChanged()), this, SLOT(followIntent()));
        connect(object, &QObject::destroyed, this, &IntentAction::intentDestroyed);
        if (meta->indexOfSlot("execute()") >= 0) {
            connect(this, SIGNAL(triggered()), object, SLOT(execute()));
            // Returning here keeps the lambda from being connected as well, which would execute
            // the intent twice per trigger.
            return;
        }
    }
    connect(this, &QAction::triggered, this, [this] {
        if (itsIntent)
            itsIntent->execute();
    });
}

IIntent* IntentAction::intent() const
{
    return itsIntent;
}

void IntentAction::followIntent()
{
    IIntent* current = intent();
    if (!current)
        return;
    setEnabled(current->isEnabled());
    if (isCheckable())
        setChecked(current->isChecked());
}

void IntentAction::intentDestroyed()
{
    itsIntent = nullptr;
    // With the intent cleared, followIntent returns early, so nothing re-enables the action.
    setEnabled(false);
}

} // namespace Intents
} // namespace KelGui

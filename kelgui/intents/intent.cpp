// SPDX-License-Identifier: GPL-3.0-or-later
#include "intents/intent.h"

#include "intents/intentexecuteparametercheckable.h"
#include "intents/intentmanager.h"

#include <QAction>
#include <QPointer>

namespace KelGui {
namespace Intents {

Intent::Intent(const char* name, QString text, QIcon icon, QString description, int checkable)
    : QObject(nullptr),
      itsName(name),
      itsText(std::move(text)),
      itsIcon(std::move(icon)),
      itsDescription(std::move(description)),
      itsCheckable(checkable),
      itsEnabled(true),
      itsChecked(false)
{
    IntentManager::instance()->registerIntent(this);
}

Intent::~Intent()
{
    IntentManager::instance()->unregisterIntent(this);
}

QString Intent::text() const
{
    return itsText;
}

const char* Intent::name() const
{
    return itsName.constData();
}

QIcon Intent::icon() const
{
    return itsIcon;
}

QString Intent::description() const
{
    return itsDescription;
}

int Intent::isCheckable() const
{
    return itsCheckable;
}

bool Intent::isEnabled() const
{
    return itsEnabled;
}

void Intent::setEnabled(bool enabled)
{
    if (itsEnabled == enabled)
        return;
    itsEnabled = enabled;
    emit stateChanged();
}

bool Intent::isChecked() const
{
    return itsChecked;
}

void Intent::setChecked(bool checked)
{
    if (itsChecked == checked)
        return;
    itsChecked = checked;
    emit stateChanged();
}

void Intent::execute()
{
    // An executor may delete this intent (or its owner) while it runs.
    const QPointer<Intent> self(this);
    auto* action = qobject_cast<QAction*>(sender());
    // QAction::trigger() fires even when the action is disabled; a disabled
    // action stands for a command that is not available now.
    if (action && !action->isEnabled())
        return;
    if (action) {
        const bool checked = action->isChecked();
        // Other actions of the same intent (menu and tool bar) show the new state too.
        if (itsCheckable)
            setChecked(checked);
        IntentExecuteParameterCheckable parameter(checked);
        IntentManager::instance()->execute(this, &parameter);
    } else {
        IntentManager::instance()->execute(this, nullptr);
    }
    if (self)
        IntentManager::instance()->updateIntents();
}

} // namespace Intents
} // namespace KelGui

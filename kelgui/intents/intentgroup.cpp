// SPDX-License-Identifier: GPL-3.0-or-later
#include "intents/intentgroup.h"

#include "intents/iintent.h"
#include "intents/intentmanager.h"
#include "kelassert.h"

namespace KelGui {
namespace Intents {

IntentGroup::IntentGroup(QString name)
    : itsName(std::move(name))
{
}

QString IntentGroup::name() const
{
    return itsName;
}

QList<IIntentBase*>& IntentGroup::items()
{
    // A reference: callers may change the list directly, past addItem's null check.
    return itsItems;
}

void IntentGroup::addItem(IIntentBase* intentItem)
{
    KEL_ASSERT_NOT_NULL(intentItem);
    // No duplicate check, so one separator object may be added several times.
    itsItems.append(intentItem);
}

void IntentGroup::removeItem(IIntentBase* intentItem)
{
    KEL_ASSERT_NOT_NULL(intentItem);
    // Removing a shared separator takes out all its places at once.
    itsItems.removeAll(intentItem);
}

bool IntentGroup::addIntent(const QString& intentName)
{
    // The first registered intent whose name matches.
    IIntent* intent = IntentManager::instance()->findIntent(intentName);
    if (!intent)
        return false;
    addItem(intent);
    return true;
}

} // namespace Intents
} // namespace KelGui

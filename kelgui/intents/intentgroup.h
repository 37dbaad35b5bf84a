// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef KELGUI_INTENTS_INTENTGROUP_H
#define KELGUI_INTENTS_INTENTGROUP_H

#include "intents/iintentgroup.h"

#include <QList>
#include <QString>

namespace KelGui {
namespace Intents {

// A group of intents, separators and sub-groups. It does not own its items.
class IntentGroup : public IIntentGroup
{
public:
    explicit IntentGroup(QString name);
    ~IntentGroup() override = default;

    QString name() const override;
    QList<IIntentBase*>& items() override;

    // Null is a programming error (fatal assertion).
    void addItem(IIntentBase* intentItem);
    // Removes every occurrence.
    void removeItem(IIntentBase* intentItem);

    // Adds the registered intent of that name (case sensitive); false, and
    // nothing added, when no such intent is registered.
    bool addIntent(const QString& intentName);

private:
    QString itsName;
    QList<IIntentBase*> itsItems;
};

} // namespace Intents
} // namespace KelGui

#endif

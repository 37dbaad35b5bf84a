// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef KELGUI_INTENTS_IINTENTGROUP_H
#define KELGUI_INTENTS_IINTENTGROUP_H

#include "intents/iintentbase.h"

#include <QList>
#include <QString>

namespace KelGui {
namespace Intents {

// A named, ordered list of intents, separators and further groups: a menu of
// a menu bar, or a section of a tool bar.
class IIntentGroup : public IIntentBase
{
public:
    virtual QString name() const = 0;
    virtual QList<IIntentBase*>& items() = 0;
};

} // namespace Intents
} // namespace KelGui

#endif

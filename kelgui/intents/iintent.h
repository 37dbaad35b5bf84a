// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef KELGUI_INTENTS_IINTENT_H
#define KELGUI_INTENTS_IINTENT_H

#include "intents/iintentbase.h"

#include <QIcon>
#include <QString>
#include <QtPlugin>

namespace KelGui {
namespace Intents {

// A named command of the menus and tool bars. Executing it calls the slot
// "<name>_execute" of every registered executor (IntentManager).
class IIntent : public IIntentBase
{
public:
    virtual QString text() const = 0;
    virtual const char* name() const = 0;
    virtual QString description() const = 0;
    virtual QIcon icon() const = 0;
    virtual int isCheckable() const = 0;
    virtual void execute() = 0;

    // The state the executors' "<name>_update" slots decided last
    // (IntentManager::updateIntent); actions built from the intent follow it.
    virtual bool isEnabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isChecked() const = 0;
    virtual void setChecked(bool checked) = 0;
};

} // namespace Intents
} // namespace KelGui

Q_DECLARE_INTERFACE(KelGui::Intents::IIntent, "IIntent")

#endif

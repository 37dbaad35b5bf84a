// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef KELGUI_INTENTS_INTENTEXECUTEPARAMETERCHECKABLE_H
#define KELGUI_INTENTS_INTENTEXECUTEPARAMETERCHECKABLE_H

#include "intents/iintentexecuteparameter.h"

namespace KelGui {
namespace Intents {

// Handed to the executors when a menu or tool bar action triggered the
// intent: the action's checked state after the toggle.
class IntentExecuteParameterCheckable : public IIntentExecuteParameter
{
public:
    explicit IntentExecuteParameterCheckable(bool checked)
        : itsChecked(checked)
    {
    }

    bool isChecked() const { return itsChecked; }

private:
    bool itsChecked;
};

} // namespace Intents
} // namespace KelGui

#endif

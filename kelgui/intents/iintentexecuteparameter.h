// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef KELGUI_INTENTS_IINTENTEXECUTEPARAMETER_H
#define KELGUI_INTENTS_IINTENTEXECUTEPARAMETER_H

namespace KelGui {
namespace Intents {

// Base of what an executor's "<intent>_execute" slot receives. It carries no
// data; an executor that needs the checked state of the triggering action
// tests for IntentExecuteParameterCheckable.
class IIntentExecuteParameter
{
public:
    virtual ~IIntentExecuteParameter() = default;
};

} // namespace Intents
} // namespace KelGui

#endif

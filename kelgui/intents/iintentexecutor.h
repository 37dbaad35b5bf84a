// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef KELGUI_INTENTS_IINTENTEXECUTOR_H
#define KELGUI_INTENTS_IINTENTEXECUTOR_H

#include <QtPlugin>

namespace KelGui {
namespace Intents {

// Marks a QObject that carries out intents. It offers an intent just by having
// a slot named after it:
//
//   void intExit_execute(KelGui::Intents::IIntentExecuteParameter* parameter);  // or without parameter
//   void intExit_update(KelGui::Intents::IntentUpdateParameter* parameter);     // optional
//
// and registering itself with IntentManager::registerExecutor. Derive from
// QObject and from this interface.
class IIntentExecutor
{
public:
    virtual ~IIntentExecutor() = default;
};

} // namespace Intents
} // namespace KelGui

Q_DECLARE_INTERFACE(KelGui::Intents::IIntentExecutor, "KelGui::Intents::IIntentExecutor")

#endif

// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef KELGUI_INTENTS_INTENTSEPARATOR_H
#define KELGUI_INTENTS_INTENTSEPARATOR_H

#include "intents/iintentbase.h"

namespace KelGui {
namespace Intents {

// A group item that becomes a separator line in a menu or a tool bar. Groups
// get none on their own; a window that wants one adds it where it belongs.
class IntentSeparator : public IIntentBase
{
};

} // namespace Intents
} // namespace KelGui

#endif

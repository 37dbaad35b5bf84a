// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef KELGUI_INTENTS_IINTENTBASE_H
#define KELGUI_INTENTS_IINTENTBASE_H

namespace KelGui {
namespace Intents {

// Common base of intents and intent groups, so that a group can hold both.
class IIntentBase
{
public:
    virtual ~IIntentBase() = default;
};

} // namespace Intents
} // namespace KelGui

#endif

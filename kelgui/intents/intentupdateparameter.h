// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef KELGUI_INTENTS_INTENTUPDATEPARAMETER_H
#define KELGUI_INTENTS_INTENTUPDATEPARAMETER_H

namespace KelGui {
namespace Intents {

// What an executor's "<intent>_update" slot receives and may change: whether
// the intent can be executed now and, for a checkable intent, whether it is
// checked. Every update starts enabled and with the intent's current checked
// state, so an executor that leaves the parameter alone keeps the intent
// available; one that cannot serve it now clears the enabled flag.
class IntentUpdateParameter
{
public:
    IntentUpdateParameter(bool enabled, bool checked)
        : itsEnabled(enabled),
          itsChecked(checked)
    {
    }

    bool isEnabled() const { return itsEnabled; }
    void setEnabled(bool enabled) { itsEnabled = enabled; }

    bool isChecked() const { return itsChecked; }
    void setChecked(bool checked) { itsChecked = checked; }

private:
    bool itsEnabled;
    bool itsChecked;
};

} // namespace Intents
} // namespace KelGui

#endif

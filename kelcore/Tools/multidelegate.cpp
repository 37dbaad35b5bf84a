// SPDX-License-Identifier: GPL-3.0-or-later
#include "multidelegate.h"

namespace KelCore {
namespace Tools {

// Deletes the delegates that add() created; they are owned by this object.
MultiDelegate::~MultiDelegate()
{
    qDeleteAll(itsDelegates);
}

// Always appends and returns true, even when set() rejected the signature; such a delegate stays
// unset, so from then on every invoke() returns false.
bool MultiDelegate::add(QObject* receiver, const char* slotSignature)
{
    auto* delegate = new Delegate();
    delegate->set(receiver, slotSignature);
    itsDelegates.append(delegate);
    return true;
}

bool MultiDelegate::invoke(QGenericArgument val0, QGenericArgument val1, QGenericArgument val2, QGenericArgument val3,
                           QGenericArgument val4, QGenericArgument val5, QGenericArgument val6, QGenericArgument val7,
                           QGenericArgument val8, QGenericArgument val9)
{
    bool result = true;
    // The call comes before `&& result`, so each delegate still runs after an earlier one failed.
    for (Delegate* delegate : qAsConst(itsDelegates))
        result = delegate->invoke(val0, val1, val2, val3, val4, val5, val6, val7, val8, val9) && result;
    return result;
}

} // namespace Tools
} // namespace KelCore

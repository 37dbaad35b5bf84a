// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef ICOMOBSERVER_H
#define ICOMOBSERVER_H

#include <QList>
#include <QString>

namespace KelCore {
namespace Register {
class RegisterSet;
}

namespace Communication {

class IRegisterInfo;
class IRegisterValue;

// Told by a register communication about register values it read, wrote or
// verified, and about a new register set. Called on the thread that performs
// the operation.
class IComObserver
{
public:
    virtual ~IComObserver() = default;

    // Whether the observer names the registers it watches (getFilter); an
    // observer without filter hears about every register.
    virtual bool useFilter() = 0;
    virtual QList<IRegisterInfo*> getFilter() = 0;
    // The value belongs to the caller; copy what is needed.
    virtual void onValueChanged(IRegisterInfo* info, IRegisterValue* value) = 0;
    virtual void onRegisterSetChanged(KelCore::Register::RegisterSet* registerSet) = 0;
    virtual QString toString() = 0;
};

} // namespace Communication
} // namespace KelCore

#endif // ICOMOBSERVER_H

// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef IREGISTERCOMMUNICATION_H
#define IREGISTERCOMMUNICATION_H

#include "ierrorsource.h"

#include <QList>

namespace KelCore {
namespace Register {
class RegisterSet;
}

namespace Communication {

class IComExecutor;
class IComObserver;
class IRegisterInfo;
class IRegisterValue;

// Reads and writes device registers. Every operation returns true on success
// and leaves the cause of a failure both in the communication's error and in
// the error of each value concerned, so callers can read it from the value
// they passed. Values and infos belong to the caller.
class IRegisterCommunication : public virtual IErrorSource
{
public:
    ~IRegisterCommunication() override = default;

    virtual bool open() = 0;
    virtual bool isOpen() = 0;
    virtual bool close() = 0;
    // `raise`: tell the observers about the value read (also when the read failed).
    virtual bool readRegister(IRegisterInfo* info, IRegisterValue* value, bool raise) = 0;
    // Both lists must be equally long; value i is the value of register i.
    // With `blockRead`, runs of consecutive registers are read in one block.
    virtual bool readRegisterList(QList<IRegisterInfo*>* infos, QList<IRegisterValue*>* values, bool blockRead,
                                  bool raise) = 0;
    // Writes and verifies by reading back; observers hear the value read back.
    virtual bool writeRegister(IRegisterInfo* info, IRegisterValue* value) = 0;
    // Only the bits set in `mask` take the bits of `value`.
    virtual bool modifyRegister(IRegisterInfo* info, IRegisterValue* value, IRegisterValue* mask) = 0;
    // Not owned; observers are told of the change.
    virtual void setRegisterSet(KelCore::Register::RegisterSet* registerSet) = 0;
    virtual KelCore::Register::RegisterSet* registerSet() = 0;
    virtual void setStream(IComExecutor* stream) = 0;
    virtual IComExecutor* stream() = 0;
    virtual bool registerObserver(IComObserver* observer) = 0;
    virtual bool unregisterObserver(IComObserver* observer) = 0;
};

} // namespace Communication
} // namespace KelCore

#endif // IREGISTERCOMMUNICATION_H

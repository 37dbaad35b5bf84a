// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef ICCOMCORE_H
#define ICCOMCORE_H

#include "comobservercache.h"
#include "icommunicationnode.h"
#include "iregistercommunication.h"
#include "kelerrorcache.h"

#include <QQueue>
#include <QRecursiveMutex>

namespace KelCore {
namespace Communication {

class IComObject;
class IRegisterComObjectProvider;

// The register communication node: performs register reads, writes and
// modifications as com objects (made by a register com object provider) on
// a command executor, normally the module's command stream. Writes are
// verified by reading back; observers hear about the values read.
//
// Errors (per thread): -1 "Error reading register.", -2 "Error writing
// register.", -3 "Error verifying register write.", -4 "Error opening
// connection.". A failure is also copied into the error of the value(s)
// passed, and a read that fails leaves the value at 0.
//
// The node counts as usable while its executor is open; open() only checks
// that. Register operations are serialized by a mutex; observers are called
// on the calling thread, after the exchange (a verified write announces the
// value read back).
class IcComCore : public virtual IRegisterCommunication, public virtual ICommunicationNode
{
public:
    enum PredefinedError { ReadFailed = -1, WriteFailed = -2, VerifyFailed = -3, OpenFailed = -4 };

    // Trace bit added to the read commands that verify a write.
    static constexpr unsigned int VerifyTraceBit = 0x10000;

    // Neither is owned; both may be null and set later.
    IcComCore(IComExecutor* executor, IRegisterComObjectProvider* provider);
    IcComCore(const IcComCore&) = delete;
    IcComCore& operator=(const IcComCore&) = delete;
    ~IcComCore() override;

    KelErrorCache* errorCache() override;
    KelError error() override;

    // Fails with -4 when there is no executor or it is not open.
    bool open() override;
    bool isOpen() override;
    bool close() override;
    // Accepts a command executor as its executor.
    bool setNextNode(ICommunicationNode* node) override;

    bool readRegister(IRegisterInfo* info, IRegisterValue* value, bool raise) override;
    // A failed read of any register (an object that holds an error, or the
    // executor's error) fails the whole list with -1 and puts that error
    // into every value of the list. Write-only registers are skipped; their
    // values carry "Register is write only".
    bool readRegisterList(QList<IRegisterInfo*>* infos, QList<IRegisterValue*>* values, bool blockRead,
                          bool raise) override;
    bool writeRegister(IRegisterInfo* info, IRegisterValue* value) override;
    // Uses the device's read-modify-write when the provider makes one,
    // otherwise reads, modifies and writes.
    bool modifyRegister(IRegisterInfo* info, IRegisterValue* value, IRegisterValue* mask) override;
    // Reads the register back and compares it with `written` (only the bits
    // of `mask` when one is given); observers hear the value read back.
    virtual bool verify(IRegisterInfo* info, IRegisterValue* written, IRegisterValue* mask);

    void setRegisterSet(KelCore::Register::RegisterSet* registerSet) override;
    KelCore::Register::RegisterSet* registerSet() override;
    void setStream(IComExecutor* stream) override;
    IComExecutor* stream() override;
    virtual void setComObjectProvider(IRegisterComObjectProvider* provider);
    virtual IRegisterComObjectProvider* comObjectProvider();
    bool registerObserver(IComObserver* observer) override;
    bool unregisterObserver(IComObserver* observer) override;

    // Tells the observers of the register about the value.
    void raiseValueChanged(IRegisterInfo* info, IRegisterValue* value);

private:
    // Executes the queue; the error of the first object that holds one, or
    // else the executor's error when it failed.
    KelError executeQueue(QQueue<IComObject*>* queue);
    static bool containsNull(const QQueue<IComObject*>& queue);
    static void deleteQueue(QQueue<IComObject*>* queue);

    // Recursive: an observer may use the node again from its notification.
    QRecursiveMutex itsMutex;
    IRegisterComObjectProvider* itsComObjectProvider;
    KelCore::Register::RegisterSet* itsRegisterSet;
    IComExecutor* itsExecutor;
    ComObserverCache itsObservers;
    bool itsIsOpen;
    KelErrorCache itsErrorCache;
};

} // namespace Communication
} // namespace KelCore

#endif // ICCOMCORE_H

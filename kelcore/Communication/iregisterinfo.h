// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef IREGISTERINFO_H
#define IREGISTERINFO_H

#include <QByteArray>
#include <QList>
#include <QQueue>
#include <QString>

namespace KelCore {
namespace Communication {

class IComObject;
class IRegisterComObjectProvider;
class IRegisterValue;

// Describes one register: where it is, how wide, whether it can be read and
// written, and how a read, write, modify or block read of it turns into com
// objects and back.
//
// Each process...Request appends exactly as many com objects to the queue as
// the matching process...Response later takes off its front (and deletes);
// the caller executes the queue in between. A request appends a null entry
// when no com object could be made; the caller must not execute such a queue.
class IRegisterInfo
{
public:
    virtual ~IRegisterInfo() = default;

    // Identity used for equality, ordering and observer lookup.
    virtual QByteArray key() = 0;
    virtual bool equals(IRegisterInfo* other) = 0;
    virtual bool operator<(IRegisterInfo* other) = 0;
    // Short display id; the text a register set finds the register by.
    virtual QString id() = 0;
    virtual QString toString() = 0;
    virtual bool isReadOnly() = 0;
    virtual bool isWriteOnly() = 0;
    virtual int valueBitWidth() = 0;
    virtual bool canHandleValue(IRegisterValue* value) = 0;
    // A new value object of the right kind, owned by the caller.
    virtual IRegisterValue* createValue() = 0;

    virtual void processWriteRegisterRequest(QQueue<IComObject*>* comObjects, IRegisterValue* value,
                                             IRegisterComObjectProvider* objectProvider) = 0;
    virtual void processWriteRegisterResponse(QQueue<IComObject*>* comObjects, IRegisterValue* value) = 0;
    // Value, then mask.
    virtual void processModifyRegisterRequest(QQueue<IComObject*>* comObjects, IRegisterValue* value,
                                              IRegisterValue* mask, IRegisterComObjectProvider* objectProvider) = 0;
    virtual void processModifyRegisterResponse(QQueue<IComObject*>* comObjects, IRegisterValue* value,
                                               IRegisterValue* mask) = 0;
    virtual void processReadRegisterRequest(QQueue<IComObject*>* comObjects, IRegisterValue* value,
                                            IRegisterComObjectProvider* objectProvider) = 0;
    virtual void processReadRegisterResponse(QQueue<IComObject*>* comObjects, IRegisterValue* value) = 0;
    // Whether this register directly follows `other`, so both can be read in one block.
    virtual bool isDirectSuccessorOf(IRegisterInfo* other) = 0;
    // One block read starting at this register, one value per register.
    virtual void processBlockReadRegisterRequest(QQueue<IComObject*>* comObjects, QList<IRegisterValue*>* values,
                                                 IRegisterComObjectProvider* objectProvider) = 0;
    virtual void processBlockReadRegisterResponse(QQueue<IComObject*>* comObjects, QList<IRegisterValue*>* values) = 0;
};

} // namespace Communication
} // namespace KelCore

#endif // IREGISTERINFO_H

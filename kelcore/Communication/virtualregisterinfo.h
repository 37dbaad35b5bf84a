// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef VIRTUALREGISTERINFO_H
#define VIRTUALREGISTERINFO_H

#include "iregisterinfo.h"

namespace KelCore {
namespace Communication {

// A register that exists only in a register map: a name and a width. It is
// made of bit slices of real registers, which the register cache reads and
// writes in its place; it is never sent to a device, so every request and
// response operation is a fatal assertion. Its key is the name in Latin-1
// (without the 0x01 byte of a real register), so it never equals a real one.
class VirtualRegisterInfo : public virtual IRegisterInfo
{
public:
    VirtualRegisterInfo(QString name, int valueBitWidth);
    ~VirtualRegisterInfo() override;

    QByteArray key() override;
    // Same name (case-sensitive) and also virtual.
    bool equals(IRegisterInfo* other) override;
    // Not supported: fatal.
    bool operator<(IRegisterInfo* other) override;
    QString id() override;
    QString toString() override;
    bool isReadOnly() override;
    bool isWriteOnly() override;
    int valueBitWidth() override;
    bool canHandleValue(IRegisterValue* value) override;
    IRegisterValue* createValue() override;

    void processWriteRegisterRequest(QQueue<IComObject*>* comObjects, IRegisterValue* value,
                                     IRegisterComObjectProvider* objectProvider) override;
    void processWriteRegisterResponse(QQueue<IComObject*>* comObjects, IRegisterValue* value) override;
    void processModifyRegisterRequest(QQueue<IComObject*>* comObjects, IRegisterValue* value, IRegisterValue* mask,
                                      IRegisterComObjectProvider* objectProvider) override;
    void processModifyRegisterResponse(QQueue<IComObject*>* comObjects, IRegisterValue* value,
                                       IRegisterValue* mask) override;
    void processReadRegisterRequest(QQueue<IComObject*>* comObjects, IRegisterValue* value,
                                    IRegisterComObjectProvider* objectProvider) override;
    void processReadRegisterResponse(QQueue<IComObject*>* comObjects, IRegisterValue* value) override;
    // Always false: virtual registers are never read in blocks.
    bool isDirectSuccessorOf(IRegisterInfo* other) override;
    void processBlockReadRegisterRequest(QQueue<IComObject*>* comObjects, QList<IRegisterValue*>* values,
                                         IRegisterComObjectProvider* objectProvider) override;
    void processBlockReadRegisterResponse(QQueue<IComObject*>* comObjects, QList<IRegisterValue*>* values) override;

    QString name() const;

private:
    QString itsName;
    int itsValueBitWidth;
};

} // namespace Communication
} // namespace KelCore

#endif // VIRTUALREGISTERINFO_H

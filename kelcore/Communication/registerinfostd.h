// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef REGISTERINFOSTD_H
#define REGISTERINFOSTD_H

#include "registerinfo.h"

namespace KelCore {
namespace Communication {

// A real register of a device: read and write address, address and value
// widths in bits, and the masks of the bits that can be read and written.
//
// key(): the byte 0x01, then write and read address as lower-case hex without
// leading zeros ("\x01" "1a1a" for 0x1A). id(): "0x" and the read address,
// zero-padded to the digits the address width needs ("0x1a" for 8 bits,
// "0x001a" for 16). A write mask of 0 makes it read-only, a read mask of 0
// write-only. Values are RegisterValues.
class RegisterInfoStd : public RegisterInfo
{
public:
    // Both addresses are `address`, both masks `mask`.
    RegisterInfoStd(unsigned int address, unsigned char addressBitWidth, unsigned char valueBitWidth,
                    unsigned int mask);
    ~RegisterInfoStd() override;

    QByteArray key() override;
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
    // A failed read sets the value to 0; the caller copies the error.
    void processReadRegisterResponse(QQueue<IComObject*>* comObjects, IRegisterValue* value) override;
    // Same kind, both addresses one higher, same widths.
    bool isDirectSuccessorOf(IRegisterInfo* regInfo) override;
    void processBlockReadRegisterRequest(QQueue<IComObject*>* comObjects, QList<IRegisterValue*>* values,
                                         IRegisterComObjectProvider* objectProvider) override;
    // A failed block read sets every value to 0 and gives each the error.
    void processBlockReadRegisterResponse(QQueue<IComObject*>* comObjects, QList<IRegisterValue*>* values) override;

    unsigned int readAddress() const;
    unsigned int writeAddress() const;
    unsigned char addressBitWidth() const;
    unsigned int readMask() const;
    void setReadMask(unsigned int mask);
    unsigned int writeMask() const;
    void setWriteMask(unsigned int mask);
    // Non-zero: the trace pattern of the read commands made for this register.
    virtual unsigned int tracePattern();
    virtual void setTracePattern(unsigned int pattern);

private:
    int addressBytes() const;
    int valueBytes() const;

    unsigned char itsValueBitWidth;
    unsigned char itsAddressBitWidth;
    unsigned int itsReadAddress;
    unsigned int itsWriteAddress;
    unsigned int itsReadMask;
    unsigned int itsWriteMask;
    unsigned int itsTracePattern;
};

} // namespace Communication
} // namespace KelCore

#endif // REGISTERINFOSTD_H

// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef REGISTERCOMOBJECT_H
#define REGISTERCOMOBJECT_H

#include "iregistercomobject.h"
#include "serializablecomobject.h"

namespace KelCore {
namespace Communication {

// Address, value, widths and byte orders of a single-register command; the
// transport-specific commands add the payload.
class RegisterComObject : public SerializableComObject, public virtual IRegisterComObject
{
public:
    // The first five parameters go to SerializableComObject and the last six fill this class's
    // fields, with widths stored as counts exactly as the caller gives them.
    RegisterComObject(unsigned char protocol, unsigned int serializeSize, unsigned int deserializeSize,
                      CallingType callingType, unsigned int tracePattern, unsigned char addressWidth,
                      unsigned char valueWidth, unsigned int registerAddress, unsigned int registerValue,
                      Endianess addressEndianess, Endianess valueEndianess);
    // Member-wise copy: the SerializableComObject part goes through its own copy constructor, then
    // all six fields are copied.
    RegisterComObject(const RegisterComObject& other) = default;
    ~RegisterComObject() override;

    // Plain getters and setters with no range checks; set() is the only member here that writes
    // two fields in one call.
    unsigned int registerValue() override;
    void setRegisterValue(unsigned int value) override;
    unsigned int registerAddress() override;
    void setRegisterAddress(unsigned int address) override;
    unsigned char valueWidth() override;
    void setValueWidth(unsigned char width) override;
    unsigned char addressWidth() override;
    void setAddressWidth(unsigned char width) override;
    Endianess addressEndianess() override;
    void setAddressEndianess(Endianess endianess) override;
    Endianess valueEndianess() override;
    void setValueEndianess(Endianess endianess) override;

    // Sets the address, then the value through setRegisterValue.
    virtual void set(unsigned int registerAddress, unsigned int registerValue);

private:
    // Width of the address field; RegisterInfoStd stores bytes here, for example 2 for a 16-bit
    // address.
    unsigned char itsAddressWidth;
    // Width of the value field, in bytes when set by RegisterInfoStd, for example 4 for a 32-bit
    // value.
    unsigned char itsValueWidth;
    unsigned int itsRegisterAddress;
    // RegisterInfoStd sets 0 here for reads and reads this field back as the answer.
    unsigned int itsRegisterValue;
    // The address byte order is kept separate from the value byte order, so each can differ.
    Endianess itsAddressEndianess;
    Endianess itsValueEndianess;
};

} // namespace Communication
} // namespace KelCore

#endif // REGISTERCOMOBJECT_H

// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef IREGISTERCOMOBJECT_H
#define IREGISTERCOMOBJECT_H

#include "icomobject.h"

namespace KelCore {
namespace Communication {

// A command that reads or writes one register of a device.
class IRegisterComObject : public virtual IComObject
{
public:
    // Byte order of multi-byte fields on the wire. The fixed underlying type
    // keeps any value a telegram or caller supplies well-defined; every value
    // other than LittleEndian means big-endian.
    enum Endianess : int { BigEndian = 0, LittleEndian = 1 };

    ~IRegisterComObject() override = default;

    virtual unsigned int registerValue() = 0;
    virtual void setRegisterValue(unsigned int value) = 0;
    virtual unsigned int registerAddress() = 0;
    virtual void setRegisterAddress(unsigned int address) = 0;
    // Widths are in bytes.
    virtual unsigned char valueWidth() = 0;
    virtual void setValueWidth(unsigned char width) = 0;
    virtual unsigned char addressWidth() = 0;
    virtual void setAddressWidth(unsigned char width) = 0;
    virtual Endianess addressEndianess() = 0;
    virtual void setAddressEndianess(Endianess endianess) = 0;
    virtual Endianess valueEndianess() = 0;
    virtual void setValueEndianess(Endianess endianess) = 0;
};

} // namespace Communication
} // namespace KelCore

#endif // IREGISTERCOMOBJECT_H

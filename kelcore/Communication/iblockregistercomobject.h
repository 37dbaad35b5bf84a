// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef IBLOCKREGISTERCOMOBJECT_H
#define IBLOCKREGISTERCOMOBJECT_H

#include "icomobject.h"
#include "iregistercomobject.h"

namespace KelCore {
namespace Communication {

// Reads `valueCount` consecutive registers of `valueWidth` bytes each in one
// exchange. The data holds the raw bytes; the value byte order tells the
// consumer how to split them.
class IBlockRegisterComObject : public virtual IComObject
{
public:
    using Endianess = IRegisterComObject::Endianess;

    ~IBlockRegisterComObject() override = default;

    // Null while there is no data.
    virtual const unsigned char* data() const = 0;
    virtual unsigned int dataSize() const = 0;
    // Sets count and width and copies width x count bytes from `buffer`.
    virtual void setData(unsigned char* buffer, unsigned int count, unsigned char width) = 0;
    // Sets count and width; the data is emptied.
    virtual void setBlockParameters(unsigned int count, unsigned char width) = 0;
    virtual unsigned char valueWidth() const = 0;
    virtual unsigned int valueCount() const = 0;
    virtual unsigned int startAddress() const = 0;
    virtual void setStartAddress(unsigned int address) = 0;
    virtual unsigned char addressWidth() const = 0;
    virtual void setAddressWidth(unsigned char width) = 0;
    virtual Endianess addressEndianess() = 0;
    virtual void setAddressEndianess(Endianess endianess) = 0;
    virtual Endianess valueEndianess() = 0;
    virtual void setValueEndianess(Endianess endianess) = 0;
};

} // namespace Communication
} // namespace KelCore

#endif // IBLOCKREGISTERCOMOBJECT_H

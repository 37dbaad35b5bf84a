// SPDX-License-Identifier: GPL-3.0-or-later
#include "registercomobject.h"

namespace KelCore {
namespace Communication {

// Stores every argument without checks, so a width of 0, or a value with more bits than its width,
// is kept as given. Protocol, payload sizes, calling type and trace pattern go to
// SerializableComObject.
RegisterComObject::RegisterComObject(unsigned char protocol, unsigned int serializeSize, unsigned int deserializeSize,
                                     CallingType callingType, unsigned int tracePattern, unsigned char addressWidth,
                                     unsigned char valueWidth, unsigned int registerAddress, unsigned int registerValue,
                                     Endianess addressEndianess, Endianess valueEndianess)
    : SerializableComObject(protocol, serializeSize, deserializeSize, callingType, tracePattern),
      itsAddressWidth(addressWidth),
      itsValueWidth(valueWidth),
      itsRegisterAddress(registerAddress),
      itsRegisterValue(registerValue),
      itsAddressEndianess(addressEndianess),
      itsValueEndianess(valueEndianess)
{
}

RegisterComObject::~RegisterComObject() = default;

unsigned int RegisterComObject::registerValue()
{
    return itsRegisterValue;
}

// This is a virtual override, and set() passes its value through here, so a command that overrides
// this setter also sees values given to set().
void RegisterComObject::setRegisterValue(unsigned int value)
{
    itsRegisterValue = value;
}

unsigned int RegisterComObject::registerAddress()
{
    return itsRegisterAddress;
}

// set() writes the address field directly, so an override of this setter is not reached from
// set().
void RegisterComObject::setRegisterAddress(unsigned int address)
{
    itsRegisterAddress = address;
}

// RegisterInfoStd fills both widths with whole bytes, rounded up from bits, so a 12-bit value
// gives 2.
unsigned char RegisterComObject::valueWidth()
{
    return itsValueWidth;
}

void RegisterComObject::setValueWidth(unsigned char width)
{
    itsValueWidth = width;
}

unsigned char RegisterComObject::addressWidth()
{
    return itsAddressWidth;
}

void RegisterComObject::setAddressWidth(unsigned char width)
{
    itsAddressWidth = width;
}

IRegisterComObject::Endianess RegisterComObject::addressEndianess()
{
    return itsAddressEndianess;
}

void RegisterComObject::setAddressEndianess(Endianess endianess)
{
    itsAddressEndianess = endianess;
}

// RegisterInfoStd's block read decodes values little-endian only when this returns LittleEndian;
// with any other setting it passes false to the helper.
IRegisterComObject::Endianess RegisterComObject::valueEndianess()
{
    return itsValueEndianess;
}

void RegisterComObject::setValueEndianess(Endianess endianess)
{
    itsValueEndianess = endianess;
}

void RegisterComObject::set(unsigned int registerAddress, unsigned int registerValue)
{
    itsRegisterAddress = registerAddress;
    setRegisterValue(registerValue);
}

} // namespace Communication
} // namespace KelCore

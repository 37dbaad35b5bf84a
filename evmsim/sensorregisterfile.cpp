// SPDX-License-Identifier: GPL-3.0-or-later
#include "sensorregisterfile.h"

#include <algorithm>
#include <cstring>

namespace EvmSim {

// STATUS has no writable bit: its bits are the sensor's own state.
const SensorRegisterFile::Register SensorRegisterFile::theDocumented[] = {
    {ChipIdAddress, 0x00, 0xFF},        {VariantAddress, 0x00, 0x03},         {RevisionAddress, 0x00, 0xFF},
    {ModeControlAddress, 0x0F, 0x0F},   {InterruptConfigAddress, 0x07, 0x07}, {ThresholdLowAddress, 0xFF, 0xFF},
    {ThresholdHighAddress, 0x0F, 0x0F}, {StatusAddress, 0x00, 0x03},          {IcIdAddress, 0x00, 0xFF},
};

// The variant must be stored before reset() runs, because reset() copies it into VARIANT; itsBytes
// is declared first, so the initializer order matches.
SensorRegisterFile::SensorRegisterFile(unsigned char variant)
    : itsBytes(Size, 0),
      itsVariant(variant)
{
    reset();
}

// A linear search over the documented rows; nullptr means the address is plain read/write memory
// with no masks.
const SensorRegisterFile::Register* SensorRegisterFile::documented(unsigned int address)
{
    for (const Register& row : theDocumented) {
        if (row.address == address)
            return &row;
    }
    return nullptr;
}

// The identity bytes go straight into itsBytes and not through store(), since store() keeps bits
// whose writable mask is 0 and could never set them. The variant keeps two bits: variant 5 becomes
// 1. MODE_CONTROL returns to 0, so STATUS reads 0x01.
void SensorRegisterFile::reset()
{
    std::fill(itsBytes.begin(), itsBytes.end(), 0);
    itsBytes[ChipIdAddress] = ChipId;
    itsBytes[VariantAddress] = itsVariant & 0x03;
    itsBytes[RevisionAddress] = Revision;
    itsBytes[StatusAddress] = ReadyBit;
    itsBytes[IcIdAddress] = IcId;
}

bool SensorRegisterFile::inRange(unsigned int address, unsigned int count)
{
    // Comparing count with Size - address avoids overflow of address + count; address <= Size is
    // checked first, so the subtraction cannot wrap. Example: 0xFFFF with count 1 passes, with
    // count 2 fails.
    return address <= Size && count <= Size - address;
}

unsigned char SensorRegisterFile::at(unsigned int address) const
{
    // at() is public and may get any address; Size is a power of two, so the mask wraps it, and
    // 0x10040 reads as MODE_CONTROL.
    address &= Size - 1;
    // STATUS is computed on every read. Ready comes from the stored byte and measuring from
    // MODE_CONTROL's continuous bit, so MODE_CONTROL 0x09 gives STATUS 0x03.
    if (address == StatusAddress) {
        const bool measuring = itsBytes[ModeControlAddress] & ContinuousBit;
        return static_cast<unsigned char>((itsBytes[StatusAddress] & ReadyBit) | (measuring ? MeasuringBit : 0));
    }
    const Register* reg = documented(address);
    return reg ? static_cast<unsigned char>(itsBytes[address] & reg->implemented) : itsBytes[address];
}

// Callers must pass an address below Size; read(), write() and modify() ensure this with inRange()
// before calling.
void SensorRegisterFile::store(unsigned int address, unsigned char value)
{
    const Register* reg = documented(address);
    if (!reg) {
        itsBytes[address] = value;
        return;
    }
    // Non-writable bits keep their old value, writable bits take the new one, and unimplemented
    // bits are cleared. Writing 0xAB to THRESHOLD_HIGH stores 0x0B; a write to STATUS or VARIANT
    // changes nothing.
    const unsigned char kept = itsBytes[address] & static_cast<unsigned char>(~reg->writable);
    itsBytes[address] = static_cast<unsigned char>((kept | (value & reg->writable)) & reg->implemented);
}

bool SensorRegisterFile::read(unsigned int address, unsigned char* out, unsigned int count) const
{
    // A count of 0 succeeds even with a null buffer. The range is checked before the loop, so a
    // failing call touches no byte.
    if (!inRange(address, count) || (count && !out))
        return false;
    for (unsigned int i = 0; i < count; ++i)
        out[i] = at(address + i);
    return true;
}

bool SensorRegisterFile::write(unsigned int address, const unsigned char* data, unsigned int count)
{
    if (!inRange(address, count) || (count && !data))
        return false;
    for (unsigned int i = 0; i < count; ++i)
        store(address + i, data[i]);
    return true;
}

// The old byte comes from at(), the view a read gives. Setting bit 3 with value 0x08 and mask 0x08
// on a MODE_CONTROL of 0x01 stores 0x09.
bool SensorRegisterFile::modify(unsigned int address, const unsigned char* value, const unsigned char* mask,
                                unsigned int count)
{
    if (!inRange(address, count) || (count && (!value || !mask)))
        return false;
    for (unsigned int i = 0; i < count; ++i) {
        const unsigned char old = at(address + i);
        store(address + i, static_cast<unsigned char>((old & ~mask[i]) | (value[i] & mask[i])));
    }
    return true;
}

} // namespace EvmSim

#include "sensorregisterfile.h"

#include <algorithm>
#include <cstring>

namespace EvmSim {

SensorRegisterFile::SensorRegisterFile(unsigned char variant)
    : itsBytes(Size, 0)
    , itsVariant(variant)
{
    reset();
}

void SensorRegisterFile::reset()
{
    std::fill(itsBytes.begin(), itsBytes.end(), 0);
    itsBytes[ChipIdAddress] = ChipId;
    itsBytes[VariantAddress] = itsVariant;
    itsBytes[RevisionAddress] = Revision;
}

bool SensorRegisterFile::inRange(unsigned int address, unsigned int count)
{
    return address <= Size && count <= Size - address;
}

bool SensorRegisterFile::read(unsigned int address, unsigned char* out, unsigned int count) const
{
    if (!inRange(address, count) || (count && !out))
        return false;
    if (count)
        std::memcpy(out, itsBytes.data() + address, count);
    return true;
}

bool SensorRegisterFile::write(unsigned int address, const unsigned char* data, unsigned int count)
{
    if (!inRange(address, count) || (count && !data))
        return false;
    if (count)
        std::memcpy(itsBytes.data() + address, data, count);
    return true;
}

bool SensorRegisterFile::modify(unsigned int address, const unsigned char* value, const unsigned char* mask,
                                unsigned int count)
{
    if (!inRange(address, count) || (count && (!value || !mask)))
        return false;
    for (unsigned int i = 0; i < count; ++i) {
        unsigned char& b = itsBytes[address + i];
        b = static_cast<unsigned char>((b & ~mask[i]) | (value[i] & mask[i]));
    }
    return true;
}

} // namespace EvmSim

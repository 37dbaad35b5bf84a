#ifndef SENSORREGISTERFILE_H
#define SENSORREGISTERFILE_H

#include <vector>

namespace EvmSim {

// The sensor's register space as the I2C bridge sees it: 64 KiB of bytes at
// 16-bit addresses, a few identification registers preset at power-on.
class SensorRegisterFile
{
public:
    static constexpr unsigned int Size = 0x10000;
    static constexpr unsigned int ChipIdAddress = 0x0000;
    static constexpr unsigned int VariantAddress = 0x0001;
    static constexpr unsigned int RevisionAddress = 0x0002;
    static constexpr unsigned char ChipId = 0x4E;
    static constexpr unsigned char Revision = 0x11;

    // variant: 1, 2 or 3 for the device types a, b and c.
    explicit SensorRegisterFile(unsigned char variant = 1);

    // Back to the power-on contents.
    void reset();

    // Whether [address, address + count) lies inside the register space.
    static bool inRange(unsigned int address, unsigned int count);

    // Reading or writing outside the space fails and changes nothing.
    bool read(unsigned int address, unsigned char* out, unsigned int count) const;
    bool write(unsigned int address, const unsigned char* data, unsigned int count);
    // Per byte: bits set in mask take the value's bits, the others stay.
    bool modify(unsigned int address, const unsigned char* value, const unsigned char* mask, unsigned int count);

    unsigned char at(unsigned int address) const { return itsBytes[address & (Size - 1)]; }

private:
    std::vector<unsigned char> itsBytes;
    unsigned char itsVariant;
};

} // namespace EvmSim

#endif // SENSORREGISTERFILE_H

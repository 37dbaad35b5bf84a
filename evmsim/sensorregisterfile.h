// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef SENSORREGISTERFILE_H
#define SENSORREGISTERFILE_H

#include <vector>

namespace EvmSim {

// The sensor's register space as the I2C bridge sees it: 64 KiB of bytes at
// 16-bit addresses. The documented registers behave like the sensor's
// (data/registermaps/nimbus-sim.xml describes them):
//
//   0x0000 CHIP_ID          0x4E, read-only
//   0x0001 VARIANT          1, 2, 3 for device types a, b, c; read-only, bits 7..2 reserved
//   0x0002 REVISION         0x11, read-only
//   0x0040 MODE_CONTROL     bits 1..0 measurement mode, bit 2 short range, bit 3 continuous; bits 7..4 reserved
//   0x0041 INTERRUPT_CONFIG bit 0 enable, bit 1 active high, bit 2 latched; bits 7..3 reserved
//   0x0042 THRESHOLD_LOW    threshold bits 7..0
//   0x0043 THRESHOLD_HIGH   threshold bits 11..8; bits 7..4 reserved
//   0x0050 STATUS           bit 0 ready (1), bit 1 measuring (= MODE_CONTROL bit 3); read-only, rest reserved
//   0x0090 IC_ID            0x8E, read-only (the chip check of the program)
//
// Writes leave read-only bits as they are, reserved bits read 0. Every other
// address is plain read/write memory.
class SensorRegisterFile
{
public:
    static constexpr unsigned int Size = 0x10000;
    static constexpr unsigned int ChipIdAddress = 0x0000;
    static constexpr unsigned int VariantAddress = 0x0001;
    static constexpr unsigned int RevisionAddress = 0x0002;
    static constexpr unsigned int ModeControlAddress = 0x0040;
    static constexpr unsigned int InterruptConfigAddress = 0x0041;
    static constexpr unsigned int ThresholdLowAddress = 0x0042;
    static constexpr unsigned int ThresholdHighAddress = 0x0043;
    static constexpr unsigned int StatusAddress = 0x0050;
    static constexpr unsigned int IcIdAddress = 0x0090;
    static constexpr unsigned char ChipId = 0x4E;
    static constexpr unsigned char Revision = 0x11;
    static constexpr unsigned char IcId = 0x8E;
    static constexpr unsigned char ContinuousBit = 0x08;
    static constexpr unsigned char ReadyBit = 0x01;
    static constexpr unsigned char MeasuringBit = 0x02;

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

    // The byte a read of the address returns.
    unsigned char at(unsigned int address) const;

private:
    struct Register
    {
        unsigned int address;
        unsigned char writable;    // bits a write changes
        unsigned char implemented; // bits that exist; the others read 0
    };
    // The documented registers, one fact per row.
    static const Register theDocumented[];
    static const Register* documented(unsigned int address);
    void store(unsigned int address, unsigned char value);

    std::vector<unsigned char> itsBytes;
    unsigned char itsVariant;
};

} // namespace EvmSim

#endif // SENSORREGISTERFILE_H

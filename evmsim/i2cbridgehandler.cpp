// SPDX-License-Identifier: GPL-3.0-or-later
#include "i2cbridgehandler.h"

#include "linkconstants.h"
#include "sensorregisterfile.h"

namespace EvmSim {

namespace {
// Reads the bytes most significant first: 0x12 0x34 with width 2 give 0x1234. Widths of at most 4
// fit in 32 bits.
unsigned int bigEndian(const unsigned char* p, int width)
{
    unsigned int v = 0;
    for (int i = 0; i < width; ++i)
        v = (v << 8) | p[i];
    return v;
}

bool knownClockMode(unsigned char mode)
{
    // configure() additionally requires a nonzero speed for mode 255.
    return (mode >= 1 && mode <= 4) || mode == 255;
}
} // namespace

// The slave address keeps its low 7 bits. A write address width outside 1..4 falls back to 2.
I2cBridgeHandler::I2cBridgeHandler(SensorRegisterFile& registers, unsigned char slaveAddress, int writeAddressWidth)
    : itsRegisters(registers),
      itsSlaveAddress(slaveAddress & 0x7F),
      itsWriteAddressWidth(writeAddressWidth >= 1 && writeAddressWidth <= 4 ? writeAddressWidth : 2)
{
}

bool I2cBridgeHandler::handles(unsigned char protocol) const
{
    return protocol == RegisterProtocol || protocol == ConfigProtocol || protocol == ResetProtocol
           || protocol == ModifyProtocol;
}

void I2cBridgeHandler::channelOpened()
{
    // The host configures the bus again after every open.
    itsConfigured = false;
}

unsigned char I2cBridgeHandler::handle(unsigned char protocol, const QByteArray& request, unsigned int expectedLength,
                                       bool fireAndForget, QByteArray& response)
{
    const auto* p = reinterpret_cast<const unsigned char*>(request.constData());
    const int n = request.size();
    switch (protocol) {
    case ConfigProtocol:
        return configure(p, n);
    case ResetProtocol:
        // The request bytes are ignored.
        itsRegisters.reset();
        return StatusOk;
    case ModifyProtocol:
        return modify(p, n);
    case RegisterProtocol:
        // Same protocol, told apart by the calling type: a write expects no answer.
        return fireAndForget ? write(p, n) : read(p, n, expectedLength, response);
    default:
        return StatusUnknownProtocol;
    }
}

unsigned char I2cBridgeHandler::configure(const unsigned char* p, int n)
{
    // Exactly 8 bytes: the bus module, a byte that must be 0x01, the clock mode, then a 4-byte
    // big-endian speed that is checked but not stored.
    if (n != 8)
        return StatusSizeOutOfRange;
    const unsigned char mode = p[2];
    const unsigned int speed = bigEndian(p + 3, 4);
    if (p[1] != 0x01 || !knownClockMode(mode) || (mode == 255 && speed == 0))
        return StatusWrongParameter;
    // State changes only after every check has passed, so a rejected configuration keeps the
    // previous one.
    itsModule = p[0];
    itsClockMode = mode;
    itsConfigured = true;
    return StatusOk;
}

unsigned char I2cBridgeHandler::read(const unsigned char* p, int n, unsigned int expectedLength, QByteArray& response)
{
    // slave × 2, W address bytes, slave × 2 + 1
    const int width = n - 2;
    if (width < 1 || width > 4)
        return StatusSizeOutOfRange;
    // Nobody acknowledges another address, or a read address that does not
    // follow the write address.
    if (p[0] != (itsSlaveAddress << 1) || p[n - 1] != ((itsSlaveAddress << 1) | 1))
        return StatusI2cIoError;
    const unsigned int address = bigEndian(p + 1, width);
    // The whole span of expectedLength bytes must lie in range, not only its first address.
    if (!SensorRegisterFile::inRange(address, expectedLength))
        return StatusI2cIoError;
    // The answer is exactly expectedLength bytes, filled from the register file.
    response.resize(int(expectedLength));
    itsRegisters.read(address, reinterpret_cast<unsigned char*>(response.data()), expectedLength);
    return StatusOk;
}

unsigned char I2cBridgeHandler::write(const unsigned char* p, int n)
{
    // slave × 2, W address bytes, value bytes
    const int count = n - 1 - itsWriteAddressWidth;
    if (count < 1)
        return StatusSizeOutOfRange;
    if (p[0] != (itsSlaveAddress << 1))
        return StatusI2cIoError;
    const unsigned int address = bigEndian(p + 1, itsWriteAddressWidth);
    // A write the register file refuses is reported as an I2C error, the same status as an
    // unacknowledged address.
    if (!itsRegisters.write(address, p + 1 + itsWriteAddressWidth, unsigned(count)))
        return StatusI2cIoError;
    return StatusOk;
}

unsigned char I2cBridgeHandler::modify(const unsigned char* p, int n)
{
    // W, V, slave (not shifted), W address bytes, V value bytes, V mask bytes
    if (n < 3)
        return StatusSizeOutOfRange;
    const int width = p[0];
    const int valueWidth = p[1];
    if (width < 1 || width > 4 || valueWidth < 1 || valueWidth > 4)
        return StatusWrongParameter;
    // With W 2 and V 1, the request must be 3 + 2 + 2 = 7 bytes.
    if (n != 3 + width + 2 * valueWidth)
        return StatusSizeOutOfRange;
    // Compared unshifted, unlike in read and write.
    if (p[2] != itsSlaveAddress)
        return StatusI2cIoError;
    const unsigned int address = bigEndian(p + 3, width);
    const unsigned char* value = p + 3 + width;
    // The value comes first and the mask follows it, each V bytes long.
    if (!itsRegisters.modify(address, value, value + valueWidth, unsigned(valueWidth)))
        return StatusI2cIoError;
    return StatusOk;
}

} // namespace EvmSim

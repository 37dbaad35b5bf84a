// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef I2CBRIDGEHANDLER_H
#define I2CBRIDGEHANDLER_H

#include "devicecommandhandler.h"

namespace EvmSim {

class SensorRegisterFile;

// The module's I2C bridge to the sensor: bus configuration (0x62), register
// read, write and block read (0x61), read-modify-write (0x6C), and the
// firmware reset (0x65), which puts the sensor registers back to power-on.
//
// Register addresses travel most significant byte first. A read tells its
// address width by its length (slave, W address bytes, read address); a
// write does not, so writes use the configured width.
class I2cBridgeHandler : public DeviceCommandHandler
{
public:
    static constexpr unsigned char RegisterProtocol = 0x61;
    static constexpr unsigned char ConfigProtocol = 0x62;
    static constexpr unsigned char ResetProtocol = 0x65;
    static constexpr unsigned char ModifyProtocol = 0x6C;
    static constexpr unsigned char DefaultSlaveAddress = 0x40;

    I2cBridgeHandler(SensorRegisterFile& registers, unsigned char slaveAddress = DefaultSlaveAddress,
                     int writeAddressWidth = 2);

    bool handles(unsigned char protocol) const override;
    unsigned char handle(unsigned char protocol, const QByteArray& request, unsigned int expectedLength,
                         bool fireAndForget, QByteArray& response) override;
    void channelOpened() override;

    bool isConfigured() const { return itsConfigured; }
    unsigned char busModule() const { return itsModule; }
    unsigned char clockMode() const { return itsClockMode; }

private:
    unsigned char configure(const unsigned char* p, int n);
    unsigned char read(const unsigned char* p, int n, unsigned int expectedLength, QByteArray& response);
    unsigned char write(const unsigned char* p, int n);
    unsigned char modify(const unsigned char* p, int n);

    SensorRegisterFile& itsRegisters;
    unsigned char itsSlaveAddress;
    int itsWriteAddressWidth;
    bool itsConfigured = false;
    unsigned char itsModule = 0;
    unsigned char itsClockMode = 0;
};

} // namespace EvmSim

#endif // I2CBRIDGEHANDLER_H

// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef MODULEMANAGERHANDLER_H
#define MODULEMANAGERHANDLER_H

#include "devicecommandhandler.h"

#include <QByteArray>
#include <QMap>

namespace EvmSim {

// The module management of the EVM's software on the control channel:
// 0x41 configure a module (action, type, name with a zero byte), 0x42 name
// the active module of a type (answer: the name and a zero byte), 0x43 switch
// the communication manager (name with a zero byte, no answer). The codes
// are the module software's own; the simulated one knows action 0
// (deactivate) and 1 (activate), any type, and starts with the sensor
// ("NimbusA", "NimbusB" or "NimbusC") active as type 1.
class ModuleManagerHandler : public DeviceCommandHandler
{
public:
    static constexpr unsigned char ConfigureModuleProtocol = 0x41;
    static constexpr unsigned char ActiveModuleProtocol = 0x42;
    static constexpr unsigned char ComManagerProtocol = 0x43;
    static constexpr unsigned char ActionDeactivate = 0;
    static constexpr unsigned char ActionActivate = 1;
    static constexpr unsigned char SensorModuleType = 1;

    // `deviceType` 'a', 'b' or 'c'.
    explicit ModuleManagerHandler(char deviceType);

    bool handles(unsigned char protocol) const override;
    unsigned char handle(unsigned char protocol, const QByteArray& request, unsigned int expectedLength,
                         bool fireAndForget, QByteArray& response) override;

    // The active module of a type; empty when none.
    QByteArray activeModule(unsigned char type) const { return itsActive.value(type); }
    // The communication manager last named by 0x43; empty before.
    QByteArray comManager() const { return itsComManager; }

private:
    unsigned char configure(const QByteArray& request);
    unsigned char activeModule(const QByteArray& request, unsigned int expectedLength, QByteArray& response) const;
    unsigned char switchComManager(const QByteArray& request);

    QMap<unsigned char, QByteArray> itsActive;
    QByteArray itsComManager;
};

} // namespace EvmSim

#endif // MODULEMANAGERHANDLER_H

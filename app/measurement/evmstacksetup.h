// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef EVMSTACKSETUP_H
#define EVMSTACKSETUP_H

#include "Communication/I2c/i2cconfigcomobject.h"

#include <QString>

#include <cstdint>

class KelError;

namespace KelRasPi {
class RasPiStreamCommunicationStack;
}

namespace KelCore {
namespace Tracing {
class Tracer;
}
} // namespace KelCore

// How every user of the module (the window's control logic, the recorder
// without a window) builds its EVM stack: the module's product id, the
// sensor's I2C address and the I2C configuration the module stream sends
// each time it opens, and the command sets the registry must know.
class EvmStackSetup
{
public:
    static constexpr uint16_t EvmProductId = 0x0C08;
    static constexpr uint8_t SensorI2cAddress = 0x40;

    EvmStackSetup();

    // Initializes `stack` (named "Default") with the parameters above and
    // registers the EVM's and the sensor's command sets. The I2C
    // configuration is this object's: it must outlive the initialized stack.
    void initialize(KelRasPi::RasPiStreamCommunicationStack* stack, KelCore::Tracing::Tracer* controlTracer,
                    KelCore::Tracing::Tracer* moduleTracer, bool withRegisterCache);

    // The one-line text of a deactivation nobody asked for, with the reason
    // the channel's driver gives.
    static QString lossReport(const KelError& channelError);

private:
    KelCore::Communication::I2c::I2cConfigComObject itsI2cConfig;
};

#endif // EVMSTACKSETUP_H

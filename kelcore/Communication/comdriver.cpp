// SPDX-License-Identifier: GPL-3.0-or-later
#include "comdriver.h"

namespace KelCore {
namespace Communication {

// Holds the open flag, device state and error cache that every transport shares. A new driver
// starts closed with device state 0 and registers the texts of the four predefined errors, so
// derived drivers can report them by code. Derived drivers change flag and state only through the
// protected setters.
ComDriver::ComDriver()
    : itsDeviceState(0),
      itsIsOpen(false),
      itsErrorCache(KelErrorCache::PerThreadMode)
{
    itsErrorCache.defineError(ChannelNotOpen, QStringLiteral("Channel not open"));
    itsErrorCache.defineError(TransmitFailed, QStringLiteral("Transmit failed"));
    itsErrorCache.defineError(ReceiveFailed, QStringLiteral("Receive failed"));
    itsErrorCache.defineError(TransmitDataOverflow, QStringLiteral("Transmit data overflow"));
}

ComDriver::~ComDriver() = default;

KelErrorCache* ComDriver::errorCache()
{
    return &itsErrorCache;
}

KelError ComDriver::error()
{
    return itsErrorCache.error();
}

bool ComDriver::isOpen()
{
    return itsIsOpen;
}

// Stays 0, which is neither DeviceMissing nor DeviceUsable, until a derived driver sets a state.
int ComDriver::deviceState()
{
    return itsDeviceState;
}

void ComDriver::setOpenFlag(bool isOpen)
{
    itsIsOpen = isOpen;
}

void ComDriver::setDeviceState(int state)
{
    itsDeviceState = state;
}

} // namespace Communication
} // namespace KelCore

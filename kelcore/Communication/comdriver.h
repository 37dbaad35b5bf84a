// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef COMDRIVER_H
#define COMDRIVER_H

#include "icomdriver.h"
#include "kelerrorcache.h"

namespace KelCore {
namespace Communication {

// Base of the transports. Concrete drivers add ICommunicationNode as a further
// virtual base; because ICommunicationNode declares its own isOpen(), they
// forward it to ComDriver::isOpen().
class ComDriver : public virtual IComDriver
{
public:
    enum PredefinedError { ChannelNotOpen = -1, TransmitFailed = -2, ReceiveFailed = -3, TransmitDataOverflow = -4 };

    // Device states reported by updateDeviceState.
    enum DeviceState { DeviceMissing = 2, DeviceUsable = 4 };

    ComDriver();
    ComDriver(const ComDriver&) = delete;
    ComDriver& operator=(const ComDriver&) = delete;
    ~ComDriver() override;

    KelErrorCache* errorCache() override;
    KelError error() override;
    bool isOpen() override;

    virtual int deviceState();
    // Re-evaluates whether the device is present and usable, stores the result
    // as device state and returns it.
    virtual int updateDeviceState() = 0;

protected:
    void setOpenFlag(bool isOpen);
    void setDeviceState(int state);

private:
    int itsDeviceState;
    bool itsIsOpen;
    KelErrorCache itsErrorCache;
};

} // namespace Communication
} // namespace KelCore

#endif // COMDRIVER_H

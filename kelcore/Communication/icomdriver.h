// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef ICOMDRIVER_H
#define ICOMDRIVER_H

#include "ierrorsource.h"

namespace KelCore {
namespace Communication {

// A transport seen as a byte pipe.
class IComDriver : public virtual IErrorSource
{
public:
    ~IComDriver() override = default;

    virtual bool open() = 0;
    virtual bool close() = 0;
    virtual bool isOpen() = 0;
    // Sends whatever txBuffer has collected and not yet sent.
    virtual bool flush() = 0;
    // Takes the bytes for transmission; a driver may hold back a partial
    // transfer unit until flush.
    virtual bool txBuffer(unsigned char* buffer, int length) = 0;
    // Delivers exactly `length` bytes, waiting up to the driver's own timeout.
    // Bytes not asked for stay available for the next call.
    virtual bool rxBuffer(unsigned char* buffer, int length) = 0;
};

} // namespace Communication
} // namespace KelCore

#endif // ICOMDRIVER_H

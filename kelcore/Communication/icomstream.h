// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef ICOMSTREAM_H
#define ICOMSTREAM_H

#include "ierrorsource.h"

namespace KelCore {
namespace Communication {

class IComDriver;
class IComObject;

// Frames commands onto a driver; answers are read on flush.
class IComStream : public virtual IErrorSource
{
public:
    ~IComStream() override = default;

    virtual bool open() = 0;
    virtual bool close() = 0;
    virtual bool isOpen() = 0;
    virtual bool append(IComObject* comObject) = 0;
    virtual bool flush() = 0;
    // Appends, and flushes at once when the stream's policy says so.
    virtual IComStream& operator<<(IComObject& comObject) = 0;
    virtual IComDriver* comDriver() = 0;
    // Whether answers are still to be read.
    virtual bool isResultPending() = 0;
};

} // namespace Communication
} // namespace KelCore

#endif // ICOMSTREAM_H

// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef IERRORSOURCE_H
#define IERRORSOURCE_H

#include "kelerror.h"

class KelErrorCache;

// An object that records why its last operation failed.
class IErrorSource
{
public:
    virtual ~IErrorSource() = default;
    virtual KelErrorCache* errorCache() = 0;
    // The current error (the calling thread's for a per-thread cache).
    virtual KelError error() = 0;
};

#endif // IERRORSOURCE_H

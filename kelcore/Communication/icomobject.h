// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef ICOMOBJECT_H
#define ICOMOBJECT_H

#include "ierrorsource.h"

#include <QString>

namespace KelCore {
namespace Communication {

// One command exchanged with the device.
class IComObject : public virtual IErrorSource
{
public:
    // Fixed underlying type: a telegram may carry any value, which reads as "Unknown".
    enum CallingType : int { FireAndForget = 0, RequestAndResponse = 1 };

    ~IComObject() override = default;

    virtual bool finished() const = 0;
    virtual void setFinished(bool finished) = 0;
    virtual IComObject* clone() = 0;
    virtual CallingType callingType() = 0;
    virtual void setCallingType(CallingType type) = 0;
    virtual unsigned int tracePattern() = 0;
    virtual void setTracePattern(unsigned int pattern) = 0;
    // Link of a stream's read list; not owned.
    virtual IComObject* next() = 0;
    virtual void setNext(IComObject* next) = 0;
    virtual QString getComment() = 0;
    virtual void setComment(QString comment) = 0;
};

} // namespace Communication
} // namespace KelCore

#endif // ICOMOBJECT_H

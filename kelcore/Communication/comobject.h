// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef COMOBJECT_H
#define COMOBJECT_H

#include "icomobject.h"
#include "kelerrorcache.h"

namespace KelCore {
namespace Communication {

// Base for commands. It holds the calling type, trace pattern, comment, finished flag and error
// cache that streams read and set, plus the link a stream uses to queue the object while it waits
// for an answer. Copy assignment is deleted, and a copy starts unlinked.
class ComObject : public virtual IComObject
{
public:
    ComObject(CallingType callingType, unsigned int tracePattern);
    ComObject(const ComObject& other);
    ComObject& operator=(const ComObject&) = delete;
    ~ComObject() override;

    KelErrorCache* errorCache() override;
    KelError error() override;

    bool finished() const override;
    void setFinished(bool finished) override;
    CallingType callingType() override;
    void setCallingType(CallingType type) override;
    unsigned int tracePattern() override;
    void setTracePattern(unsigned int pattern) override;
    IComObject* next() override;
    void setNext(IComObject* next) override;
    QString getComment() override;
    void setComment(QString comment) override;

private:
    CallingType itsCallingType;
    unsigned int itsTracePattern;
    QString itsComment;
    KelErrorCache itsErrorCache;
    bool itsFinished;
    // Not owned. A stream sets it to the next waiting object.
    IComObject* itsNext;
};

} // namespace Communication
} // namespace KelCore

#endif // COMOBJECT_H

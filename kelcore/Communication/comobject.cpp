// SPDX-License-Identifier: GPL-3.0-or-later
#include "comobject.h"

namespace KelCore {
namespace Communication {

// A new object starts finished, with no comment, no next link and a single-mode error cache. The
// calling type and trace pattern are taken as given.
ComObject::ComObject(CallingType callingType, unsigned int tracePattern)
    : itsCallingType(callingType),
      itsTracePattern(tracePattern),
      itsErrorCache(KelErrorCache::SingleMode),
      itsFinished(true),
      itsNext(nullptr)
{
}

// A copy is never part of the original's read list.
ComObject::ComObject(const ComObject& other)
    : IErrorSource(other),
      IComObject(other),
      itsCallingType(other.itsCallingType),
      itsTracePattern(other.itsTracePattern),
      itsComment(other.itsComment),
      itsErrorCache(other.itsErrorCache),
      itsFinished(other.itsFinished),
      itsNext(nullptr)
{
}

// Nothing is owned: the next object is only linked and is never deleted here.
ComObject::~ComObject() = default;

KelErrorCache* ComObject::errorCache()
{
    // This is the object's own cache. The stream also copies exchange errors into it, so the
    // object itself shows why its send or receive failed.
    return &itsErrorCache;
}

KelError ComObject::error()
{
    return itsErrorCache.error();
}

bool ComObject::finished() const
{
    return itsFinished;
}

void ComObject::setFinished(bool finished)
{
    // A stream clears this when it takes the object in. It sets it again once the object has been
    // sent, answered or refused.
    itsFinished = finished;
}

IComObject::CallingType ComObject::callingType()
{
    return itsCallingType;
}

void ComObject::setCallingType(CallingType type)
{
    itsCallingType = type;
}

unsigned int ComObject::tracePattern()
{
    return itsTracePattern;
}

void ComObject::setTracePattern(unsigned int pattern)
{
    itsTracePattern = pattern;
}

IComObject* ComObject::next()
{
    return itsNext;
}

void ComObject::setNext(IComObject* next)
{
    // This link chains the objects waiting in a stream's read list. The stream resets it to null
    // before it links the object again.
    itsNext = next;
}

QString ComObject::getComment()
{
    return itsComment;
}

void ComObject::setComment(QString comment)
{
    itsComment = std::move(comment);
}

} // namespace Communication
} // namespace KelCore

// SPDX-License-Identifier: GPL-3.0-or-later
#include "resultscomobject.h"

ResultsComObject::ResultsComObject()
    : SerializableComObject(0x0F, 0, AnswerSize, RequestAndResponse, 0),
      itsChecksum(0)
{
}

// Names each base, virtual ones included, so their copy constructors run rather than their default
// ones. clone relies on this and also carries the checksum over.
ResultsComObject::ResultsComObject(const ResultsComObject& other)
    : IErrorSource(other),
      IComObject(other),
      ISerializable(other),
      SerializableComObject(other),
      itsChecksum(other.itsChecksum)
{
}

KelCore::Communication::IComObject* ResultsComObject::clone()
{
    return new ResultsComObject(*this);
}

bool ResultsComObject::serialize(unsigned char*, unsigned int)
{
    return true;
}

bool ResultsComObject::deserialize(unsigned char* buffer, unsigned int length)
{
    // Adds every received byte even when the length is wrong, then reports failure unless exactly
    // AnswerSize bytes arrived.
    for (unsigned int i = 0; i < length; ++i)
        itsChecksum += buffer[i];
    return length == AnswerSize;
}

unsigned long long ResultsComObject::checksum() const
{
    return itsChecksum;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef RESULTSCOMOBJECT_H
#define RESULTSCOMOBJECT_H

#include "Communication/serializablecomobject.h"

// Shaped like the results command: protocol 0x0F, empty request, 753-byte
// answer. Decoding is a checksum, so the bench measures the stream.
class ResultsComObject : public KelCore::Communication::SerializableComObject
{
public:
    static const unsigned int AnswerSize = 753;

    ResultsComObject();
    ResultsComObject(const ResultsComObject& other);

    IComObject* clone() override;
    bool serialize(unsigned char* buffer, unsigned int capacity) override;
    bool deserialize(unsigned char* buffer, unsigned int length) override;

    unsigned long long checksum() const;

private:
    unsigned long long itsChecksum;
};

#endif // RESULTSCOMOBJECT_H

// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef STREAMFLUSHOBJECT_H
#define STREAMFLUSHOBJECT_H

#include "ixmlserializable.h"
#include "serializablecomobject.h"

namespace KelCore {
namespace Communication {

// Marker that makes a stream flush at its place in a command sequence; it is
// never framed or sent.
class StreamFlushObject : public SerializableComObject, public virtual IXmlSerializable
{
public:
    static const unsigned char FlushProtocol = 127;
    static const unsigned int FlushTracePattern = 0x80000000u;

    StreamFlushObject();
    StreamFlushObject(const StreamFlushObject& other);
    ~StreamFlushObject() override;

    IComObject* clone() override;
    bool serialize(unsigned char* buffer, unsigned int capacity) override;
    // Has no answer: calling it is a programming error.
    bool deserialize(unsigned char* buffer, unsigned int length) override;
    bool xmlSerialize(QXmlStreamWriter* xml, unsigned int telegramType) override;
    bool xmlDeserialize(QXmlStreamReader* xml) override;
};

} // namespace Communication
} // namespace KelCore

#endif // STREAMFLUSHOBJECT_H

// SPDX-License-Identifier: GPL-3.0-or-later
#include "streamflushobject.h"

#include "comobjecthelper.h"
#include "kelassert.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace KelCore {
namespace Communication {

// Both payload sizes are 0, so serialize has nothing to write.
StreamFlushObject::StreamFlushObject()
    : SerializableComObject(FlushProtocol, 0, 0, FireAndForget, FlushTracePattern)
{
}

StreamFlushObject::StreamFlushObject(const StreamFlushObject& other)
    : IErrorSource(other),
      IComObject(other),
      ISerializable(other),
      IXmlSerializable(other),
      SerializableComObject(other)
{
}

StreamFlushObject::~StreamFlushObject() = default;

IComObject* StreamFlushObject::clone()
{
    return new StreamFlushObject(*this);
}

bool StreamFlushObject::serialize(unsigned char*, unsigned int)
{
    // Writes nothing and succeeds for any buffer and capacity, null included.
    return true;
}

bool StreamFlushObject::deserialize(unsigned char*, unsigned int)
{
    KEL_ASSERT(false, "StreamFlushObject has no result. Deserialize not supported.");
    // Reached only if the assertion lets execution go on.
    return false;
}

bool StreamFlushObject::xmlSerialize(QXmlStreamWriter* xml, unsigned int telegramType)
{
    if (!xml)
        return false;
    // Any non-zero telegram type is written as 1, so type 5 gives 1.
    ComObjectHelper::writeOpeningTag(this, xml, telegramType == 0 ? 0 : 1);
    // An empty StreamFlush element is the whole body.
    xml->writeStartElement(QStringLiteral("StreamFlush"));
    xml->writeEndElement();
    ComObjectHelper::writeClosingTag(xml);
    return true;
}

bool StreamFlushObject::xmlDeserialize(QXmlStreamReader* xml)
{
    if (!xml)
        return false;
    // Skips the element with all its children; nothing is read, so the object keeps its
    // constructed state.
    xml->skipCurrentElement();
    return true;
}

} // namespace Communication
} // namespace KelCore

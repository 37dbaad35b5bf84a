// SPDX-License-Identifier: GPL-3.0-or-later
#include "resetfwcomobject.h"

#include "Communication/comobjecthelper.h"
#include "kelassert.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace KelCore {
namespace Communication {
namespace Control {

// One request byte (the reset code) and no answer.
ResetFwComObject::ResetFwComObject(unsigned char objectsToReset, unsigned int tracePattern)
    : SerializableComObject(Protocol, 1, 0, FireAndForget, tracePattern),
      itsObjectsToReset(objectsToReset)
{
}

ResetFwComObject::~ResetFwComObject() = default;

IComObject* ResetFwComObject::clone()
{
    return new ResetFwComObject(*this);
}

unsigned char ResetFwComObject::objectsToReset() const
{
    return itsObjectsToReset;
}

bool ResetFwComObject::serialize(unsigned char* buffer, unsigned int capacity)
{
    KEL_ASSERT_NOT_NULL(buffer);
    // A buffer smaller than serializeSize() is left untouched.
    if (capacity < serializeSize())
        return false;
    buffer[0] = itsObjectsToReset;
    return true;
}

bool ResetFwComObject::deserialize(unsigned char*, unsigned int)
{
    // Asserts in every build path that reaches it; the false return only matters if the assertion
    // does not stop execution.
    KEL_ASSERT(false, "ResetFwComObject has no result. Deserialize not supported.");
    return false;
}

bool ResetFwComObject::xmlSerialize(QXmlStreamWriter* xml, unsigned int telegramType)
{
    if (!xml)
        return false;
    ComObjectHelper::writeOpeningTag(this, xml, static_cast<unsigned char>(telegramType));
    xml->writeStartElement(QStringLiteral("Reset"));
    // Hex without padding: code 10 is written as "a", which xmlDeserialize() reads back with base
    // 16.
    xml->writeTextElement(QStringLiteral("Objects"), QString::number(itsObjectsToReset, 16));
    xml->writeEndElement();
    ComObjectHelper::writeClosingTag(xml);
    return true;
}

// Read by hand rather than with a field mapper: every child is converted, and
// the last conversion decides the result.
bool ResetFwComObject::xmlDeserialize(QXmlStreamReader* xml)
{
    KEL_ASSERT_NOT_NULL(xml);
    bool ok = false;
    // Moves to the first child element. The loop then visits each sibling start element, stepping
    // over whitespace between them.
    xml->readNextStartElement();
    while (xml->isStartElement() || xml->isWhitespace()) {
        if (xml->isStartElement()) {
            const bool isObjects = xml->name() == QLatin1String("Objects");
            // readElementText() leaves the reader on the element's end tag; readNext() below moves
            // past it.
            const int value = xml->readElementText().toInt(&ok, 16);
            // The code is one byte: anything else would be cut silently.
            ok = ok && value >= 0 && value <= 0xFF && !xml->hasError();
            // A bad "Objects" value fails at once. Other children only update `ok`, and without an
            // "Objects" child the stored code stays unchanged.
            if (isObjects) {
                if (!ok)
                    return false;
                itsObjectsToReset = static_cast<unsigned char>(value);
            }
        }
        xml->readNext();
    }
    // Leaves the enclosing element so that the caller continues after it.
    xml->skipCurrentElement();
    return ok;
}

} // namespace Control
} // namespace Communication
} // namespace KelCore

// SPDX-License-Identifier: GPL-3.0-or-later
#include "comobjecthelper.h"

#include "icomobject.h"
#include "iserializable.h"
#include "kelassert.h"

#include <QXmlStreamWriter>

namespace KelCore {
namespace Communication {
namespace ComObjectHelper {

// Byte i of the value (bits 8*i and up) goes to index i in little-endian order, and to
// byteCount-1-i otherwise. For example, 0x1234 with two bytes becomes {0x34, 0x12} little-endian
// and {0x12, 0x34} big-endian. Bytes of the value above byteCount are dropped.
bool serialize(unsigned char* buffer, unsigned int byteCount, unsigned int value, bool littleEndian)
{
    KEL_ASSERT_NOT_NULL(buffer);
    if (byteCount == 0 || byteCount > 4)
        return false;
    for (unsigned int i = 0; i < byteCount; ++i) {
        const unsigned char byte = static_cast<unsigned char>(value >> (8 * i));
        buffer[littleEndian ? i : byteCount - 1 - i] = byte;
    }
    return true;
}

bool deserialize(unsigned char* buffer, unsigned int byteCount, unsigned int& value, bool littleEndian)
{
    KEL_ASSERT_NOT_NULL(buffer);
    if (byteCount == 0 || byteCount > 4)
        return false;
    unsigned int result = 0;
    // Uses the same index mapping in reverse: the bytes 0x12, 0x34 read big-endian rebuild 0x1234.
    // A result is only built up locally and assigned at the end.
    for (unsigned int i = 0; i < byteCount; ++i) {
        const unsigned int byte = buffer[littleEndian ? i : byteCount - 1 - i];
        result |= byte << (8 * i);
    }
    value = result;
    return true;
}

// A null writer makes this a no-op. The Telegram element is left open so the caller can add its
// values and end it with writeClosingTag; when the comment is non-empty, it becomes the first
// child.
void writeOpeningTag(IComObject* comObject, QXmlStreamWriter* xml, unsigned char telegramType)
{
    if (!xml)
        return;
    KEL_ASSERT_NOT_NULL(comObject);
    auto* serializable = dynamic_cast<ISerializable*>(comObject);
    // Objects that are not ISerializable are written with protocol 0.
    const unsigned int pid = serializable ? serializable->protocol() : 0u;
    QString callingType;
    switch (comObject->callingType()) {
    case IComObject::FireAndForget:
        callingType = QStringLiteral("FireAndForget");
        break;
    case IComObject::RequestAndResponse:
        callingType = QStringLiteral("RequestAndResponse");
        break;
    default:
        callingType = QStringLiteral("Unknown");
        break;
    }
    xml->writeStartElement(QStringLiteral("Telegram"));
    // Pid is written in hex without padding, and Trace as eight zero-padded hex digits, so pattern
    // 255 becomes 000000ff. A telegramType of 0 is written as Request and any other value as
    // Response.
    xml->writeAttribute(QStringLiteral("Pid"), QString::number(pid, 16));
    xml->writeAttribute(QStringLiteral("CallingType"), callingType);
    xml->writeAttribute(QStringLiteral("TelegramType"),
                        telegramType == 0 ? QStringLiteral("Request") : QStringLiteral("Response"));
    xml->writeAttribute(QStringLiteral("Trace"),
                        QStringLiteral("%1").arg(comObject->tracePattern(), 8, 16, QLatin1Char('0')));
    const QString comment = comObject->getComment();
    if (!comment.isEmpty())
        xml->writeTextElement(QStringLiteral("Comment"), comment);
}

void writeClosingTag(QXmlStreamWriter* xml)
{
    // Ends the innermost open element, which after writeOpeningTag and balanced value writes is
    // the Telegram element.
    if (xml)
        xml->writeEndElement();
}

void writeTextElementWithType(QXmlStreamWriter* xml, QString name, QString value, QString type)
{
    if (!xml)
        return;
    xml->writeStartElement(name);
    xml->writeAttribute(QStringLiteral("type"), type);
    xml->writeCharacters(value);
    xml->writeEndElement();
}

// Unlike writeTextElementWithType, a null writer is asserted rather than skipped. An empty type
// writes no type attribute, and out properties are marked OutProperty="True".
void writeValue(QXmlStreamWriter* xml, QString name, QString value, QString type, bool outProperty)
{
    KEL_ASSERT_NOT_NULL(xml);
    xml->writeStartElement(name);
    if (!type.isEmpty())
        xml->writeAttribute(QStringLiteral("type"), type);
    if (outProperty)
        xml->writeAttribute(QStringLiteral("OutProperty"), QStringLiteral("True"));
    xml->writeCharacters(value);
    xml->writeEndElement();
}

} // namespace ComObjectHelper
} // namespace Communication
} // namespace KelCore

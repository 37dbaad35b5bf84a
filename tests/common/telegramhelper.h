// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef TELEGRAMHELPER_H
#define TELEGRAMHELPER_H

// Helpers for tests of com objects without a stream: telegram texts, readers
// positioned like the command registry positions them, and payload buffers.

#include "Communication/iserializable.h"
#include "Communication/ixmlserializable.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace TelegramHelper {

// The telegram as one line (no auto-formatting); empty when xmlSerialize fails.
inline QString telegram(KelCore::Communication::IXmlSerializable* object, unsigned int telegramType)
{
    QString text;
    QXmlStreamWriter writer(&text);
    if (!object->xmlSerialize(&writer, telegramType))
        return QString();
    return text;
}

// Moves the reader onto the start of the first element of that name.
inline bool moveTo(QXmlStreamReader& reader, const QString& element)
{
    while (!reader.atEnd()) {
        if (reader.readNextStartElement()) {
            if (reader.name() == element)
                return true;
        } else if (reader.hasError()) {
            return false;
        }
    }
    return false;
}

// Reads the command element of a telegram (or of any document) back into the object.
inline bool readBack(KelCore::Communication::IXmlSerializable* object, const QString& xml, const QString& element)
{
    QXmlStreamReader reader(xml);
    if (!moveTo(reader, element))
        return false;
    return object->xmlDeserialize(&reader);
}

// The request payload, written into a buffer with guard bytes behind it; a
// guard byte that changed shows up as extra bytes in the result.
inline QByteArray requestPayload(KelCore::Communication::ISerializable* object, bool* ok = nullptr)
{
    const unsigned int size = object->serializeSize();
    QByteArray buffer(int(size) + 4, char(0xEE));
    const bool result = object->serialize(reinterpret_cast<unsigned char*>(buffer.data()), size);
    if (ok)
        *ok = result;
    if (buffer.endsWith(QByteArray(4, char(0xEE))))
        buffer.chop(4);
    return buffer;
}

inline bool deserializeBytes(KelCore::Communication::ISerializable* object, QByteArray bytes)
{
    // Never hand out a null buffer for an empty payload, as a stream would not.
    bytes.reserve(1);
    return object->deserialize(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<unsigned int>(bytes.size()));
}

} // namespace TelegramHelper

#endif // TELEGRAMHELPER_H

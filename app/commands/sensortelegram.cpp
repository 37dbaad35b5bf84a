// SPDX-License-Identifier: GPL-3.0-or-later
#include "sensortelegram.h"

#include "Communication/comobjecthelper.h"
#include "Tools/xmlmapper.h"

#include <QByteArray>
#include <QXmlStreamWriter>

using KelCore::Communication::ComObjectHelper::writeValue;

namespace SensorTelegram {

void begin(KelCore::Communication::IComObject* object, QXmlStreamWriter* xml, unsigned int telegramType,
           const QString& name)
{
    // The telegram type is cut to its low eight bits for the opening tag.
    KelCore::Communication::ComObjectHelper::writeOpeningTag(object, xml, static_cast<unsigned char>(telegramType));
    xml->writeStartElement(name);
}

void end(QXmlStreamWriter* xml)
{
    // Closes the command element, then the root; each begin needs exactly one end.
    xml->writeEndElement();
    KelCore::Communication::ComObjectHelper::writeClosingTag(xml);
}

void writeHex(QXmlStreamWriter* xml, const QString& name, uint32_t value, bool outProperty)
{
    // Lower-case digits without prefix or padding: 255 is written "ff", 0 is "0"; the empty type
    // string leaves the default type.
    writeValue(xml, name, QString::number(value, 16), QString(), outProperty);
}

void writeText(QXmlStreamWriter* xml, const QString& name, const QString& value, bool outProperty)
{
    writeValue(xml, name, value, QStringLiteral("text"), outProperty);
}

void writeBytes(QXmlStreamWriter* xml, const QString& name, const uint8_t* data, int length, bool outProperty)
{
    // A negative length is taken as zero and gives an empty value; bytes {0x0A, 0xFF} become
    // "0aff".
    const QByteArray bytes(reinterpret_cast<const char*>(data), length > 0 ? length : 0);
    writeValue(xml, name, QString::fromLatin1(bytes.toHex()), QStringLiteral("bytes"), outProperty);
}

void skip(KelCore::Tools::XmlMapper& mapper, const QStringList& names, QString* sink)
{
    // Every name gets its own entry, but all of them share the one sink.
    for (const QString& name : names)
        mapper.addEntry(KelCore::Tools::XmlMappingEntry(name, sink, true));
}

} // namespace SensorTelegram

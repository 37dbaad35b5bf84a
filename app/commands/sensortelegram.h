// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef SENSORTELEGRAM_H
#define SENSORTELEGRAM_H

#include <QString>
#include <QStringList>

#include <cstdint>

class QXmlStreamReader;
class QXmlStreamWriter;

namespace KelCore {
namespace Communication {
class IComObject;
}
namespace Tools {
class XmlMapper;
}
} // namespace KelCore

// The pieces every sensor command's telegram is made of (see
// sensorcommandset.h for the properties of each command).
namespace SensorTelegram {

// The root element and the command element `name`.
void begin(KelCore::Communication::IComObject* object, QXmlStreamWriter* xml, unsigned int telegramType,
           const QString& name);
// Ends both.
void end(QXmlStreamWriter* xml);
// A number in hexadecimal (the registry's default type, no attribute).
void writeHex(QXmlStreamWriter* xml, const QString& name, uint32_t value, bool outProperty);
// Text, type "text".
void writeText(QXmlStreamWriter* xml, const QString& name, const QString& value, bool outProperty);
// Two lower-case hexadecimal digits per byte, type "bytes".
void writeBytes(QXmlStreamWriter* xml, const QString& name, const uint8_t* data, int length, bool outProperty);

// Lets a mapper step over properties whose values are not taken over (what a
// response returned): their text goes to `sink`. A mapper stops at a child
// it has no entry for, so every property written needs one.
void skip(KelCore::Tools::XmlMapper& mapper, const QStringList& names, QString* sink);

} // namespace SensorTelegram

#endif // SENSORTELEGRAM_H

// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef COMOBJECTHELPER_H
#define COMOBJECTHELPER_H

#include <QString>

class QXmlStreamWriter;

namespace KelCore {
namespace Communication {

class IComObject;

// Byte and telegram helpers shared by all commands.
namespace ComObjectHelper {

// Writes the low `byteCount` (1..4) bytes of `value`; big-endian unless
// `littleEndian`. False, writing nothing, for any other count.
bool serialize(unsigned char* buffer, unsigned int byteCount, unsigned int value, bool littleEndian);
// The inverse; `value` is left unchanged on false.
bool deserialize(unsigned char* buffer, unsigned int byteCount, unsigned int& value, bool littleEndian);

void writeOpeningTag(IComObject* comObject, QXmlStreamWriter* xml, unsigned char telegramType);
void writeClosingTag(QXmlStreamWriter* xml);
void writeTextElementWithType(QXmlStreamWriter* xml, QString name, QString value, QString type);
void writeValue(QXmlStreamWriter* xml, QString name, QString value, QString type, bool outProperty);

} // namespace ComObjectHelper

} // namespace Communication
} // namespace KelCore

#endif // COMOBJECTHELPER_H

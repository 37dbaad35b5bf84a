// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef I2CREGISTERXML_H
#define I2CREGISTERXML_H

#include "Communication/iregistercomobject.h"

#include <QString>

class QXmlStreamWriter;

namespace KelCore {
namespace Tools {
class XmlMapper;
}
namespace Communication {
namespace I2c {

// The telegram properties that all I2C register commands share.
namespace I2cRegisterXml {

struct Fields
{
    unsigned char slaveAddress = 0;
    unsigned char addressWidth = 0;
    unsigned int address = 0;
    unsigned char valueWidth = 0;
    unsigned char addressEndianess = 0;
    unsigned char valueEndianess = 0;
};

// "SlaveAddress", "AddressSize", "Address", "DataSize".
void writeHead(QXmlStreamWriter* xml, const Fields& fields);
// "AddressEndianess", "DataEndianess".
void writeEndianess(QXmlStreamWriter* xml, const Fields& fields);
// Registers the shared properties, all required, base 16.
void addEntries(Tools::XmlMapper& mapper, Fields& fields);

// The shared properties of a register command, and back.
Fields fieldsOf(IRegisterComObject* object, unsigned char slaveAddress);
void applyTo(const Fields& fields, IRegisterComObject* object);

QString hex(unsigned int value);
IRegisterComObject::Endianess toEndianess(unsigned char value);

} // namespace I2cRegisterXml

} // namespace I2c
} // namespace Communication
} // namespace KelCore

#endif // I2CREGISTERXML_H

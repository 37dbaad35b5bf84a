// SPDX-License-Identifier: GPL-3.0-or-later
#include "i2cregisterxml.h"

#include "Tools/xmlmapper.h"
#include "kelassert.h"

#include <QXmlStreamWriter>

namespace KelCore {
namespace Communication {
namespace I2c {
namespace I2cRegisterXml {

// Lowercase hexadecimal without a prefix; e.g. 255 gives "ff". addEntries reads the same form back
// as base 16.
QString hex(unsigned int value)
{
    return QString::number(value, 16);
}

// A plain cast with no range check, so any byte value passes through unchanged.
IRegisterComObject::Endianess toEndianess(unsigned char value)
{
    return static_cast<IRegisterComObject::Endianess>(value);
}

// Takes a snapshot of the properties shared by the register commands. The slave address is passed
// in because the interface does not hold it.
Fields fieldsOf(IRegisterComObject* object, unsigned char slaveAddress)
{
    KEL_ASSERT_NOT_NULL(object);
    Fields fields;
    fields.slaveAddress = slaveAddress;
    fields.addressWidth = object->addressWidth();
    fields.address = object->registerAddress();
    fields.valueWidth = object->valueWidth();
    fields.addressEndianess = static_cast<unsigned char>(object->addressEndianess());
    fields.valueEndianess = static_cast<unsigned char>(object->valueEndianess());
    return fields;
}

// Sets the widths, the address and the byte orders only. The slave address and the value are left
// to the caller.
void applyTo(const Fields& fields, IRegisterComObject* object)
{
    KEL_ASSERT_NOT_NULL(object);
    object->setAddressWidth(fields.addressWidth);
    object->setRegisterAddress(fields.address);
    object->setValueWidth(fields.valueWidth);
    object->setAddressEndianess(toEndianess(fields.addressEndianess));
    object->setValueEndianess(toEndianess(fields.valueEndianess));
}

// Written before command-specific elements such as Data and Mask, with writeEndianess after them;
// this gives the element order of each register telegram.
void writeHead(QXmlStreamWriter* xml, const Fields& fields)
{
    KEL_ASSERT_NOT_NULL(xml);
    xml->writeTextElement(QStringLiteral("SlaveAddress"), hex(fields.slaveAddress));
    xml->writeTextElement(QStringLiteral("AddressSize"), hex(fields.addressWidth));
    xml->writeTextElement(QStringLiteral("Address"), hex(fields.address));
    xml->writeTextElement(QStringLiteral("DataSize"), hex(fields.valueWidth));
}

void writeEndianess(QXmlStreamWriter* xml, const Fields& fields)
{
    KEL_ASSERT_NOT_NULL(xml);
    xml->writeTextElement(QStringLiteral("AddressEndianess"), hex(fields.addressEndianess));
    xml->writeTextElement(QStringLiteral("DataEndianess"), hex(fields.valueEndianess));
}

// The entries hold pointers into fields, so fields must outlive the mapper's parse, and tryParse
// writes the parsed values straight into it.
void addEntries(Tools::XmlMapper& mapper, Fields& fields)
{
    mapper.addEntry(Tools::XmlMappingEntry(QStringLiteral("SlaveAddress"), &fields.slaveAddress, 16, false));
    mapper.addEntry(Tools::XmlMappingEntry(QStringLiteral("AddressSize"), &fields.addressWidth, 16, false));
    mapper.addEntry(Tools::XmlMappingEntry(QStringLiteral("Address"), &fields.address, 16, false));
    mapper.addEntry(Tools::XmlMappingEntry(QStringLiteral("DataSize"), &fields.valueWidth, 16, false));
    mapper.addEntry(Tools::XmlMappingEntry(QStringLiteral("AddressEndianess"), &fields.addressEndianess, 16, false));
    mapper.addEntry(Tools::XmlMappingEntry(QStringLiteral("DataEndianess"), &fields.valueEndianess, 16, false));
}

} // namespace I2cRegisterXml
} // namespace I2c
} // namespace Communication
} // namespace KelCore

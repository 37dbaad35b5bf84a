// SPDX-License-Identifier: GPL-3.0-or-later
#include "i2cwriteregistercomobject.h"

#include "i2cregisterxml.h"
#include "i2cstatus.h"

#include "Communication/comobjecthelper.h"
#include "Tools/xmlmapper.h"
#include "kelerrorsupport.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace KelCore {
namespace Communication {
namespace I2c {

// All-zero defaults: both widths 0 give a request size of 1, and serialize refuses to encode until
// the widths are set, e.g. through xmlDeserialize.
I2cWriteRegisterComObject::I2cWriteRegisterComObject()
    : I2cWriteRegisterComObject(0, 0, 0, 0, 0, 0, BigEndian, BigEndian)
{
}

// The request is the shifted slave byte, the address bytes and the value bytes; e.g. a 1-byte
// address and a 2-byte value give 1 + 1 + 2 = 4 bytes. No response payload is expected.
I2cWriteRegisterComObject::I2cWriteRegisterComObject(unsigned char slaveAddress, unsigned int registerAddress,
                                                     unsigned int registerValue, unsigned int tracePattern,
                                                     unsigned char addressWidth, unsigned char valueWidth,
                                                     Endianess addressEndianess, Endianess valueEndianess)
    : RegisterComObject(Protocol, addressWidth + valueWidth + 1u, 0, FireAndForget, tracePattern, addressWidth,
                        valueWidth, registerAddress, registerValue, addressEndianess, valueEndianess),
      itsSlaveAddress(slaveAddress)
{
    I2cStatus::defineErrors(errorCache(), false);
}

I2cWriteRegisterComObject::~I2cWriteRegisterComObject() = default;

IComObject* I2cWriteRegisterComObject::clone()
{
    return new I2cWriteRegisterComObject(*this);
}

unsigned char I2cWriteRegisterComObject::i2cSlaveAddress() const
{
    return itsSlaveAddress;
}

// Recomputed because applyTo can change the widths after construction.
unsigned int I2cWriteRegisterComObject::serializeSize()
{
    return addressWidth() + valueWidth() + 1u;
}

unsigned int I2cWriteRegisterComObject::deserializeSize()
{
    return 0;
}

// E.g. slave 0x50, address 0x10 (1 byte) and value 0xABCD (2 bytes, little-endian) give A0 10 CD
// AB.
bool I2cWriteRegisterComObject::serialize(unsigned char* buffer, unsigned int capacity)
{
    KEL_ASSERT_NOT_NULL(buffer);
    if (capacity < serializeSize())
        return false;
    const unsigned char width = addressWidth();
    const unsigned char valueBytes = valueWidth();
    // Both widths are checked before anything is written.
    if (width == 0 || width > 4 || valueBytes == 0 || valueBytes > 4)
        return false;
    // Shifting the 7-bit address left leaves the read/write bit at 0, which marks an I2C write.
    buffer[0] = static_cast<unsigned char>(itsSlaveAddress << 1);
    ComObjectHelper::serialize(buffer + 1, width, registerAddress(), addressEndianess() == LittleEndian);
    ComObjectHelper::serialize(buffer + 1 + width, valueBytes, registerValue(), valueEndianess() == LittleEndian);
    return true;
}

bool I2cWriteRegisterComObject::deserialize(unsigned char*, unsigned int)
{
    KEL_ASSERT(false, "WriteRegister has no result. Deserialize not supported.");
    return false;
}

// Only IoError and Timeout are mapped. WrongParameter and any other status return false without
// recording an error.
bool I2cWriteRegisterComObject::onStatusSet(char status)
{
    const int code = I2cStatus::errorCode(status, false);
    if (code == 0)
        return false;
    errorCache()->setError(KEL_PREDEFINED_ERROR(errorCache(), code));
    return true;
}

// Writes the shared head, then Data, then the byte orders, using the same element names that
// xmlDeserialize reads.
bool I2cWriteRegisterComObject::xmlSerialize(QXmlStreamWriter* xml, unsigned int telegramType)
{
    if (!xml)
        return false;
    const I2cRegisterXml::Fields fields = I2cRegisterXml::fieldsOf(this, itsSlaveAddress);
    ComObjectHelper::writeOpeningTag(this, xml, static_cast<unsigned char>(telegramType));
    xml->writeStartElement(QStringLiteral("I2cWriteRegister"));
    I2cRegisterXml::writeHead(xml, fields);
    xml->writeTextElement(QStringLiteral("Data"), I2cRegisterXml::hex(registerValue()));
    I2cRegisterXml::writeEndianess(xml, fields);
    xml->writeEndElement();
    ComObjectHelper::writeClosingTag(xml);
    return true;
}

// Data is required here, unlike in the read command. The slave address is stored here because
// applyTo only sets the register properties.
bool I2cWriteRegisterComObject::xmlDeserialize(QXmlStreamReader* xml)
{
    KEL_ASSERT_NOT_NULL(xml);
    I2cRegisterXml::Fields fields;
    unsigned int value = 0;
    Tools::XmlMapper mapper;
    I2cRegisterXml::addEntries(mapper, fields);
    mapper.addEntry(Tools::XmlMappingEntry(QStringLiteral("Data"), &value, 16, false));
    // Nothing changes unless the whole telegram is acceptable.
    if (!mapper.tryParse(xml))
        return false;
    itsSlaveAddress = fields.slaveAddress;
    I2cRegisterXml::applyTo(fields, this);
    setRegisterValue(value);
    return true;
}

} // namespace I2c
} // namespace Communication
} // namespace KelCore

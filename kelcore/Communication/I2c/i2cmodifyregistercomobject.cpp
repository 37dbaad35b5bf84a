// SPDX-License-Identifier: GPL-3.0-or-later
#include "i2cmodifyregistercomobject.h"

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

// All-zero defaults: both widths 0 give a request size of 3, and serialize refuses to encode until
// the widths are set, e.g. through xmlDeserialize.
I2cModifyRegisterComObject::I2cModifyRegisterComObject()
    : I2cModifyRegisterComObject(0, 0, 0, 0, 0, 0, 0, BigEndian, BigEndian)
{
}

// The request holds both widths, the slave address, the register address, the value and the mask.
// E.g. a 2-byte address and a 1-byte value give 2 + 2*1 + 3 = 7 bytes. No response payload is
// expected.
I2cModifyRegisterComObject::I2cModifyRegisterComObject(unsigned char slaveAddress, unsigned int registerAddress,
                                                       unsigned int value, unsigned int mask, unsigned int tracePattern,
                                                       unsigned char addressWidth, unsigned char valueWidth,
                                                       Endianess addressEndianess, Endianess valueEndianess)
    : ModifyRegisterComObject(Protocol, addressWidth + 2u * valueWidth + 3u, 0, FireAndForget, tracePattern,
                              addressWidth, valueWidth, registerAddress, value, mask, addressEndianess, valueEndianess),
      itsSlaveAddress(slaveAddress)
{
    I2cStatus::defineErrors(errorCache(), false);
}

I2cModifyRegisterComObject::~I2cModifyRegisterComObject() = default;

IComObject* I2cModifyRegisterComObject::clone()
{
    return new I2cModifyRegisterComObject(*this);
}

unsigned char I2cModifyRegisterComObject::i2cSlaveAddress() const
{
    return itsSlaveAddress;
}

// Recomputed instead of taken from construction, because xmlDeserialize can change the widths
// afterwards through applyTo.
unsigned int I2cModifyRegisterComObject::serializeSize()
{
    return addressWidth() + 2u * valueWidth() + 3u;
}

// Zero, matching the FireAndForget mode given to the base.
unsigned int I2cModifyRegisterComObject::deserializeSize()
{
    return 0;
}

// E.g. slave 0x50, address 0x1234 (2 bytes, big-endian), value 0x0F and mask 0xF0 (1 byte) give 02
// 01 50 12 34 0F F0.
bool I2cModifyRegisterComObject::serialize(unsigned char* buffer, unsigned int capacity)
{
    KEL_ASSERT_NOT_NULL(buffer);
    if (capacity < serializeSize())
        return false;
    const unsigned char width = addressWidth();
    const unsigned char valueBytes = valueWidth();
    // Both widths are checked before anything is written.
    if (width == 0 || width > 4 || valueBytes == 0 || valueBytes > 4)
        return false;
    // Value and mask share the value byte order.
    const bool littleEndianValue = valueEndianess() == LittleEndian;
    // The first three bytes carry both widths and the 7-bit slave address unshifted, unlike the
    // read and write commands, which send it shifted left by one.
    buffer[0] = width;
    buffer[1] = valueBytes;
    // The EVM builds the bus addresses itself here.
    buffer[2] = itsSlaveAddress;
    ComObjectHelper::serialize(buffer + 3, width, registerAddress(), addressEndianess() == LittleEndian);
    ComObjectHelper::serialize(buffer + 3 + width, valueBytes, registerValue(), littleEndianValue);
    ComObjectHelper::serialize(buffer + 3 + width + valueBytes, valueBytes, mask(), littleEndianValue);
    return true;
}

bool I2cModifyRegisterComObject::deserialize(unsigned char*, unsigned int)
{
    KEL_ASSERT(false, "I2cModifyRegisterComObject has no result. Deserialize not supported.");
    return false;
}

// Only IoError and Timeout are mapped. WrongParameter and any other status return false without
// recording an error.
bool I2cModifyRegisterComObject::onStatusSet(char status)
{
    const int code = I2cStatus::errorCode(status, false);
    if (code == 0)
        return false;
    errorCache()->setError(KEL_PREDEFINED_ERROR(errorCache(), code));
    return true;
}

// Data and Mask are always written, between the shared head and the byte-order elements.
bool I2cModifyRegisterComObject::xmlSerialize(QXmlStreamWriter* xml, unsigned int telegramType)
{
    if (!xml)
        return false;
    const I2cRegisterXml::Fields fields = I2cRegisterXml::fieldsOf(this, itsSlaveAddress);
    ComObjectHelper::writeOpeningTag(this, xml, static_cast<unsigned char>(telegramType));
    xml->writeStartElement(QStringLiteral("I2cModifyRegister"));
    I2cRegisterXml::writeHead(xml, fields);
    xml->writeTextElement(QStringLiteral("Data"), I2cRegisterXml::hex(registerValue()));
    xml->writeTextElement(QStringLiteral("Mask"), I2cRegisterXml::hex(mask()));
    I2cRegisterXml::writeEndianess(xml, fields);
    xml->writeEndElement();
    ComObjectHelper::writeClosingTag(xml);
    return true;
}

// Data and Mask are required like the shared fields. The slave address is stored here because
// applyTo only sets the register properties.
bool I2cModifyRegisterComObject::xmlDeserialize(QXmlStreamReader* xml)
{
    KEL_ASSERT_NOT_NULL(xml);
    I2cRegisterXml::Fields fields;
    unsigned int value = 0;
    unsigned int maskValue = 0;
    Tools::XmlMapper mapper;
    I2cRegisterXml::addEntries(mapper, fields);
    mapper.addEntry(Tools::XmlMappingEntry(QStringLiteral("Data"), &value, 16, false));
    mapper.addEntry(Tools::XmlMappingEntry(QStringLiteral("Mask"), &maskValue, 16, false));
    // Nothing changes unless the whole telegram is acceptable.
    if (!mapper.tryParse(xml))
        return false;
    itsSlaveAddress = fields.slaveAddress;
    I2cRegisterXml::applyTo(fields, this);
    setRegisterValue(value);
    setMask(maskValue);
    return true;
}

} // namespace I2c
} // namespace Communication
} // namespace KelCore

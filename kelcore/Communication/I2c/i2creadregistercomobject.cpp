// SPDX-License-Identifier: GPL-3.0-or-later
#include "i2creadregistercomobject.h"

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

// The request is the address bytes framed by two slave bytes (address width + 2), and the response
// is value-width bytes. The register value starts at 0 until a response is decoded.
I2cReadRegisterComObject::I2cReadRegisterComObject(unsigned char slaveAddress, unsigned int registerAddress,
                                                   unsigned int tracePattern, unsigned char addressWidth,
                                                   unsigned char valueWidth, Endianess addressEndianess,
                                                   Endianess valueEndianess)
    : RegisterComObject(Protocol, addressWidth + 2u, valueWidth, RequestAndResponse, tracePattern, addressWidth,
                        valueWidth, registerAddress, 0, addressEndianess, valueEndianess),
      itsSlaveAddress(slaveAddress)
{
    I2cStatus::defineErrors(errorCache(), false);
}

I2cReadRegisterComObject::~I2cReadRegisterComObject() = default;

IComObject* I2cReadRegisterComObject::clone()
{
    return new I2cReadRegisterComObject(*this);
}

unsigned char I2cReadRegisterComObject::i2cSlaveAddress() const
{
    return itsSlaveAddress;
}

// Recomputed from the current widths, since xmlDeserialize can change them after construction.
unsigned int I2cReadRegisterComObject::serializeSize()
{
    return addressWidth() + 2u;
}

unsigned int I2cReadRegisterComObject::deserializeSize()
{
    return valueWidth();
}

// The capacity check, the value-width check and the helper are the only ways to fail. The slave
// bytes are written last, once the address has been accepted.
bool I2cReadRegisterComObject::serialize(unsigned char* buffer, unsigned int capacity)
{
    KEL_ASSERT_NOT_NULL(buffer);
    if (capacity < serializeSize())
        return false;
    const unsigned char width = addressWidth();
    // An answer of that width could not be decoded: do not ask for it.
    if (valueWidth() == 0 || valueWidth() > 4)
        return false;
    // The helper rejects unusable widths before anything is written.
    if (!ComObjectHelper::serialize(buffer + 1, width, registerAddress(), addressEndianess() == LittleEndian))
        return false;
    // Standard I2C address bytes: the 7-bit address is shifted left, with the read/write bit 0 for
    // the address phase and 1 for the read phase. E.g. slave 0x50 with the 1-byte address 0x10
    // gives A0 10 A1.
    buffer[0] = static_cast<unsigned char>(itsSlaveAddress << 1);
    buffer[width + 1] = static_cast<unsigned char>((itsSlaveAddress << 1) | 1);
    return true;
}

// The payload must be exactly value-width bytes; e.g. width 2 and the big-endian bytes 12 34 give
// 0x1234. On any error the register value keeps its previous content and false is returned.
bool I2cReadRegisterComObject::deserialize(unsigned char* buffer, unsigned int length)
{
    KEL_ASSERT_NOT_NULL(buffer);
    KelErrorGuard guard(errorCache());
    unsigned int value = 0;
    if (length != valueWidth()) {
        guard.setError(KEL_PREDEFINED_ERROR(errorCache(), GeneralError,
                                            QStringLiteral("The rx len does not match the expected len")));
    } else if (!ComObjectHelper::deserialize(buffer, length, value, valueEndianess() == LittleEndian)) {
        guard.setError(
            KEL_PREDEFINED_ERROR(errorCache(), GeneralError, QStringLiteral("Could not deserialize the value")));
    } else {
        setRegisterValue(value);
    }
    return guard.ok();
}

// WrongParameter is not mapped for this command, so only IoError and Timeout record an error.
bool I2cReadRegisterComObject::onStatusSet(char status)
{
    const int code = I2cStatus::errorCode(status, false);
    if (code == 0)
        return false;
    errorCache()->setError(KEL_PREDEFINED_ERROR(errorCache(), code));
    return true;
}

bool I2cReadRegisterComObject::xmlSerialize(QXmlStreamWriter* xml, unsigned int telegramType)
{
    if (!xml)
        return false;
    const I2cRegisterXml::Fields fields = I2cRegisterXml::fieldsOf(this, itsSlaveAddress);
    ComObjectHelper::writeOpeningTag(this, xml, static_cast<unsigned char>(telegramType));
    xml->writeStartElement(QStringLiteral("I2cReadRegister"));
    I2cRegisterXml::writeHead(xml, fields);
    // A telegram of type 0 carries no Data element; any other type writes the current register
    // value.
    if (telegramType != 0)
        ComObjectHelper::writeValue(xml, QStringLiteral("Data"), I2cRegisterXml::hex(registerValue()), QString(), true);
    I2cRegisterXml::writeEndianess(xml, fields);
    xml->writeEndElement();
    ComObjectHelper::writeClosingTag(xml);
    return true;
}

// Data is the only optional element. A telegram without it updates address, widths and byte orders
// but keeps the current register value.
bool I2cReadRegisterComObject::xmlDeserialize(QXmlStreamReader* xml)
{
    KEL_ASSERT_NOT_NULL(xml);
    I2cRegisterXml::Fields fields;
    unsigned int value = 0;
    Tools::XmlMapper mapper;
    I2cRegisterXml::addEntries(mapper, fields);
    mapper.addEntry(Tools::XmlMappingEntry(QStringLiteral("Data"), &value, 16, true));
    // Nothing changes unless the whole telegram is acceptable.
    if (!mapper.tryParse(xml))
        return false;
    itsSlaveAddress = fields.slaveAddress;
    I2cRegisterXml::applyTo(fields, this);
    if (mapper.findEntry(QStringLiteral("Data"))->isParsed())
        setRegisterValue(value);
    return true;
}

} // namespace I2c
} // namespace Communication
} // namespace KelCore

// SPDX-License-Identifier: GPL-3.0-or-later
#include "firmwarenumbercomobject.h"

#include "Communication/comobjecthelper.h"
#include "Tools/xmlmapper.h"
#include "kelerrorsupport.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace KelCore {
namespace Communication {
namespace Control {

// The request carries no bytes, and the answer must be exactly ResponseSize (3) bytes.
FirmwareNumberComObject::FirmwareNumberComObject(unsigned int tracePattern)
    : SerializableComObject(Protocol, 0, ResponseSize, RequestAndResponse, tracePattern),
      itsFirmwareNumber(0)
{
}

FirmwareNumberComObject::~FirmwareNumberComObject() = default;

IComObject* FirmwareNumberComObject::clone()
{
    // Copies the whole object, including the last firmware number read.
    return new FirmwareNumberComObject(*this);
}

unsigned int FirmwareNumberComObject::get() const
{
    return itsFirmwareNumber;
}

unsigned char FirmwareNumberComObject::firmwareMajor() const
{
    // Bits 16 to 23: for 0x010203 the major is 1, the minor 2 and the marker 3.
    return static_cast<unsigned char>(itsFirmwareNumber >> 16);
}

unsigned char FirmwareNumberComObject::firmwareMinor() const
{
    return static_cast<unsigned char>(itsFirmwareNumber >> 8);
}

unsigned char FirmwareNumberComObject::firmwareMarker() const
{
    return static_cast<unsigned char>(itsFirmwareNumber);
}

// The request has no payload, so nothing is written into `buffer`.
bool FirmwareNumberComObject::serialize(unsigned char* buffer, unsigned int)
{
    KEL_ASSERT_NOT_NULL(buffer);
    return true;
}

bool FirmwareNumberComObject::deserialize(unsigned char* buffer, unsigned int length)
{
    KEL_ASSERT_NOT_NULL(buffer);
    KelErrorGuard guard(errorCache());
    // A wrong length resets the number to 0, so get() never keeps a value from an earlier answer;
    // the error is recorded through the guard.
    if (length != ResponseSize) {
        itsFirmwareNumber = 0;
        guard.setError(KEL_PREDEFINED_ERROR(errorCache(), GeneralError,
                                            QStringLiteral("The rx len does not match the expected len")));
        return guard.ok();
    }
    // Big-endian: the bytes 01 02 03 give 0x010203 = 66051.
    itsFirmwareNumber =
        (static_cast<unsigned int>(buffer[0]) << 16) | (static_cast<unsigned int>(buffer[1]) << 8) | buffer[2];
    return guard.ok();
}

bool FirmwareNumberComObject::xmlSerialize(QXmlStreamWriter* xml, unsigned int telegramType)
{
    if (!xml)
        return false;
    ComObjectHelper::writeOpeningTag(this, xml, static_cast<unsigned char>(telegramType));
    xml->writeStartElement(QStringLiteral("FirmwareNumber"));
    // Telegram type 0 writes an empty FirmwareNumber element; other types add the three parts in
    // hex without padding, e.g. 10 as "a".
    if (telegramType != 0) {
        ComObjectHelper::writeValue(xml, QStringLiteral("Major"), QString::number(firmwareMajor(), 16), QString(),
                                    true);
        ComObjectHelper::writeValue(xml, QStringLiteral("Minor"), QString::number(firmwareMinor(), 16), QString(),
                                    true);
        ComObjectHelper::writeValue(xml, QStringLiteral("Marker"), QString::number(firmwareMarker(), 16), QString(),
                                    true);
    }
    xml->writeEndElement();
    ComObjectHelper::writeClosingTag(xml);
    return true;
}

bool FirmwareNumberComObject::xmlDeserialize(QXmlStreamReader* xml)
{
    KEL_ASSERT_NOT_NULL(xml);
    unsigned char majorValue = 0;
    unsigned char minorValue = 0;
    unsigned char markerValue = 0;
    Tools::XmlMapper mapper;
    mapper.addEntry(Tools::XmlMappingEntry(QStringLiteral("Major"), &majorValue, 16, true));
    mapper.addEntry(Tools::XmlMappingEntry(QStringLiteral("Minor"), &minorValue, 16, true));
    mapper.addEntry(Tools::XmlMappingEntry(QStringLiteral("Marker"), &markerValue, 16, true));
    // When parsing fails, the stored number keeps its previous value.
    if (!mapper.tryParse(xml))
        return false;
    // Rebuilds the number as deserialize() does, so "Major" 1, "Minor" 2 and "Marker" 3 give
    // 66051.
    itsFirmwareNumber =
        (static_cast<unsigned int>(majorValue) << 16) | (static_cast<unsigned int>(minorValue) << 8) | markerValue;
    return true;
}

} // namespace Control
} // namespace Communication
} // namespace KelCore

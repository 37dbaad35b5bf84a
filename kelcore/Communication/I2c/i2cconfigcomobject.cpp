// SPDX-License-Identifier: GPL-3.0-or-later
#include "i2cconfigcomobject.h"

#include "i2cstatus.h"

#include "Communication/comobjecthelper.h"
#include "Tools/xmlmapper.h"
#include "kelerrorsupport.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace KelCore {
namespace Communication {
namespace I2c {

// Sends an 8-byte request and expects a response with no payload. The config command is the only
// one here that defines the WrongParameter text, so a status of that kind can be recorded under
// its own code.
I2cConfigComObject::I2cConfigComObject(unsigned char module, unsigned char clockMode, unsigned int customClockSpeed,
                                       unsigned char options, unsigned int tracePattern)
    : SerializableComObject(Protocol, RequestSize, 0, RequestAndResponse, tracePattern),
      itsModule(module),
      itsClockMode(clockMode),
      itsCustomClockSpeed(customClockSpeed),
      itsOptions(options)
{
    I2cStatus::defineErrors(errorCache(), true);
}

I2cConfigComObject::~I2cConfigComObject() = default;

// Returns a new object made by the defaulted copy constructor, so bus, clock mode, custom speed
// and options are all carried over.
IComObject* I2cConfigComObject::clone()
{
    return new I2cConfigComObject(*this);
}

unsigned char I2cConfigComObject::module() const
{
    return itsModule;
}

unsigned char I2cConfigComObject::clockMode() const
{
    return itsClockMode;
}

unsigned int I2cConfigComObject::customClockSpeed() const
{
    return itsCustomClockSpeed;
}

unsigned char I2cConfigComObject::options() const
{
    return itsOptions;
}

void I2cConfigComObject::setOptions(unsigned char options)
{
    itsOptions = options;
}

// Besides storing bus and speed, forces the clock mode to CustomClockMode (255), since the speed
// only applies in that mode; e.g. set(2, 250000) leaves clockMode() at 255.
void I2cConfigComObject::set(unsigned char module, unsigned int customClockSpeed)
{
    itsModule = module;
    itsCustomClockSpeed = customClockSpeed;
    itsClockMode = CustomClockMode;
}

// Only the fixed codes 1 to 4 and 255 have a name; e.g. 0 or 5 yield "unknown".
QString I2cConfigComObject::clockModeToFrequency(unsigned char clockMode)
{
    switch (clockMode) {
    case 1:
        return QStringLiteral("100KHz");
    case 2:
        return QStringLiteral("400KHz");
    case 3:
        return QStringLiteral("1MHz");
    case 4:
        return QStringLiteral("3.4MHz");
    case CustomClockMode:
        return QStringLiteral("custom speed");
    default:
        return QStringLiteral("unknown");
    }
}

// Writes the full request only when capacity allows it; otherwise returns false and leaves the
// buffer untouched.
bool I2cConfigComObject::serialize(unsigned char* buffer, unsigned int capacity)
{
    KEL_ASSERT_NOT_NULL(buffer);
    if (capacity < serializeSize())
        return false;
    buffer[0] = itsModule;
    // Byte 1 is always the constant 0x01, whatever the settings.
    buffer[1] = 0x01;
    buffer[2] = itsClockMode;
    // Bytes 3 to 6 hold the speed big-endian, since the flag is false; e.g. 100000 = 0x000186A0
    // gives 00 01 86 A0.
    ComObjectHelper::serialize(buffer + 3, 4, itsCustomClockSpeed, false);
    buffer[7] = itsOptions;
    return true;
}

// The response must be empty. A zero length succeeds, while any payload records a GeneralError and
// makes the call return false.
bool I2cConfigComObject::deserialize(unsigned char*, unsigned int length)
{
    KelErrorGuard guard(errorCache());
    if (length != 0)
        guard.setError(KEL_PREDEFINED_ERROR(errorCache(), GeneralError, QStringLiteral("Should not receive any data")));
    return guard.ok();
}

// Returns true only for IoError, Timeout or WrongParameter, after recording the predefined error
// for it. Any other status gives false and records nothing here.
bool I2cConfigComObject::onStatusSet(char status)
{
    const int code = I2cStatus::errorCode(status, true);
    if (code == 0)
        return false;
    errorCache()->setError(KEL_PREDEFINED_ERROR(errorCache(), code));
    return true;
}

// Each value is written in hexadecimal without a prefix; e.g. a speed of 400000 becomes "61a80"
// and bus 10 becomes "a".
bool I2cConfigComObject::xmlSerialize(QXmlStreamWriter* xml, unsigned int telegramType)
{
    if (!xml)
        return false;
    ComObjectHelper::writeOpeningTag(this, xml, static_cast<unsigned char>(telegramType));
    xml->writeStartElement(QStringLiteral("I2cConfig"));
    xml->writeTextElement(QStringLiteral("BusID"), QString::number(itsModule, 16));
    xml->writeTextElement(QStringLiteral("ClockMode"), QString::number(itsClockMode, 16));
    xml->writeTextElement(QStringLiteral("CustomClockSpeed"), QString::number(itsCustomClockSpeed, 16));
    xml->writeTextElement(QStringLiteral("Options"), QString::number(itsOptions, 16));
    xml->writeEndElement();
    ComObjectHelper::writeClosingTag(xml);
    return true;
}

bool I2cConfigComObject::xmlDeserialize(QXmlStreamReader* xml)
{
    KEL_ASSERT_NOT_NULL(xml);
    // Read into copies so that a rejected telegram leaves the object as it was.
    unsigned char module = itsModule;
    unsigned char clockMode = itsClockMode;
    unsigned int customClockSpeed = itsCustomClockSpeed;
    unsigned char options = itsOptions;
    // All four elements are required and read as base 16, the same form xmlSerialize writes, so a
    // written telegram reads back to the same settings.
    Tools::XmlMapper mapper;
    mapper.addEntry(Tools::XmlMappingEntry(QStringLiteral("BusID"), &module, 16, false));
    mapper.addEntry(Tools::XmlMappingEntry(QStringLiteral("ClockMode"), &clockMode, 16, false));
    mapper.addEntry(Tools::XmlMappingEntry(QStringLiteral("CustomClockSpeed"), &customClockSpeed, 16, false));
    mapper.addEntry(Tools::XmlMappingEntry(QStringLiteral("Options"), &options, 16, false));
    if (!mapper.tryParse(xml))
        return false;
    itsModule = module;
    itsClockMode = clockMode;
    itsCustomClockSpeed = customClockSpeed;
    itsOptions = options;
    return true;
}

} // namespace I2c
} // namespace Communication
} // namespace KelCore

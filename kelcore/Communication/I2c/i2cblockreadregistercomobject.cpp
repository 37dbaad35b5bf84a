// SPDX-License-Identifier: GPL-3.0-or-later
#include "i2cblockreadregistercomobject.h"

#include "i2cregisterxml.h"
#include "i2cstatus.h"

#include "Communication/comobjecthelper.h"
#include "Tools/xmlmapper.h"
#include "kelerrorsupport.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <limits>

namespace KelCore {
namespace Communication {
namespace I2c {

namespace {

// Clamps a 64-bit byte count to the unsigned int range: 4 x 0x40000000 = 2^32 becomes 0xFFFFFFFF
// instead of wrapping to 0.
unsigned int saturated(quint64 size)
{
    return size > std::numeric_limits<unsigned int>::max() ? std::numeric_limits<unsigned int>::max()
                                                           : static_cast<unsigned int>(size);
}

} // namespace

// The request is one write-address byte, the register address bytes and one read-address byte; the
// expected answer is valueWidth x valueCount bytes.
I2cBlockReadRegisterComObject::I2cBlockReadRegisterComObject(unsigned char slaveAddress, unsigned int startAddress,
                                                             unsigned char addressWidth, unsigned char valueWidth,
                                                             unsigned int valueCount, const unsigned char* data,
                                                             unsigned int tracePattern, Endianess addressEndianess,
                                                             Endianess valueEndianess)
    : SerializableComObject(Protocol, addressWidth + 2u, saturated(quint64(valueWidth) * valueCount),
                            RequestAndResponse, tracePattern),
      itsSlaveAddress(slaveAddress),
      itsAddressWidth(addressWidth),
      itsValueWidth(valueWidth),
      itsValueCount(valueCount),
      itsStartAddress(startAddress),
      itsAddressEndianess(addressEndianess),
      itsValueEndianess(valueEndianess)
{
    // Registers the I2C status errors in this object's error cache so that onStatusSet() can
    // report them by code.
    I2cStatus::defineErrors(errorCache(), false);
    if (data)
        copyData(data);
}

I2cBlockReadRegisterComObject::~I2cBlockReadRegisterComObject() = default;

IComObject* I2cBlockReadRegisterComObject::clone()
{
    return new I2cBlockReadRegisterComObject(*this);
}

unsigned char I2cBlockReadRegisterComObject::i2cSlaveAddress() const
{
    return itsSlaveAddress;
}

quint64 I2cBlockReadRegisterComObject::blockSize() const
{
    // Computed in 64 bits: 255 x 0xFFFFFFFF does not fit in 32 bits.
    return quint64(itsValueWidth) * itsValueCount;
}

void I2cBlockReadRegisterComObject::copyData(const unsigned char* buffer)
{
    KEL_ASSERT_NOT_NULL(buffer);
    const quint64 size = blockSize();
    // QByteArray sizes are int, so a larger block cannot be held.
    KEL_ASSERT(size <= quint64(std::numeric_limits<int>::max()), "The block does not fit into memory.");
    itsData = QByteArray(reinterpret_cast<const char*>(buffer), static_cast<int>(size));
}

const unsigned char* I2cBlockReadRegisterComObject::data() const
{
    // Returns null while no block is held: after construction without data, after
    // setBlockParameters() or after a failed read.
    return itsData.isEmpty() ? nullptr : reinterpret_cast<const unsigned char*>(itsData.constData());
}

unsigned int I2cBlockReadRegisterComObject::dataSize() const
{
    return static_cast<unsigned int>(itsData.size());
}

// `buffer` must hold count x width bytes; the new shape is set first, so the copy length follows
// it.
void I2cBlockReadRegisterComObject::setData(unsigned char* buffer, unsigned int count, unsigned char width)
{
    KEL_ASSERT_NOT_NULL(buffer);
    setBlockParameters(count, width);
    copyData(buffer);
}

void I2cBlockReadRegisterComObject::setBlockParameters(unsigned int count, unsigned char width)
{
    itsValueCount = count;
    itsValueWidth = width;
    // Dropping the bytes keeps the stored data from disagreeing with the new count and width.
    itsData.clear();
}

unsigned char I2cBlockReadRegisterComObject::valueWidth() const
{
    return itsValueWidth;
}

unsigned int I2cBlockReadRegisterComObject::valueCount() const
{
    return itsValueCount;
}

unsigned int I2cBlockReadRegisterComObject::startAddress() const
{
    return itsStartAddress;
}

void I2cBlockReadRegisterComObject::setStartAddress(unsigned int address)
{
    itsStartAddress = address;
}

unsigned char I2cBlockReadRegisterComObject::addressWidth() const
{
    return itsAddressWidth;
}

void I2cBlockReadRegisterComObject::setAddressWidth(unsigned char width)
{
    itsAddressWidth = width;
}

IBlockRegisterComObject::Endianess I2cBlockReadRegisterComObject::addressEndianess()
{
    return itsAddressEndianess;
}

void I2cBlockReadRegisterComObject::setAddressEndianess(Endianess endianess)
{
    itsAddressEndianess = endianess;
}

IBlockRegisterComObject::Endianess I2cBlockReadRegisterComObject::valueEndianess()
{
    return itsValueEndianess;
}

void I2cBlockReadRegisterComObject::setValueEndianess(Endianess endianess)
{
    itsValueEndianess = endianess;
}

unsigned int I2cBlockReadRegisterComObject::serializeSize()
{
    return itsAddressWidth + 2u;
}

unsigned int I2cBlockReadRegisterComObject::deserializeSize()
{
    // Matches the length deserialize() accepts, up to the clamp at 0xFFFFFFFF.
    return saturated(blockSize());
}

bool I2cBlockReadRegisterComObject::serialize(unsigned char* buffer, unsigned int capacity)
{
    KEL_ASSERT_NOT_NULL(buffer);
    if (capacity < serializeSize())
        return false;
    // The helper rejects unusable widths before anything is written.
    if (!ComObjectHelper::serialize(buffer + 1, itsAddressWidth, itsStartAddress,
                                    itsAddressEndianess == IRegisterComObject::LittleEndian))
        return false;
    // The 7-bit address shifted left with a clear low bit is the write address; the final byte
    // sets that bit for the read. For slave 0x48, address width 1 and address 0x10 the request is
    // 90 10 91.
    buffer[0] = static_cast<unsigned char>(itsSlaveAddress << 1);
    buffer[itsAddressWidth + 1] = static_cast<unsigned char>((itsSlaveAddress << 1) | 1);
    return true;
}

bool I2cBlockReadRegisterComObject::deserialize(unsigned char* buffer, unsigned int length)
{
    KEL_ASSERT_NOT_NULL(buffer);
    KelErrorGuard guard(errorCache());
    // Only an exact block is stored; the second test keeps the length within the int size of
    // QByteArray.
    if (quint64(length) != blockSize() || length > unsigned(std::numeric_limits<int>::max())) {
        guard.setError(KEL_PREDEFINED_ERROR(errorCache(), GeneralError,
                                            QStringLiteral("The rx len does not match the expected len")));
        return guard.ok();
    }
    // On a wrong length the earlier data stays as it was.
    itsData = QByteArray(reinterpret_cast<const char*>(buffer), static_cast<int>(length));
    return guard.ok();
}

bool I2cBlockReadRegisterComObject::onStatusSet(char status)
{
    // Code 0 means the status is no I2C error, and false is returned without touching the cache.
    const int code = I2cStatus::errorCode(status, false);
    if (code == 0)
        return false;
    // Records the predefined error for the code and returns true.
    errorCache()->setError(KEL_PREDEFINED_ERROR(errorCache(), code));
    return true;
}

bool I2cBlockReadRegisterComObject::xmlSerialize(QXmlStreamWriter* xml, unsigned int telegramType)
{
    KEL_ASSERT_NOT_NULL(xml);
    using I2cRegisterXml::hex;
    ComObjectHelper::writeOpeningTag(this, xml, static_cast<unsigned char>(telegramType));
    xml->writeStartElement(QStringLiteral("I2cBlockRegister"));
    xml->writeTextElement(QStringLiteral("SlaveAddress"), hex(itsSlaveAddress));
    xml->writeTextElement(QStringLiteral("AddressSize"), hex(itsAddressWidth));
    xml->writeTextElement(QStringLiteral("Address"), hex(itsStartAddress));
    xml->writeTextElement(QStringLiteral("DataSize"), hex(itsValueWidth));
    xml->writeTextElement(QStringLiteral("DataCount"), hex(itsValueCount));
    xml->writeTextElement(QStringLiteral("AddressEndianess"), hex(static_cast<unsigned char>(itsAddressEndianess)));
    xml->writeTextElement(QStringLiteral("DataEndianess"), hex(static_cast<unsigned char>(itsValueEndianess)));
    // Telegram type 0 omits the data; otherwise the raw bytes go out as lowercase hex, e.g. 12 AB
    // as "12ab".
    if (telegramType != 0)
        ComObjectHelper::writeValue(xml, QStringLiteral("Data"), QString::fromLatin1(itsData.toHex()), QString(), true);
    xml->writeEndElement();
    ComObjectHelper::writeClosingTag(xml);
    return true;
}

bool I2cBlockReadRegisterComObject::xmlDeserialize(QXmlStreamReader* xml)
{
    KEL_ASSERT_NOT_NULL(xml);
    I2cRegisterXml::Fields fields;
    unsigned int valueCount = 0;
    QByteArray data;
    Tools::XmlMapper mapper;
    I2cRegisterXml::addEntries(mapper, fields);
    // The count is parsed separately from the fields shared with the other I2C register objects.
    mapper.addEntry(Tools::XmlMappingEntry(QStringLiteral("DataCount"), &valueCount, 16, false));
    mapper.addEntry(Tools::XmlMappingEntry(QStringLiteral("Data"), &data, 16, true));
    if (!mapper.tryParse(xml))
        return false;
    // An empty "Data" means no data, as after a failed read. Bytes that do not
    // convert, or a block of another size, would hand the consumer values the
    // device never sent.
    if (!data.isEmpty()
        && (!mapper.findEntry(QStringLiteral("Data"))->isParsed()
            || quint64(data.size()) != quint64(fields.valueWidth) * valueCount))
        return false;
    // The telegram describes the whole block: no bytes of an earlier one remain.
    itsSlaveAddress = fields.slaveAddress;
    // Members are assigned only after every check above has passed, so a rejected telegram leaves
    // the object unchanged.
    itsAddressWidth = fields.addressWidth;
    itsStartAddress = fields.address;
    itsAddressEndianess = I2cRegisterXml::toEndianess(fields.addressEndianess);
    itsValueEndianess = I2cRegisterXml::toEndianess(fields.valueEndianess);
    // Clears the old bytes before the parsed block, possibly empty, is stored.
    setBlockParameters(valueCount, fields.valueWidth);
    itsData = data;
    return true;
}

} // namespace I2c
} // namespace Communication
} // namespace KelCore

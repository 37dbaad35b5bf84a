// SPDX-License-Identifier: GPL-3.0-or-later
#include "getserialnumbercommand.h"

#include "Tools/xmlmapper.h"
#include "kelassert.h"
#include "logformat.h"
#include "sensortelegram.h"
#include "telegramdump.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

// The command name used in both the Transmit and the Receive lines of the telegram log.
const QString GetSerialNumberName = QStringLiteral("GET_SERIAL_NUMBER");

QString dotted(const unsigned char* bytes)
{
    return QStringLiteral("%1.%2.%3.%4").arg(bytes[0]).arg(bytes[1]).arg(bytes[2]).arg(bytes[3]);
}

// Writes two lowercase hex digits with a leading zero, so 10 gives "0a" and 255 gives "ff". A byte
// never needs more than two digits, so the padding never cuts anything off.
QString hexByte(unsigned char byte)
{
    return QString::number(byte, 16).rightJustified(2, QLatin1Char('0'));
}

} // namespace

// Starts with placeholder texts, so every text getter returns something non-empty before any
// answer has been decoded.
GetSerialNumberCommand::GetSerialNumberCommand()
    : SerializableComObject(Protocol, 0, MaxPayload, RequestAndResponse, 8),
      itsSerialNumber(QStringLiteral("00-00-00-00")),
      itsApplicationVersion(QStringLiteral("11.11.11.11")),
      itsHostDriverVersion(QStringLiteral("22.22.22.22")),
      itsChipId(QStringLiteral("1")),
      itsChipRevision(QStringLiteral("1")),
      itsDeviceType(NimbusA),
      itsEvmVersion(QStringLiteral("EVM SW unknown.")),
      its8x8Capability(false),
      itsShortRangeCapability(false)
{
}

// Copies every field, the telegram log included, so a clone reports the same answer and log as the
// original.
GetSerialNumberCommand::GetSerialNumberCommand(const GetSerialNumberCommand& other)
    : IErrorSource(other),
      IComObject(other),
      ISerializable(other),
      SerializableComObject(other),
      IXmlSerializable(other),
      itsTelegramLog(other.itsTelegramLog),
      itsSerialNumber(other.itsSerialNumber),
      itsApplicationVersion(other.itsApplicationVersion),
      itsHostDriverVersion(other.itsHostDriverVersion),
      itsChipId(other.itsChipId),
      itsChipRevision(other.itsChipRevision),
      itsDeviceType(other.itsDeviceType),
      itsEvmVersion(other.itsEvmVersion),
      its8x8Capability(other.its8x8Capability),
      itsShortRangeCapability(other.itsShortRangeCapability)
{
}

GetSerialNumberCommand::~GetSerialNumberCommand() = default;

KelCore::Communication::IComObject* GetSerialNumberCommand::clone()
{
    return new GetSerialNumberCommand(*this);
}

void GetSerialNumberCommand::reset()
{
    itsTelegramLog.clear();
    itsSerialNumber = QStringLiteral("00-00-00-00");
    itsApplicationVersion = QStringLiteral("11.11.11.11");
    itsHostDriverVersion = QStringLiteral("22.22.22.22");
    itsChipId = QStringLiteral("1");
    itsChipRevision = QStringLiteral("1");
    itsDeviceType = UnknownDevice;
    // Cleared rather than set back to the constructor's text. After a reset followed by an answer
    // of exactly 14 bytes, the EVM version therefore stays empty.
    itsEvmVersion.clear();
    its8x8Capability = false;
    itsShortRangeCapability = false;
}

// The request carries no payload bytes. The buffer is left untouched and only a Transmit line is
// appended to the log.
bool GetSerialNumberCommand::serialize(unsigned char*, unsigned int)
{
    itsTelegramLog += TelegramDump::telegramLine(TelegramDump::Transmit, GetSerialNumberName);
    return true;
}

bool GetSerialNumberCommand::deserialize(unsigned char* buffer, unsigned int length)
{
    // The check comes before any write, so on failure the earlier values, or the placeholders from
    // reset, remain.
    if (buffer == nullptr || length < MinPayload)
        return false;

    // The variant is coded in the App0 version's second byte, the
    // capabilities in its last byte.
    const unsigned char variant = buffer[5];
    const unsigned char features = buffer[7];
    // Trace: variant 0x85 has bit 0x80 set, so it is NimbusC, with 8x8 taken from bit 0x08 of
    // features. Variant 0x45 (69) lacks that bit and is at least 64, so it is NimbusB. Variant
    // 0x20 (32) gives NimbusA. Only NimbusC can report 8x8.
    if (variant & 0x80) {
        itsDeviceType = NimbusC;
        its8x8Capability = (features & 0x08) != 0;
    } else {
        itsDeviceType = variant >= 64 ? NimbusB : NimbusA;
        its8x8Capability = false;
    }
    // The short-range bit is read for every variant, unlike the 8x8 bit.
    itsShortRangeCapability = (features & 0x10) != 0;

    // Bytes 0 to 3 form the serial number, so 0x01 0xAB 0x00 0xFF gives "01-ab-00-ff". Bytes 4 to
    // 7 and 8 to 11 are the two versions, and bytes 12 and 13 are the chip ID and revision, all
    // within the 14-byte minimum.
    itsSerialNumber = hexByte(buffer[0]) + QLatin1Char('-') + hexByte(buffer[1]) + QLatin1Char('-') + hexByte(buffer[2])
                      + QLatin1Char('-') + hexByte(buffer[3]);
    itsApplicationVersion = dotted(buffer + 4);
    itsHostDriverVersion = dotted(buffer + 8);
    itsChipId = QString::number(buffer[12]);
    itsChipRevision = QString::number(buffer[13]);
    // The whole answer, EVM text included, is logged before that text is parsed.
    itsTelegramLog += TelegramDump::telegramLine(TelegramDump::Receive, GetSerialNumberName, buffer, length);

    // Bytes after the first 14 are the EVM version text. It is read as Latin-1 up to the first
    // zero byte or the end of the answer, whichever comes first. For example, length 20 leaves 6
    // bytes, and a zero at offset 3 yields a 3-character text. An answer of exactly 14 bytes
    // leaves the previous text in place.
    if (length > MinPayload) {
        const char* text = reinterpret_cast<const char*>(buffer + MinPayload);
        const int available = int(length - MinPayload);
        const int size = int(qstrnlen(text, uint(available)));
        itsEvmVersion = LogFormat::sanitizedText(QString::fromLatin1(text, size));
    }
    return true;
}

QString GetSerialNumberCommand::serialNumber() const
{
    return itsSerialNumber;
}

QString GetSerialNumberCommand::applicationVersion() const
{
    return itsApplicationVersion;
}

QString GetSerialNumberCommand::hostDriverVersion() const
{
    return itsHostDriverVersion;
}

QString GetSerialNumberCommand::chipId() const
{
    return itsChipId;
}

QString GetSerialNumberCommand::chipRevision() const
{
    return itsChipRevision;
}

QString GetSerialNumberCommand::evmVersion() const
{
    return itsEvmVersion;
}

int GetSerialNumberCommand::deviceType() const
{
    return itsDeviceType;
}

bool GetSerialNumberCommand::has8x8Capability() const
{
    return its8x8Capability;
}

bool GetSerialNumberCommand::hasShortRangeCapability() const
{
    return itsShortRangeCapability;
}

QString GetSerialNumberCommand::telegramLog() const
{
    return itsTelegramLog;
}

QString GetSerialNumberCommand::record() const
{
    const QLatin1Char sep(';');
    // The field order matches header(). The GUI column is this program's own version, not a value
    // from the sensor, and the EVM text is prefixed with "EVM ".
    return QLatin1String("#VER;") + itsSerialNumber + sep + itsApplicationVersion + sep + LogFormat::programVersion()
           + sep + itsHostDriverVersion + sep + itsChipId + sep + itsChipRevision + sep + QLatin1String("EVM ")
           + itsEvmVersion + LogFormat::lineEnd();
}

QString GetSerialNumberCommand::header()
{
    return LogFormat::separatorHint()
           + QStringLiteral("#VER;ToF Serial Number;App0 Version Number;GUI Version Number;"
                            "Host Driver Version Number;Chip ID;Chip Revision;EVM Version\r\n");
}

bool GetSerialNumberCommand::xmlSerialize(QXmlStreamWriter* xml, unsigned int telegramType)
{
    if (!xml)
        return false;
    SensorTelegram::begin(this, xml, telegramType, QStringLiteral("GetSerialNumber"));
    // Type 0 writes only the element frame. Any other type also writes the serial number, and the
    // device type as hex.
    if (telegramType != 0) {
        SensorTelegram::writeText(xml, QStringLiteral("SerialNumber"), itsSerialNumber, true);
        SensorTelegram::writeHex(xml, QStringLiteral("DeviceType"), uint32_t(itsDeviceType), true);
    }
    SensorTelegram::end(xml);
    return true;
}

bool GetSerialNumberCommand::xmlDeserialize(QXmlStreamReader* xml)
{
    KEL_ASSERT_NOT_NULL(xml);
    KelCore::Tools::XmlMapper mapper;
    QString ignored;
    // Both fields are consumed into a local that is then dropped, so reading a telegram back
    // changes no member. The result only tells whether parsing succeeded.
    SensorTelegram::skip(mapper, {QStringLiteral("SerialNumber"), QStringLiteral("DeviceType")}, &ignored);
    return mapper.tryParse(xml);
}

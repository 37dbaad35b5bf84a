// SPDX-License-Identifier: GPL-3.0-or-later
#include "getresultscommand.h"

#include "Tools/xmlmapper.h"
#include "commandclock.h"
#include "descatteringfilter.h"
#include "kelassert.h"
#include "logformat.h"
#include "sensortelegram.h"
#include "telegramdump.h"
#include "zonemode.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace {

const QString GetResultsName = QStringLiteral("GET_RESULTS");

// 8 x 8 frames arrive as four sub-captures of 18 results each; this places
// result r of sub-capture c at slot [c * 18 + r]. Results 8 and 17 go to
// slot 8, which no 8 x 8 zone reads.
const uint8_t SubCaptureSlotTable[4 * GetResultsCommand::ResultsPerObject] = {
    63, 67, 45, 49, 27, 31, 9,  13, 8, 64, 68, 46, 50, 28, 32, 10, 14, 8, //
    65, 69, 47, 51, 29, 33, 11, 15, 8, 66, 70, 48, 52, 30, 34, 12, 16, 8, //
    54, 58, 36, 40, 18, 22, 0,  4,  8, 55, 59, 37, 41, 19, 23, 1,  5,  8, //
    56, 60, 38, 42, 20, 24, 2,  6,  8, 57, 61, 39, 43, 21, 25, 3,  7,  8, //
};

// Some zone modes keep each line of up to 8 zones in a group of 9 slots.
inline int slotOf(uint8_t zone, const ZoneMode& mode)
{
    if (!mode.slotsInGroupsOfNine)
        return zone;
    const int z = zone & 63;
    return 9 * (z >> 3) + (z & 7);
}

} // namespace

GetResultsCommand::GetResultsCommand()
    : SerializableComObject(Protocol, 0, MaxPayload, RequestAndResponse, 15),
      itsZoneColumns(0),
      itsZoneRows(0),
      itsZoneMode(&ZoneMode::unknown()),
      itsLastNewFrameTime(0),
      itsLastIdentity(-1),
      itsIsNewResult(false),
      itsIsResultValid(false)
{
    clearFrame();
    resetResults();
    // The threshold is process-wide, so constructing a command resets the percentage that every
    // other instance filters with to the default.
    setDescatteringThreshold(DescatteringFilter::DefaultPercentage);
}

// The copy starts invalid and with no last identity: its zone accessors return 0 until it decodes
// a frame, and that first frame counts as new.
GetResultsCommand::GetResultsCommand(const GetResultsCommand& other)
    : IErrorSource(other),
      IComObject(other),
      ISerializable(other),
      SerializableComObject(other),
      IXmlSerializable(other),
      itsTelegramLog(other.itsTelegramLog),
      itsZoneColumns(other.itsZoneColumns),
      itsZoneRows(other.itsZoneRows),
      itsZoneMode(other.itsZoneMode),
      itsLastNewFrameTime(0),
      itsLastIdentity(-1),
      itsIsNewResult(false),
      itsIsResultValid(false)
{
    // clearFrame zeroes everything, then identity and object values are copied back; sub-frame
    // count, sub-frame fields and raw payload stay zero.
    clearFrame();
    itsFrameIdentity = other.itsFrameIdentity;
    std::memcpy(itsObject0Distance, other.itsObject0Distance, sizeof itsObject0Distance);
    std::memcpy(itsObject1Distance, other.itsObject1Distance, sizeof itsObject1Distance);
    std::memcpy(itsObject0Confidence, other.itsObject0Confidence, sizeof itsObject0Confidence);
    std::memcpy(itsObject1Confidence, other.itsObject1Confidence, sizeof itsObject1Confidence);
}

GetResultsCommand::~GetResultsCommand() = default;

KelCore::Communication::IComObject* GetResultsCommand::clone()
{
    return new GetResultsCommand(*this);
}

// Leaves the zone layout, the validity flags, the last identity and the log alone.
void GetResultsCommand::clearFrame()
{
    itsFrameIdentity = 0;
    itsSubFrameCount = 0;
    itsRawLength = 0;
    std::memset(itsRawPayload, 0, sizeof itsRawPayload);
    std::memset(itsTransactionId, 0, sizeof itsTransactionId);
    std::memset(itsPhotonCount, 0, sizeof itsPhotonCount);
    std::memset(itsReferencePhotonCount, 0, sizeof itsReferencePhotonCount);
    std::memset(itsBackgroundLight, 0, sizeof itsBackgroundLight);
    std::memset(itsTemperature, 0, sizeof itsTemperature);
    std::memset(itsObject0Distance, 0, sizeof itsObject0Distance);
    std::memset(itsObject1Distance, 0, sizeof itsObject1Distance);
    std::memset(itsObject0Confidence, 0, sizeof itsObject0Confidence);
    std::memset(itsObject1Confidence, 0, sizeof itsObject1Confidence);
}

void GetResultsCommand::resetResults()
{
    // Emptied, not freed: the next frame's dump needs the same room.
    itsTelegramLog.resize(0);
    clearFrame();
}

// The request carries no payload: the buffer is left untouched and only a transmit line is logged.
bool GetResultsCommand::serialize(unsigned char*, unsigned int)
{
    TelegramDump::appendTelegramLine(itsTelegramLog, TelegramDump::Transmit, GetResultsName);
    return true;
}

bool GetResultsCommand::deserialize(unsigned char* buffer, unsigned int length)
{
    if (length < MinPayload || length > MaxPayload || buffer == nullptr)
        return false;

    // The frame identity straddles the first sub-frame's reference photon
    // count and the field after it; a repeated frame carries the same bytes.
    const uint32_t identity = qFromLittleEndian<quint32>(buffer + 16);
    itsFrameIdentity = identity;
    const qint64 now = CommandClock::now();
    // A repeat stays valid only while it is within ValidityMs of the last new frame; the unsigned
    // difference turns a clock that went backwards into a huge value, so such a repeat counts as
    // stale. The payload is decoded either way.
    if (identity == uint32_t(itsLastIdentity)) {
        itsIsNewResult = false;
        itsIsResultValid = quint64(now) - quint64(itsLastNewFrameTime) <= quint64(ValidityMs);
    } else {
        // Only a new identity restarts the validity period.
        itsLastIdentity = int32_t(identity);
        itsLastNewFrameTime = now;
        itsIsNewResult = true;
        itsIsResultValid = true;
    }

    // The first byte is skipped. Up to 511 frame bytes form one capture; longer frames are four
    // equal sub-frames, e.g. 514 frame bytes give sub-frames of 128 at offsets 1, 129, 257 and
    // 385, and the last 2 bytes are kept in the raw payload but not decoded.
    const unsigned int frameBytes = length - 1;
    const bool single = frameBytes <= 511;
    const unsigned int subFrameLength = single ? frameBytes : frameBytes / 4;
    itsSubFrameCount = single ? 1 : 4;
    for (uint32_t i = 0; i < itsSubFrameCount; ++i) {
        const uint8_t* subFrame = buffer + 1 + i * subFrameLength;
        // A sub-frame's slot comes from its own first byte & 3, not its position, so sub-frames in
        // any order land in their own slots; a single capture always uses slot 0.
        decodeSubFrame(subFrame, single ? 0 : subFrame[0] & 3);
    }

    itsRawLength = frameBytes;
    // The raw copy and the dump both exclude the first byte.
    std::memcpy(itsRawPayload, buffer + 1, frameBytes);
    TelegramDump::appendTelegramLine(itsTelegramLog, TelegramDump::Receive, GetResultsName, buffer + 1, frameBytes);
    return true;
}

void GetResultsCommand::decodeSubFrame(const uint8_t* subFrame, int subFrameSlot)
{
    // Sub-frame layout: byte 0 transaction ID, byte 1 signed temperature, bytes 4..7 background
    // light, 8..11 photon count, 12..15 reference photon count, all little-endian; results start
    // at byte 20.
    itsTransactionId[subFrameSlot] = subFrame[0];
    itsTemperature[subFrameSlot] = int8_t(subFrame[1]);
    itsBackgroundLight[subFrameSlot] = qFromLittleEndian<quint32>(subFrame + 4);
    itsPhotonCount[subFrameSlot] = qFromLittleEndian<quint32>(subFrame + 8);
    itsReferencePhotonCount[subFrameSlot] = qFromLittleEndian<quint32>(subFrame + 12);

    // The low two bits of the transaction ID select this sub-capture's row of 18 placements,
    // independent of subFrameSlot.
    const uint8_t* placement = SubCaptureSlotTable + (subFrame[0] & 3) * ResultsPerObject;
    const bool fullGrid = itsZoneMode->subCaptures;
    const uint8_t* result = subFrame + 20;
    // 36 results of 3 bytes follow: the first 18 are object 0, the next 18 object 1, each a
    // confidence byte and a little-endian distance. Example: k = 20 is object 1, result r = 2.
    // Without sub-captures the results go straight to slots 0..17.
    for (int k = 0; k < 2 * ResultsPerObject; ++k, result += 3) {
        const int r = k % ResultsPerObject;
        const int slot = fullGrid ? placement[r] : r;
        if (k < ResultsPerObject) {
            itsObject0Confidence[slot] = result[0];
            itsObject0Distance[slot] = qFromLittleEndian<quint16>(result + 1);
        } else {
            itsObject1Confidence[slot] = result[0];
            itsObject1Distance[slot] = qFromLittleEndian<quint16>(result + 1);
        }
    }
}

void GetResultsCommand::setZoneColumns(uint8_t columns)
{
    itsZoneColumns = columns;
    // The zone mode chosen here decides both how deserialize places results and how zones map to
    // slots; rows are only stored.
    itsZoneMode = &ZoneMode::fromColumns(columns);
}

void GetResultsCommand::setZoneRows(uint8_t rows)
{
    itsZoneRows = rows;
}

uint8_t GetResultsCommand::zoneColumns() const
{
    return itsZoneColumns;
}

uint8_t GetResultsCommand::zoneRows() const
{
    return itsZoneRows;
}

int GetResultsCommand::zoneSlot(uint8_t zone) const
{
    return slotOf(zone, *itsZoneMode);
}

uint16_t GetResultsCommand::valueAt(const uint16_t* values, uint8_t zone) const
{
    // Zero for a zone past the slots and for a stale repeat, so views show nothing measured; in
    // range, the zone mode maps the zone to its slot.
    return zone < SlotCount && itsIsResultValid ? values[slotOf(zone, *itsZoneMode)] : 0;
}

uint8_t GetResultsCommand::valueAt(const uint8_t* values, uint8_t zone) const
{
    return zone < SlotCount && itsIsResultValid ? values[slotOf(zone, *itsZoneMode)] : 0;
}

uint16_t GetResultsCommand::object0Distance(uint8_t zone) const
{
    return valueAt(itsObject0Distance, zone);
}

uint16_t GetResultsCommand::object1Distance(uint8_t zone) const
{
    return valueAt(itsObject1Distance, zone);
}

uint8_t GetResultsCommand::object0Confidence(uint8_t zone) const
{
    return valueAt(itsObject0Confidence, zone);
}

uint8_t GetResultsCommand::object1Confidence(uint8_t zone) const
{
    return valueAt(itsObject1Confidence, zone);
}

uint32_t GetResultsCommand::photonCount(int subFrameSlot) const
{
    // Slots outside the sub-frame range give zero instead of being read.
    return subFrameSlot >= 0 && subFrameSlot < SubFrameSlots ? itsPhotonCount[subFrameSlot] : 0;
}

uint32_t GetResultsCommand::referencePhotonCount(int subFrameSlot) const
{
    return subFrameSlot >= 0 && subFrameSlot < SubFrameSlots ? itsReferencePhotonCount[subFrameSlot] : 0;
}

uint32_t GetResultsCommand::backgroundLight(int subFrameSlot) const
{
    return subFrameSlot >= 0 && subFrameSlot < SubFrameSlots ? itsBackgroundLight[subFrameSlot] : 0;
}

int8_t GetResultsCommand::temperature(int subFrameSlot) const
{
    return subFrameSlot >= 0 && subFrameSlot < SubFrameSlots ? itsTemperature[subFrameSlot] : 0;
}

uint8_t GetResultsCommand::transactionId(int subFrameSlot) const
{
    return subFrameSlot >= 0 && subFrameSlot < SubFrameSlots ? itsTransactionId[subFrameSlot] : 0;
}

uint32_t GetResultsCommand::frameIdentity() const
{
    return itsFrameIdentity;
}

uint32_t GetResultsCommand::subFrameCount() const
{
    return itsSubFrameCount;
}

uint32_t GetResultsCommand::rawLength() const
{
    return itsRawLength;
}

const uint8_t* GetResultsCommand::rawPayload() const
{
    return itsRawPayload;
}

bool GetResultsCommand::isNewResult() const
{
    return itsIsNewResult;
}

bool GetResultsCommand::isResultValid() const
{
    return itsIsResultValid;
}

void GetResultsCommand::applyDescatteringFilter()
{
    // Works in place on all slots, zeroing the confidences of suppressed entries; call it after
    // deserialize and before resultRecords for the records to show filtered values.
    DescatteringFilter::apply(itsObject0Distance, itsObject0Confidence, itsObject1Distance, itsObject1Confidence,
                              SlotCount);
}

void GetResultsCommand::setDescatteringThreshold(uint16_t value)
{
    // Sets the process-wide percentage that every command and filter call shares.
    DescatteringFilter::setThreshold(value);
}

QString GetResultsCommand::telegramLog() const
{
    return itsTelegramLog;
}

QString GetResultsCommand::resultRecords() const
{
    // Nothing for a repeated frame, nor for a cleared one that was never filled.
    if (!itsIsNewResult || itsRawLength == 0)
        return QString();

    // The timestamp is taken at call time and shared by all lines of the frame.
    const QString stamp = QString::number(CommandClock::now());
    const QLatin1Char sep(';');
    const QString end = LogFormat::lineEnd();
    QString text;
    text.reserve(8192);

    // #OBJ carries the first sub-frame's transaction ID, then rows and columns, then four values
    // per slot.
    text += QLatin1String("#OBJ;") + stamp + sep + QString::number(itsTransactionId[0]) + sep
            + QString::number(itsZoneRows) + sep + QString::number(itsZoneColumns);
    // Sub-captures fill every slot; a single capture only the first 18.
    const int slotCount = itsZoneMode->subCaptures ? SlotCount : ResultsPerObject;
    for (int s = 0; s < slotCount; ++s) {
        text += sep + QString::number(itsObject0Distance[s]) + sep + QString::number(itsObject0Confidence[s]) + sep
                + QString::number(itsObject1Distance[s]) + sep + QString::number(itsObject1Confidence[s]);
    }
    text += end;

    const int subFrames = int(itsSubFrameCount);
    // #TMP and #LIGHT get one line per decoded sub-frame, each with that sub-frame's transaction
    // ID.
    for (int i = 0; i < subFrames; ++i) {
        text += QLatin1String("#TMP;") + stamp + sep + QString::number(itsTransactionId[i]) + sep
                + QString::number(itsTemperature[i]) + end;
    }
    for (int i = 0; i < subFrames; ++i) {
        text += QLatin1String("#LIGHT;") + stamp + sep + QString::number(itsTransactionId[i]) + sep
                + QString::number(itsPhotonCount[i]) + sep + QString::number(itsReferencePhotonCount[i]) + sep
                + QString::number(itsBackgroundLight[i]) + end;
    }

    // #RES starts with the first raw byte, the first sub-frame's transaction ID, then the raw
    // payload as hex fields.
    text += QLatin1String("#RES;") + stamp + sep + QString::number(itsRawPayload[0]);
    LogFormat::appendHexFields(text, itsRawPayload, itsRawLength, false);
    text += end;
    return text;
}

QString GetResultsCommand::resultHeaders()
{
    QString text;
    text.reserve(12000);
    text += QLatin1String("#OBJ;Timestamp;Transaction ID;Number of Columns;Number of Rows");
    // Each slot gets four columns named Pixel n, with n counting from 1.
    for (int n = 1; n <= SlotCount; ++n) {
        const QString pixel = QLatin1String(";Pixel ") + QString::number(n);
        text += pixel + QLatin1String(" Object0 Distance") + pixel + QLatin1String(" Object0 Confidence") + pixel
                + QLatin1String(" Object1 Distance") + pixel + QLatin1String(" Object1 Confidence");
    }
    text += LogFormat::lineEnd();
    text += QLatin1String("#LIGHT;Timestamp;Transaction ID;Object Photon Count;Reference Photon Count;"
                          "Background Light\r\n");
    text += QLatin1String("#TMP;Timestamp;Transaction ID;Temperature Measurement SPAD Celsius\r\n");
    text += QLatin1String("#RES;Timestamp;Transaction ID;Result Payload 0x24");
    // With 0x24, the #RES header names 188 columns, one for each address from 0x24 to 0xdf.
    for (int address = 0x25; address <= 0xdf; ++address)
        text += QLatin1String(";0x") + QString::number(address, 16).rightJustified(2, QLatin1Char('0'));
    text += LogFormat::lineEnd();
    return text;
}

// Replaying a logged frame: call beginLoggedFrame first since it clears everything, then
// setLoggedObjects, setLoggedSubFrame and setLoggedRawPayload; without a raw payload,
// resultRecords stays empty.
void GetResultsCommand::beginLoggedFrame(uint32_t subFrameCount)
{
    clearFrame();
    itsTelegramLog.resize(0);
    // A count above the number of sub-frame slots is capped.
    itsSubFrameCount = std::min<uint32_t>(subFrameCount, SubFrameSlots);
    // A logged frame was new when it was written; what came before it in the
    // log is not this command's history.
    itsLastIdentity = -1;
    itsLastNewFrameTime = 0;
    // Marked new and valid so the accessors and resultRecords show the frame.
    itsIsNewResult = true;
    itsIsResultValid = true;
}

void GetResultsCommand::setLoggedObjects(int slot, uint16_t distance0, uint8_t confidence0, uint16_t distance1,
                                         uint8_t confidence1)
{
    // Out-of-range slots are ignored; values are stored by slot, with no zone mapping.
    if (slot < 0 || slot >= SlotCount)
        return;
    itsObject0Distance[slot] = distance0;
    itsObject0Confidence[slot] = confidence0;
    itsObject1Distance[slot] = distance1;
    itsObject1Confidence[slot] = confidence1;
}

void GetResultsCommand::setLoggedSubFrame(int subFrameSlot, uint8_t transactionId, int8_t temperature,
                                          uint32_t photonCount, uint32_t referencePhotonCount, uint32_t backgroundLight)
{
    if (subFrameSlot < 0 || subFrameSlot >= SubFrameSlots)
        return;
    itsTransactionId[subFrameSlot] = transactionId;
    itsTemperature[subFrameSlot] = temperature;
    itsPhotonCount[subFrameSlot] = photonCount;
    itsReferencePhotonCount[subFrameSlot] = referencePhotonCount;
    itsBackgroundLight[subFrameSlot] = backgroundLight;
}

void GetResultsCommand::setLoggedRawPayload(const uint8_t* data, uint32_t length)
{
    // A null data pointer leaves no raw payload; longer data is cut to the buffer size.
    itsRawLength = data ? std::min<uint32_t>(length, sizeof itsRawPayload) : 0;
    if (itsRawLength > 0)
        std::memcpy(itsRawPayload, data, itsRawLength);
    // The identity is payload bytes 16..19, the raw payload's 15..18.
    itsFrameIdentity = itsRawLength >= 19 ? qFromLittleEndian<quint32>(itsRawPayload + 15) : 0;
}

bool GetResultsCommand::xmlSerialize(QXmlStreamWriter* xml, unsigned int telegramType)
{
    if (!xml)
        return false;
    SensorTelegram::begin(this, xml, telegramType, QStringLiteral("GetResults"));
    // Requests carry nothing; other telegram types add frame identity, sub-frame count and the raw
    // payload.
    if (telegramType != 0) {
        SensorTelegram::writeHex(xml, QStringLiteral("FrameIdentity"), itsFrameIdentity, true);
        SensorTelegram::writeHex(xml, QStringLiteral("SubFrames"), itsSubFrameCount, true);
        SensorTelegram::writeBytes(xml, QStringLiteral("Data"), itsRawPayload,
                                   int(std::min<uint32_t>(itsRawLength, sizeof itsRawPayload)), true);
    }
    SensorTelegram::end(xml);
    return true;
}

bool GetResultsCommand::xmlDeserialize(QXmlStreamReader* xml)
{
    KEL_ASSERT_NOT_NULL(xml);
    // The request carries nothing.
    KelCore::Tools::XmlMapper mapper;
    QString ignored;
    // Response elements are read and discarded, so parsing changes nothing in the command.
    SensorTelegram::skip(mapper, {QStringLiteral("FrameIdentity"), QStringLiteral("SubFrames"), QStringLiteral("Data")},
                         &ignored);
    return mapper.tryParse(xml);
}

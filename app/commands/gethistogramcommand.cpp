// SPDX-License-Identifier: GPL-3.0-or-later
#include "gethistogramcommand.h"

#include "Tools/xmlmapper.h"
#include "kelassert.h"
#include "logformat.h"
#include "sensortelegram.h"
#include "telegramdump.h"
#include "zonemode.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <QtEndian>
#include <cstring>

namespace {

const QString GetHistogramName = QStringLiteral("GET_HISTOGRAM");

// Builds the header block: for each of the 5 calibration channels a #HECAL and a #HOCAL line with
// 256 bin columns, then #HLONG01 to #HLONG18 with 128 bin columns each.
QString buildHeader()
{
    QString text;
    const QString calibrationBins = LogFormat::binColumns(GetHistogramCommand::CalibrationBins);
    for (int c = 0; c < GetHistogramCommand::CalibrationChannels; ++c) {
        text += QLatin1String("#HECAL") + QString::number(c) + calibrationBins + LogFormat::lineEnd();
        text += QLatin1String("#HOCAL") + QString::number(c) + calibrationBins + LogFormat::lineEnd();
    }
    const QString longRangeBins = LogFormat::binColumns(GetHistogramCommand::LongRangeBins);
    for (int n = 1; n <= 18; ++n)
        text += QLatin1String("#HLONG") + QString::number(n).rightJustified(2, QLatin1Char('0')) + longRangeBins
                + LogFormat::lineEnd();
    return text;
}

} // namespace

GetHistogramCommand::GetHistogramCommand()
    : SerializableComObject(Protocol, RequestSize, MaxPayload, RequestAndResponse, 1),
      itsRequestedKind(0),
      itsRequestedChannel(0),
      itsWireChannel(0),
      itsWireKind(0),
      itsZoneColumns(0)
{
    // The bin arrays are not in the initializer list; reset zeroes them.
    reset();
}

GetHistogramCommand::GetHistogramCommand(const GetHistogramCommand& other)
    : IErrorSource(other),
      IComObject(other),
      ISerializable(other),
      SerializableComObject(other),
      IXmlSerializable(other),
      itsTelegramLog(other.itsTelegramLog),
      itsRecord(other.itsRecord),
      itsTags(other.itsTags),
      itsRequestedKind(other.itsRequestedKind),
      itsRequestedChannel(other.itsRequestedChannel),
      itsWireChannel(other.itsWireChannel),
      itsWireKind(other.itsWireKind),
      itsZoneColumns(other.itsZoneColumns)
{
    // Both bin arrays are copied whole, so a clone answers histogramValues and tag without a new
    // exchange.
    std::memcpy(itsCalibrationHistograms, other.itsCalibrationHistograms, sizeof itsCalibrationHistograms);
    std::memcpy(itsLongRangeHistograms, other.itsLongRangeHistograms, sizeof itsLongRangeHistograms);
}

GetHistogramCommand::~GetHistogramCommand() = default;

KelCore::Communication::IComObject* GetHistogramCommand::clone()
{
    return new GetHistogramCommand(*this);
}

uint16_t GetHistogramCommand::key(uint8_t wireKind, uint8_t wireChannel)
{
    // Example: wire kind 2, channel 10 gives key 0x020A (522).
    return uint16_t(wireKind << 8 | wireChannel);
}

void GetHistogramCommand::setup(uint8_t kind, uint8_t channel, uint8_t zoneColumns)
{
    itsRequestedKind = kind;
    itsRequestedChannel = channel;
    itsZoneColumns = zoneColumns;
    itsTelegramLog.clear();
    // Requested kind and channel become what the module is asked for. Long range and reference
    // both go out as wire kind 2, so they share the tag table and the long-range bin rows by wire
    // channel; reference channel 1 becomes wire channel 10, any other 0. Unlisted kinds pass
    // through unchanged.
    switch (kind) {
    case ElectricalCalibration:
        itsWireKind = 0;
        itsWireChannel = channel;
        break;
    case LongRange:
        itsWireKind = 2;
        // The zone mode chosen by the column count maps the zone channel to its wire channel.
        itsWireChannel = ZoneMode::fromColumns(zoneColumns).longRangeWireChannel(channel);
        break;
    case Reference:
        itsWireKind = 2;
        itsWireChannel = channel == 1 ? 10 : 0;
        break;
    default:
        itsWireKind = kind;
        itsWireChannel = channel;
        break;
    }
}

// Tags survive, so the next request still tells the module which histogram it already holds; zone
// columns survive too.
void GetHistogramCommand::reset()
{
    itsRequestedKind = 0;
    itsRequestedChannel = 0;
    itsWireKind = 0;
    itsWireChannel = 0;
    itsTelegramLog.clear();
    itsRecord.clear();
    std::memset(itsCalibrationHistograms, 0, sizeof itsCalibrationHistograms);
    std::memset(itsLongRangeHistograms, 0, sizeof itsLongRangeHistograms);
}

bool GetHistogramCommand::serialize(unsigned char* buffer, unsigned int capacity)
{
    if (buffer == nullptr || capacity < RequestSize)
        return false;
    // Layout: byte 0 wire kind, byte 1 wire channel, bytes 2..5 the last tag little-endian; e.g.
    // tag 0x12345678 goes out as 78 56 34 12, and 0 before any answer.
    buffer[0] = itsWireKind;
    buffer[1] = itsWireChannel;
    const uint32_t lastTag = tag(itsWireKind, itsWireChannel);
    for (int i = 0; i < 4; ++i)
        buffer[2 + i] = uint8_t(lastTag >> (8 * i));
    itsTelegramLog += TelegramDump::telegramLine(TelegramDump::Transmit, GetHistogramName, buffer, RequestSize);
    return true;
}

int GetHistogramCommand::binCount() const
{
    switch (itsWireKind) {
    case 0:
        return CalibrationBins;
    case 2:
        return LongRangeBins;
    default:
        return 0;
    }
}

bool GetHistogramCommand::deserialize(unsigned char* buffer, unsigned int length)
{
    // Cleared first, so a failed or bare-tag answer leaves no record of the previous histogram.
    itsRecord.clear();
    if (buffer == nullptr)
        return false;
    // Every answer is dumped, including the ones rejected below.
    itsTelegramLog += TelegramDump::telegramLine(TelegramDump::Receive, GetHistogramName, buffer, length);
    // Four bytes are only the tag: the module has nothing newer, so bins and tags stay and the
    // record stays empty.
    if (length == 4)
        return true;
    if (length < 4)
        return false;

    // Example: wire kind 0 needs 4 + 4 * 256 = 1028 bytes, which is MaxPayload; kind 2 needs 516.
    // An unknown kind needs no bins, so any answer of 5 bytes or more passes.
    const int bins = binCount();
    // Bins the module did not send are unknown: such an answer is broken, and
    // keeping the previous histogram beats logging invented values.
    if (length < 4u + 4u * unsigned(bins))
        return false;

    // The tag is stored only after the length check, so a rejected answer never updates it; the
    // next serialize sends it back.
    itsTags.insert(key(itsWireKind, itsWireChannel), qFromLittleEndian<quint32>(buffer));
    uint32_t* target = nullptr;
    if (itsWireKind == 0) {
        itsRecord = QLatin1String("#HECAL") + QString::number(itsRequestedChannel);
        // Calibration rows are indexed by the requested channel, which is also the wire channel
        // for this kind; the modulo keeps the index within the 5 rows.
        target = itsCalibrationHistograms[itsRequestedChannel % CalibrationChannels];
    } else if (itsWireKind == 2) {
        // Long-range records count from 1: requested channel 0 becomes #HLONG01, 17 becomes
        // #HLONG18, matching the header. Reference requests and raw kind-2 requests from a
        // telegram are written as #HOCAL.
        itsRecord =
            itsRequestedKind == LongRange
                ? QLatin1String("#HLONG") + QString::number(itsRequestedChannel + 1).rightJustified(2, QLatin1Char('0'))
                : QLatin1String("#HOCAL") + QString::number(itsRequestedChannel);
        // Long-range and reference bins share one array indexed by wire channel; reference channel
        // 1 lands in row 10.
        target = itsLongRangeHistograms[itsWireChannel % WireChannels];
    } else {
        // Unknown kinds keep only the tag and produce no record.
        return true;
    }

    // Each bin adds a separator and at most 10 digits of a 32-bit value, plus 2 for the line end.
    itsRecord.reserve(itsRecord.size() + bins * 11 + 2);
    const uint8_t* bin = buffer + 4;
    for (int i = 0; i < bins; ++i, bin += 4) {
        // Bins are little-endian 32-bit values following the 4-byte tag.
        target[i] = qFromLittleEndian<quint32>(bin);
        itsRecord += QLatin1Char(';') + QString::number(target[i]);
    }
    itsRecord += LogFormat::lineEnd();
    return true;
}

uint8_t GetHistogramCommand::requestedKind() const
{
    return itsRequestedKind;
}

uint8_t GetHistogramCommand::requestedChannel() const
{
    return itsRequestedChannel;
}

uint8_t GetHistogramCommand::wireKind() const
{
    return itsWireKind;
}

uint8_t GetHistogramCommand::wireChannel() const
{
    return itsWireChannel;
}

uint8_t GetHistogramCommand::zoneColumns() const
{
    return itsZoneColumns;
}

uint16_t GetHistogramCommand::histogramKey() const
{
    return key(itsWireKind, itsWireChannel);
}

uint32_t GetHistogramCommand::tag(uint8_t wireKind, uint8_t wireChannel) const
{
    return itsTags.value(key(wireKind, wireChannel), 0);
}

QVector<double> GetHistogramCommand::histogramValues() const
{
    QVector<double> values;
    const uint32_t* source = nullptr;
    // Picks the row the same way deserialize fills it, so after a bare tag the previous bins are
    // returned.
    if (itsWireKind == 0)
        source = itsCalibrationHistograms[itsRequestedChannel % CalibrationChannels];
    else if (itsWireKind == 2)
        source = itsLongRangeHistograms[itsWireChannel % WireChannels];
    const int bins = binCount();
    if (source != nullptr) {
        values.reserve(bins);
        for (int i = 0; i < bins; ++i)
            values.append(double(source[i]));
    }
    return values;
}

QString GetHistogramCommand::telegramLog() const
{
    return itsTelegramLog;
}

QString GetHistogramCommand::record() const
{
    return itsRecord;
}

QString GetHistogramCommand::header()
{
    static const QString text = buildHeader();
    return text;
}

bool GetHistogramCommand::xmlSerialize(QXmlStreamWriter* xml, unsigned int telegramType)
{
    if (!xml)
        return false;
    SensorTelegram::begin(this, xml, telegramType, QStringLiteral("GetHistogram"));
    // Wire values are written, so a telegram holds exactly the request sent, tag included.
    SensorTelegram::writeHex(xml, QStringLiteral("Kind"), itsWireKind, false);
    SensorTelegram::writeHex(xml, QStringLiteral("Channel"), itsWireChannel, false);
    SensorTelegram::writeHex(xml, QStringLiteral("Tag"), tag(itsWireKind, itsWireChannel), false);
    SensorTelegram::end(xml);
    return true;
}

bool GetHistogramCommand::xmlDeserialize(QXmlStreamReader* xml)
{
    KEL_ASSERT_NOT_NULL(xml);
    unsigned char kind = 0;
    unsigned char channel = 0;
    unsigned int lastTag = 0;
    KelCore::Tools::XmlMapper mapper;
    mapper.addEntry(KelCore::Tools::XmlMappingEntry(QStringLiteral("Kind"), &kind, 16, false));
    mapper.addEntry(KelCore::Tools::XmlMappingEntry(QStringLiteral("Channel"), &channel, 16, false));
    mapper.addEntry(KelCore::Tools::XmlMappingEntry(QStringLiteral("Tag"), &lastTag, 16, false));
    if (!mapper.tryParse(xml))
        return false;
    // The telegram names the histogram as sent, so it is asked for as it stands.
    itsRequestedKind = kind;
    itsRequestedChannel = channel;
    itsWireKind = kind;
    itsWireChannel = channel;
    // Stored so the next serialize sends this tag; zone columns keep their value, and a failed
    // parse returns before any member changes.
    itsTags.insert(key(kind, channel), lastTag);
    return true;
}

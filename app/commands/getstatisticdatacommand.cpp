// SPDX-License-Identifier: GPL-3.0-or-later
#include "getstatisticdatacommand.h"

#include "Tools/xmlmapper.h"
#include "commandclock.h"
#include "kelassert.h"
#include "logformat.h"
#include "sensortelegram.h"
#include "telegramdump.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cstring>

namespace {

// The command name used in the Transmit and Receive lines of the telegram log.
const QString GetStatisticDataName = QStringLiteral("GET_STATISTIC_DATA");
// Each block: configuration ID, then the counters.
constexpr int BlockOffset[GetStatisticDataCommand::Blocks] = {1, 58};

} // namespace

// reset() zeroes the arrays, which have no initializers of their own. Without it, the getters
// could return indeterminate values before the first answer.
GetStatisticDataCommand::GetStatisticDataCommand()
    : SerializableComObject(Protocol, 0, PayloadSize, RequestAndResponse, 11)
{
    reset();
}

// The arrays hold plain integers and are copied bytewise. The log and the transaction ID are
// copied as well, so a clone carries the same answer.
GetStatisticDataCommand::GetStatisticDataCommand(const GetStatisticDataCommand& other)
    : IErrorSource(other),
      IComObject(other),
      ISerializable(other),
      SerializableComObject(other),
      IXmlSerializable(other),
      itsTelegramLog(other.itsTelegramLog),
      itsTransactionId(other.itsTransactionId)
{
    std::memcpy(itsConfigurationId, other.itsConfigurationId, sizeof itsConfigurationId);
    std::memcpy(itsCounters, other.itsCounters, sizeof itsCounters);
}

GetStatisticDataCommand::~GetStatisticDataCommand() = default;

KelCore::Communication::IComObject* GetStatisticDataCommand::clone()
{
    return new GetStatisticDataCommand(*this);
}

void GetStatisticDataCommand::reset()
{
    itsTelegramLog.clear();
    itsTransactionId = 0;
    std::memset(itsConfigurationId, 0, sizeof itsConfigurationId);
    std::memset(itsCounters, 0, sizeof itsCounters);
}

// Writes nothing into the buffer; the request is only logged as a Transmit line.
bool GetStatisticDataCommand::serialize(unsigned char*, unsigned int)
{
    itsTelegramLog += TelegramDump::telegramLine(TelegramDump::Transmit, GetStatisticDataName);
    return true;
}

bool GetStatisticDataCommand::deserialize(unsigned char* buffer, unsigned int length)
{
    // The check comes before any write, so a short answer leaves the previous values in place.
    // Bytes past 115 are not decoded but still appear in the logged answer.
    if (buffer == nullptr || length < PayloadSize)
        return false;
    itsTransactionId = buffer[0];
    // Byte 0 is the transaction ID. Block 0 starts at byte 1 with its configuration ID, followed
    // by 14 four-byte counters at bytes 2 to 57. Block 1 starts at byte 58, with counters at bytes
    // 59 to 114, which is why 115 bytes are required.
    for (int b = 0; b < Blocks; ++b) {
        const unsigned char* block = buffer + BlockOffset[b];
        itsConfigurationId[b] = block[0];
        for (int i = 0; i < CountersPerBlock; ++i) {
            const unsigned char* p = block + 1 + 4 * i;
            // Little-endian: bytes 0x10 0x27 0x00 0x00 give 10000.
            itsCounters[b][i] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        }
    }
    itsTelegramLog += TelegramDump::telegramLine(TelegramDump::Receive, GetStatisticDataName, buffer, length);
    return true;
}

uint8_t GetStatisticDataCommand::transactionId() const
{
    return itsTransactionId;
}

uint8_t GetStatisticDataCommand::configurationId(int block) const
{
    // An out-of-range block returns 0, which cannot be told apart from a real configuration ID of
    // 0.
    return block >= 0 && block < Blocks ? itsConfigurationId[block] : 0;
}

uint32_t GetStatisticDataCommand::counter(int block, int index) const
{
    // Out-of-range input returns 0, just like a counter that really reads zero.
    if (block < 0 || block >= Blocks || index < 0 || index >= CountersPerBlock)
        return 0;
    return itsCounters[block][index];
}

QStringList GetStatisticDataCommand::counterNames()
{
    // Built once on the first call. There are fourteen names, one per counter index, in the order
    // record() writes the counters.
    static const QStringList names = {
        QStringLiteral("NIMBUSX_COM_TDCIF_STATUS"),         QStringLiteral("NIMBUSX_COM_ITERATIONS_CONFIGURED"),
        QStringLiteral("NIMBUSX_COM_REMAINING_ITERATIONS"), QStringLiteral("NIMBUSX_COM_ACCUMULATED_HITS"),
        QStringLiteral("NIMBUSX_COM_RAW_HITS_TDC0"),        QStringLiteral("NIMBUSX_COM_RAW_HITS_TDC1"),
        QStringLiteral("NIMBUSX_COM_RAW_HITS_TDC2"),        QStringLiteral("NIMBUSX_COM_RAW_HITS_TDC3"),
        QStringLiteral("NIMBUSX_COM_RAW_HITS_TDC4"),        QStringLiteral("NIMBUSX_COM_SATURATION_CNT_TDC0"),
        QStringLiteral("NIMBUSX_COM_SATURATION_CNT_TDC1"),  QStringLiteral("NIMBUSX_COM_SATURATION_CNT_TDC2"),
        QStringLiteral("NIMBUSX_COM_SATURATION_CNT_TDC3"),  QStringLiteral("NIMBUSX_COM_SATURATION_CNT_TDC4"),
    };
    return names;
}

QString GetStatisticDataCommand::telegramLog() const
{
    return itsTelegramLog;
}

QString GetStatisticDataCommand::record() const
{
    const QLatin1Char sep(';');
    // The timestamp is taken when record() is called, not when the answer was decoded.
    QString text =
        QLatin1String("#STATISTIC;") + QString::number(CommandClock::now()) + sep + QString::number(itsTransactionId);
    // Each block writes its configuration ID and then its 14 counters. With the tag, timestamp and
    // transaction ID, a line has 3 + 2 × 15 = 33 fields.
    for (int b = 0; b < Blocks; ++b) {
        text += sep + QString::number(itsConfigurationId[b]);
        for (int i = 0; i < CountersPerBlock; ++i)
            text += sep + QString::number(itsCounters[b][i]);
    }
    return text + LogFormat::lineEnd();
}

QString GetStatisticDataCommand::header()
{
    // The block columns are appended twice, once per block, so the header has the same 33 fields
    // as record().
    const QString block = QLatin1String(";Configuration ID;") + counterNames().join(QLatin1Char(';'));
    return QLatin1String("#STATISTIC;Timestamp;Transaction ID") + block + block + LogFormat::lineEnd();
}

bool GetStatisticDataCommand::xmlSerialize(QXmlStreamWriter* xml, unsigned int telegramType)
{
    if (!xml)
        return false;
    SensorTelegram::begin(this, xml, telegramType, QStringLiteral("GetStatisticData"));
    // Type 0 writes only the element frame; any other type also writes the transaction ID as hex.
    if (telegramType != 0)
        SensorTelegram::writeHex(xml, QStringLiteral("TransactionId"), itsTransactionId, true);
    SensorTelegram::end(xml);
    return true;
}

bool GetStatisticDataCommand::xmlDeserialize(QXmlStreamReader* xml)
{
    KEL_ASSERT_NOT_NULL(xml);
    KelCore::Tools::XmlMapper mapper;
    QString ignored;
    // The transaction ID is read into a discarded local, so no member changes. The return value
    // only reports whether parsing succeeded.
    SensorTelegram::skip(mapper, {QStringLiteral("TransactionId")}, &ignored);
    return mapper.tryParse(xml);
}

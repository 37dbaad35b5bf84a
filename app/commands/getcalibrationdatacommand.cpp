// SPDX-License-Identifier: GPL-3.0-or-later
#include "getcalibrationdatacommand.h"

#include "Tools/xmlmapper.h"
#include "commandclock.h"
#include "kelassert.h"
#include "logformat.h"
#include "sensortelegram.h"
#include "telegramdump.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cstring>

namespace {

// The command name in every dump line this command writes.
const QString GetCalibrationDataName = QStringLiteral("GET_CALIBRATION_DATA");
// A calibration block with this byte set was not accepted by the sensor.
constexpr int StatusByte = 184;

} // namespace

GetCalibrationDataCommand::GetCalibrationDataCommand()
    : SerializableComObject(Protocol, 1, MaxPayload, RequestAndResponse, 9),
      itsOperation(ReadCalibration),
      itsTransactionId(0)
{
    std::memset(itsData, 0, sizeof itsData);
    // Besides selecting a read, setOperation empties the log and text and zeroes the transaction
    // ID, so a fresh command holds no answer.
    setOperation(ReadCalibration);
}

// Log, text and the whole data block carry over, so a clone still reports isCalibrationValid and
// calibrationText of the last answer.
GetCalibrationDataCommand::GetCalibrationDataCommand(const GetCalibrationDataCommand& other)
    : IErrorSource(other),
      IComObject(other),
      ISerializable(other),
      SerializableComObject(other),
      IXmlSerializable(other),
      itsTelegramLog(other.itsTelegramLog),
      itsCalibrationText(other.itsCalibrationText),
      itsOperation(other.itsOperation),
      itsTransactionId(0)
{
    std::memcpy(itsData, other.itsData, sizeof itsData);
}

GetCalibrationDataCommand::~GetCalibrationDataCommand() = default;

KelCore::Communication::IComObject* GetCalibrationDataCommand::clone()
{
    return new GetCalibrationDataCommand(*this);
}

void GetCalibrationDataCommand::setOperation(uint8_t operation)
{
    // Every execution prepared here starts from a zero block, so isCalibrationValid stays false
    // until an answer sets some byte.
    itsTransactionId = 0;
    itsOperation = operation;
    itsTelegramLog.clear();
    itsCalibrationText.clear();
    std::memset(itsData, 0, sizeof itsData);
}

bool GetCalibrationDataCommand::serialize(unsigned char* buffer, unsigned int capacity)
{
    if (buffer == nullptr || capacity < 1)
        return false;
    // The request is the operation byte alone: 0 new calibration, 1 clear, 2 read.
    buffer[0] = itsOperation;
    itsTelegramLog += TelegramDump::telegramLine(TelegramDump::Transmit, GetCalibrationDataName, buffer, 1);
    return true;
}

bool GetCalibrationDataCommand::deserialize(unsigned char* buffer, unsigned int length)
{
    if (buffer == nullptr || length == 0)
        return false;
    // Example: a 1000-byte answer is cut to 753, one transaction byte and 752 data bytes that
    // exactly fill itsData; a 1-byte answer yields no data bytes.
    const unsigned int used = std::min(length, MaxPayload);
    itsTransactionId = buffer[0];
    // appendHexFields appends, so the previous answer's text is cleared first.
    itsCalibrationText.clear();
    LogFormat::appendHexFields(itsCalibrationText, buffer + 1, used - 1, true);
    itsCalibrationText += LogFormat::lineEnd();
    std::memcpy(itsData, buffer + 1, used - 1);
    // The dump shows the raw answer, transaction byte included, up to the capped length.
    itsTelegramLog += TelegramDump::telegramLine(TelegramDump::Receive, GetCalibrationDataName, buffer, used);
    return true;
}

uint8_t GetCalibrationDataCommand::operation() const
{
    return itsOperation;
}

uint8_t GetCalibrationDataCommand::transactionId() const
{
    return itsTransactionId;
}

const uint8_t* GetCalibrationDataCommand::calibrationData() const
{
    return itsData;
}

bool GetCalibrationDataCommand::isCalibrationValid() const
{
    // An all-zero block, as left by setOperation or seen before any answer, never counts as valid,
    // even though its status byte is 0.
    const bool anySet = std::any_of(std::begin(itsData), std::end(itsData), [](uint8_t b) { return b != 0; });
    return anySet && itsData[StatusByte] == 0;
}

QString GetCalibrationDataCommand::telegramLog() const
{
    return itsTelegramLog;
}

QString GetCalibrationDataCommand::calibrationText() const
{
    return itsCalibrationText;
}

QString GetCalibrationDataCommand::record() const
{
    if (itsCalibrationText.isEmpty())
        return QString();
    const QLatin1Char sep(';');
    // The timestamp is taken when record is called, not when the answer arrived; calibrationText
    // supplies the separators of the data fields and the line end.
    return QLatin1String("#CAL;") + QString::number(CommandClock::now()) + sep + QString::number(itsTransactionId) + sep
           + QString::number(itsOperation) + itsCalibrationText;
}

QString GetCalibrationDataCommand::header()
{
    return QStringLiteral("#CAL;Timestamp;Transaction ID;Operation;Calibration Data\r\n");
}

bool GetCalibrationDataCommand::xmlSerialize(QXmlStreamWriter* xml, unsigned int telegramType)
{
    if (!xml)
        return false;
    SensorTelegram::begin(this, xml, telegramType, QStringLiteral("GetCalibrationData"));
    SensorTelegram::writeHex(xml, QStringLiteral("Operation"), itsOperation, false);
    // A request (telegram type 0) carries only the operation; other types add the transaction ID
    // received.
    if (telegramType != 0)
        SensorTelegram::writeHex(xml, QStringLiteral("TransactionId"), itsTransactionId, true);
    SensorTelegram::end(xml);
    return true;
}

bool GetCalibrationDataCommand::xmlDeserialize(QXmlStreamReader* xml)
{
    KEL_ASSERT_NOT_NULL(xml);
    unsigned char operation = 0;
    KelCore::Tools::XmlMapper mapper;
    mapper.addEntry(KelCore::Tools::XmlMappingEntry(QStringLiteral("Operation"), &operation, 16, false));
    QString ignored;
    // TransactionId elements are accepted but discarded.
    SensorTelegram::skip(mapper, {QStringLiteral("TransactionId")}, &ignored);
    if (!mapper.tryParse(xml))
        return false;
    // Only a successful parse changes the command; setOperation then drops any earlier answer and
    // its transaction ID.
    setOperation(operation);
    return true;
}

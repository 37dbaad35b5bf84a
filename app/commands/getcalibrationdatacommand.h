// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef GETCALIBRATIONDATACOMMAND_H
#define GETCALIBRATIONDATACOMMAND_H

#include "Communication/ixmlserializable.h"
#include "Communication/serializablecomobject.h"

#include <QString>

#include <cstdint>

// Runs a factory calibration, clears it, or reads the calibration data block
// back, selected by the operation byte; the answer is kept raw and as log text.
class GetCalibrationDataCommand : public KelCore::Communication::SerializableComObject,
                                  public KelCore::Communication::IXmlSerializable
{
public:
    enum Operation : uint8_t { NewCalibration = 0, ClearCalibration = 1, ReadCalibration = 2 };

    static constexpr unsigned char Protocol = 0x09;
    static constexpr unsigned int MaxPayload = 753;
    static constexpr int DataSize = 752;

    GetCalibrationDataCommand();
    // The copy starts with transaction ID 0.
    GetCalibrationDataCommand(const GetCalibrationDataCommand& other);
    ~GetCalibrationDataCommand() override;

    IComObject* clone() override;
    bool serialize(unsigned char* buffer, unsigned int capacity) override;
    // False for an empty answer; at most the first 753 bytes are used. Data
    // bytes beyond the answer keep their values.
    bool deserialize(unsigned char* buffer, unsigned int length) override;

    // Prepares the next execution and clears the previous answer.
    void setOperation(uint8_t operation);
    uint8_t operation() const;
    uint8_t transactionId() const;
    const uint8_t* calibrationData() const;
    // Some data byte is set and data byte 184 is 0.
    bool isCalibrationValid() const;

    // The telegram form (see sensorcommandset.h): what the request carries,
    // and in a response what the sensor returned.
    bool xmlSerialize(QXmlStreamWriter* xml, unsigned int telegramType) override;
    bool xmlDeserialize(QXmlStreamReader* xml) override;
    QString telegramLog() const;
    // ";" and two upper-case hex digits per data byte, then "\r\n"; empty before an answer.
    QString calibrationText() const;
    // The "#CAL" line; empty before an answer.
    QString record() const;
    static QString header();

private:
    QString itsTelegramLog;
    QString itsCalibrationText;
    uint8_t itsData[DataSize];
    uint8_t itsOperation;
    uint8_t itsTransactionId;
};

#endif // GETCALIBRATIONDATACOMMAND_H

// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef GETRESULTSCOMMAND_H
#define GETRESULTSCOMMAND_H

#include "Communication/ixmlserializable.h"
#include "Communication/serializablecomobject.h"

#include <QString>

#include <cstdint>

struct ZoneMode;

// Fetches the sensor's latest measurement frame: per zone up to two objects
// (distance in mm, confidence), per sub-frame photon counts, background light
// and temperature. Decides whether a frame is new and keeps a repeated frame
// readable for 999 ms after the last new one.
class GetResultsCommand : public KelCore::Communication::SerializableComObject,
                          public KelCore::Communication::IXmlSerializable
{
public:
    static constexpr unsigned char Protocol = 0x0F;
    static constexpr unsigned int MinPayload = 129;
    static constexpr unsigned int MaxPayload = 753;
    static constexpr int SlotCount = 72;
    static constexpr int SubFrameSlots = 4;
    static constexpr int DecodedSubFrameBytes = 128;
    static constexpr int ResultsPerObject = 18;
    static constexpr qint64 ValidityMs = 999;

    GetResultsCommand();
    // Copies the telegram log, zone mode, frame identity and the object
    // arrays; the copy has no sub-frame data and no freshness history.
    GetResultsCommand(const GetResultsCommand& other);
    ~GetResultsCommand() override;

    IComObject* clone() override;
    bool serialize(unsigned char* buffer, unsigned int capacity) override;
    // False, changing nothing, unless 129 <= length <= 753.
    bool deserialize(unsigned char* buffer, unsigned int length) override;

    // Clears the decoded frame before the next execution; freshness is kept.
    void resetResults();

    void setZoneColumns(uint8_t columns);
    void setZoneRows(uint8_t rows);
    uint8_t zoneColumns() const;
    uint8_t zoneRows() const;

    // Storage slot of a zone in the active zone mode.
    int zoneSlot(uint8_t zone) const;

    // 0 for zones above 71 and while the frame is not valid.
    uint16_t object0Distance(uint8_t zone) const;
    uint16_t object1Distance(uint8_t zone) const;
    uint8_t object0Confidence(uint8_t zone) const;
    uint8_t object1Confidence(uint8_t zone) const;

    // Per sub-frame slot (0..3); slot 0 when the frame has one sub-frame.
    uint32_t photonCount(int subFrameSlot = 0) const;
    uint32_t referencePhotonCount(int subFrameSlot = 0) const;
    uint32_t backgroundLight(int subFrameSlot = 0) const;
    int8_t temperature(int subFrameSlot = 0) const;
    uint8_t transactionId(int subFrameSlot = 0) const;

    uint32_t frameIdentity() const;
    uint32_t subFrameCount() const;
    uint32_t rawLength() const;
    const uint8_t* rawPayload() const;

    bool isNewResult() const;
    bool isResultValid() const;

    // Sets the confidence of every object that is only scatter of a stronger
    // one to 0 (see DescatteringFilter).
    void applyDescatteringFilter();
    // Process-wide; see DescatteringFilter::setThreshold.
    static void setDescatteringThreshold(uint16_t value);

    // The telegram form (see sensorcommandset.h): what the request carries,
    // and in a response what the sensor returned.
    bool xmlSerialize(QXmlStreamWriter* xml, unsigned int telegramType) override;
    bool xmlDeserialize(QXmlStreamReader* xml) override;
    QString telegramLog() const;

    // "#OBJ", "#TMP" lines, "#LIGHT" lines, "#RES" of a new frame; empty otherwise.
    QString resultRecords() const;
    // Header lines "#OBJ", "#LIGHT", "#TMP", "#RES".
    static QString resultHeaders();

    // A frame read back from a measurement log instead of decoded from an
    // answer (see MeasurementLogReader). beginLoggedFrame clears the frame and
    // forgets the freshness history; the objects of a storage slot, a
    // sub-frame's figures and the raw payload (at most 752 bytes, may be
    // empty) are then filled in as the log holds them. The frame counts as
    // new and valid, so the views show it and resultRecords writes it again.
    // Out-of-range slots are ignored.
    void beginLoggedFrame(uint32_t subFrameCount);
    void setLoggedObjects(int slot, uint16_t distance0, uint8_t confidence0, uint16_t distance1, uint8_t confidence1);
    void setLoggedSubFrame(int subFrameSlot, uint8_t transactionId, int8_t temperature, uint32_t photonCount,
                           uint32_t referencePhotonCount, uint32_t backgroundLight);
    void setLoggedRawPayload(const uint8_t* data, uint32_t length);

private:
    void decodeSubFrame(const uint8_t* subFrame, int subFrameSlot);
    uint16_t valueAt(const uint16_t* values, uint8_t zone) const;
    uint8_t valueAt(const uint8_t* values, uint8_t zone) const;
    void clearFrame();

    QString itsTelegramLog;
    uint8_t itsZoneColumns;
    uint8_t itsZoneRows;
    // The table row of the zone columns: how results are placed and found.
    const ZoneMode* itsZoneMode;
    uint16_t itsObject0Distance[SlotCount];
    uint16_t itsObject1Distance[SlotCount];
    uint8_t itsObject0Confidence[SlotCount];
    uint8_t itsObject1Confidence[SlotCount];
    uint32_t itsFrameIdentity;
    uint32_t itsSubFrameCount;
    uint32_t itsRawLength;
    uint8_t itsRawPayload[MaxPayload - 1];
    qint64 itsLastNewFrameTime;
    int32_t itsLastIdentity;
    uint8_t itsTransactionId[SubFrameSlots];
    uint32_t itsPhotonCount[SubFrameSlots];
    uint32_t itsReferencePhotonCount[SubFrameSlots];
    uint32_t itsBackgroundLight[SubFrameSlots];
    int8_t itsTemperature[SubFrameSlots];
    bool itsIsNewResult;
    bool itsIsResultValid;
};

#endif // GETRESULTSCOMMAND_H

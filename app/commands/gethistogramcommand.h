// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef GETHISTOGRAMCOMMAND_H
#define GETHISTOGRAMCOMMAND_H

#include "Communication/ixmlserializable.h"
#include "Communication/serializablecomobject.h"

#include <QHash>
#include <QString>
#include <QVector>

#include <cstdint>

// Fetches one raw time-of-flight histogram per execution: electrical
// calibration (256 bins), long range of one zone channel or reference (128
// bins each). The module tags every histogram; the tag goes back with the
// next request for the same histogram, and a bare tag answers "nothing newer".
class GetHistogramCommand : public KelCore::Communication::SerializableComObject,
                            public KelCore::Communication::IXmlSerializable
{
public:
    enum Kind : uint8_t { ElectricalCalibration = 0, LongRange = 2, Reference = 4 };

    static constexpr unsigned char Protocol = 0x01;
    static constexpr unsigned int RequestSize = 6;
    static constexpr unsigned int MaxPayload = 1028;
    static constexpr int CalibrationBins = 256;
    static constexpr int LongRangeBins = 128;
    static constexpr int CalibrationChannels = 5;
    static constexpr int WireChannels = 20;

    GetHistogramCommand();
    GetHistogramCommand(const GetHistogramCommand& other);
    ~GetHistogramCommand() override;

    IComObject* clone() override;
    // False when the capacity is below 6 bytes.
    bool serialize(unsigned char* buffer, unsigned int capacity) override;
    // A bare tag (4 bytes) keeps the previous bins and produces no record; a
    // shorter answer, or one too short for all bins of its kind, fails and
    // changes neither the bins nor the tags.
    bool deserialize(unsigned char* buffer, unsigned int length) override;

    // Chooses the histogram of the next execution; zone columns select the
    // long-range channel table.
    void setup(uint8_t kind, uint8_t channel, uint8_t zoneColumns);
    // Clears the request and all stored bins; tags are kept.
    void reset();

    uint8_t requestedKind() const;
    uint8_t requestedChannel() const;
    uint8_t wireKind() const;
    uint8_t wireChannel() const;
    uint8_t zoneColumns() const;
    // Wire kind * 256 + wire channel.
    uint16_t histogramKey() const;
    // Last tag received for a wire kind and channel; 0 before any.
    uint32_t tag(uint8_t wireKind, uint8_t wireChannel) const;

    // The bins of the histogram chosen by setup (the previous ones after a
    // bare-tag answer); empty for unknown kinds.
    QVector<double> histogramValues() const;

    // The telegram form (see sensorcommandset.h): what the request carries,
    // and in a response what the sensor returned.
    bool xmlSerialize(QXmlStreamWriter* xml, unsigned int telegramType) override;
    bool xmlDeserialize(QXmlStreamReader* xml) override;
    QString telegramLog() const;
    // The "#HECAL", "#HLONG" or "#HOCAL" line of the last decoded histogram; empty when none.
    QString record() const;
    // Header lines of every histogram record kind.
    static QString header();

private:
    static uint16_t key(uint8_t wireKind, uint8_t wireChannel);
    int binCount() const;

    QString itsTelegramLog;
    QString itsRecord;
    QHash<uint16_t, uint32_t> itsTags;
    uint8_t itsRequestedKind;
    uint8_t itsRequestedChannel;
    uint8_t itsWireChannel;
    uint8_t itsWireKind;
    uint8_t itsZoneColumns;
    uint32_t itsCalibrationHistograms[CalibrationChannels][CalibrationBins];
    uint32_t itsLongRangeHistograms[WireChannels][LongRangeBins];
};

#endif // GETHISTOGRAMCOMMAND_H

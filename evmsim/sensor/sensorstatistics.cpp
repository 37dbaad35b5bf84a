// SPDX-License-Identifier: GPL-3.0-or-later
#include "sensorstatistics.h"

#include "targetconfiguration.h"

#include <QtEndian>

namespace EvmSim {

// Assigning a default-constructed object sets every counter back to zero.
void SensorStatistics::reset()
{
    *this = SensorStatistics();
}

void SensorStatistics::addMeasurements(quint64 measurements, const SimulatedFrame& frame)
{
    // The background is shared equally over the results, and integer division drops the remainder.
    const quint64 backgroundPerResult = frame.backgroundLight / ZoneLayout::ResultsPerObject;
    for (int result = 0; result < ZoneLayout::ResultsPerObject; ++result) {
        // Results are handed out to the converters in turn: results 0, 5, 10 and so on count on
        // converter 0.
        const int converter = result % Converters;
        // Per measurement, each result counts the photons of both objects plus its background
        // share.
        const quint64 hits = quint64(frame.first[result].photons) + frame.second[result].photons + backgroundPerResult;
        itsRawHits[0][converter] += measurements * hits;
        itsAccumulatedHits[0] += measurements * hits;
        // Confidence 255 is the ceiling detect clamps to, so a first object at the ceiling counts
        // as a saturation.
        if (frame.first[result].confidence == 255)
            itsSaturations[0][converter] += measurements;
    }
    const quint64 reference = frame.referencePhotons;
    // The reference light is split 55/45 between converters 0 and 1. Computing the second share by
    // subtraction keeps the two summing exactly: 110001 gives 60500 and 49501.
    itsRawHits[1][0] += measurements * (reference * 55 / 100);
    itsRawHits[1][1] += measurements * (reference - reference * 55 / 100);
    itsAccumulatedHits[1] += measurements * reference;
}

QByteArray SensorStatistics::payload(quint8 transactionId, const TargetConfiguration& config,
                                     quint32 remainingIterations) const
{
    QByteArray payload(PayloadSize, '\0');
    auto* bytes = reinterpret_cast<uchar*>(payload.data());
    bytes[0] = transactionId;
    const quint8 configurationIds[2] = {config.spadMap().id, 0};
    for (int block = 0; block < 2; ++block) {
        // Each block takes 1 configuration byte and 14 four-byte counters, 57 bytes, after the
        // transaction byte: 1 + 2 * 57 = 115 = PayloadSize.
        uchar* start = bytes + 1 + block * (1 + 4 * CounterCount);
        start[0] = configurationIds[block];
        quint32 counters[CounterCount] = {};
        counters[0] = 0; // converter interface status: no fault
        counters[1] = config.iterations();
        counters[2] = remainingIterations;
        // The casts keep the low 32 bits of the 64-bit totals, which gives the 32-bit wrap-around.
        counters[3] = static_cast<quint32>(itsAccumulatedHits[block]);
        for (int converter = 0; converter < Converters; ++converter) {
            counters[4 + converter] = static_cast<quint32>(itsRawHits[block][converter]);
            counters[9 + converter] = static_cast<quint32>(itsSaturations[block][converter]);
        }
        for (int i = 0; i < CounterCount; ++i)
            qToLittleEndian<quint32>(counters[i], start + 1 + 4 * i);
    }
    return payload;
}

} // namespace EvmSim

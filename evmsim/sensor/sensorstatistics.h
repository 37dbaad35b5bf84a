// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef SENSORSTATISTICS_H
#define SENSORSTATISTICS_H

#include "simulatedframe.h"

#include <QByteArray>
#include <QtGlobal>

namespace EvmSim {

class TargetConfiguration;

// The sensor's measurement statistics: hit and saturation counters of its
// five time-to-digital converters, for the zone measurement (block 1, named
// by the SPAD map) and the reference measurement (block 2, configuration 0).
// The counters run on and wrap at 32 bits like the sensor's registers.
class SensorStatistics
{
public:
    static constexpr int CounterCount = 14;
    static constexpr int Converters = 5;
    static constexpr int PayloadSize = 115;

    void reset();
    // Counts `measurements` more measurements that looked like `frame`.
    void addMeasurements(quint64 measurements, const SimulatedFrame& frame);
    QByteArray payload(quint8 transactionId, const TargetConfiguration& config, quint32 remainingIterations) const;

private:
    quint64 itsAccumulatedHits[2] = {};
    quint64 itsRawHits[2][Converters] = {};
    quint64 itsSaturations[2][Converters] = {};
};

} // namespace EvmSim

#endif // SENSORSTATISTICS_H

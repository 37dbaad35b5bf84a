// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef HISTOGRAMGENERATOR_H
#define HISTOGRAMGENERATOR_H

#include "simulatedframe.h"

#include <QVector>
#include <QtGlobal>

namespace EvmSim {

// Builds the raw time-of-flight histograms that belong to a measurement:
// zone channels with a peak at each object of their zone, reference channels
// with the peak of the internal light path, and the electrical calibration
// histograms of the five time-to-digital converters.
class HistogramGenerator
{
public:
    // 250 ps per bin: light travels 37.5 mm there and back.
    static constexpr double BinWidthMm = 37.5;
    static constexpr int LongRangeBins = 128;
    static constexpr int ElectricalCalibrationBins = 256;
    static constexpr int LongRangeChannels = 20; // 0 and 10 are the reference channels
    static constexpr int ElectricalCalibrationChannels = 5;
    static constexpr double ReferencePeakBin = 4.0;
    static constexpr int ElectricalCalibrationPeriodBins = 32;

    static bool isReferenceChannel(int wireChannel) { return wireChannel == 0 || wireChannel == 10; }

    // Channel 0..19; the zone of a zone channel follows the frame's zone mode,
    // a channel without a zone in that mode shows background only.
    static QVector<quint32> longRange(const SimulatedFrame& frame, int wireChannel, quint64 seed);
    // Converter 0..4.
    static QVector<quint32> electricalCalibration(const SimulatedFrame& frame, int channel, quint64 seed);
};

} // namespace EvmSim

#endif // HISTOGRAMGENERATOR_H

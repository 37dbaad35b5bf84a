// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef MEASUREMENTTIMELINE_H
#define MEASUREMENTTIMELINE_H

#include <QtGlobal>

namespace EvmSim {

// When the sensor's measurements complete. Measurements are numbered from 0
// over the sensor's whole life; a sequence runs at one period from an epoch
// until the configuration changes or a calibration interrupts it.
class MeasurementTimeline
{
public:
    // Power-up: measurement 0 is complete at `nowUs`.
    void powerUp(qint64 nowUs, qint64 periodUs);
    // A new sequence from `nowUs` after measurement `lastIndex`, which stays
    // the latest until the first one of the new sequence completes a period later.
    void restart(qint64 nowUs, qint64 periodUs, qint64 lastIndex);

    // The newest complete measurement at `nowUs` (never older than the
    // sequence start, also when the clock goes back).
    qint64 latest(qint64 nowUs) const;
    // When measurement `index` of this sequence completes (earlier indices
    // are placed as if the sequence had run before its epoch).
    qint64 completionTime(qint64 index) const;
    // Whether measurement `index` was taken in the current sequence.
    bool isInSequence(qint64 index) const { return index > itsBase; }
    // How far the measurement in progress at `nowUs` is, 0..1.
    double progress(qint64 nowUs) const;
    qint64 periodUs() const { return itsPeriodUs; }

private:
    qint64 itsEpochUs = 0;
    qint64 itsBase = -1;
    qint64 itsPeriodUs = 1;
};

} // namespace EvmSim

#endif // MEASUREMENTTIMELINE_H

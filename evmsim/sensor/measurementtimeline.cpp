// SPDX-License-Identifier: GPL-3.0-or-later
#include "measurementtimeline.h"

namespace EvmSim {

// Placing the epoch one period before `nowUs` with base -1 makes latest(nowUs) = -1 + 1 = 0.
void MeasurementTimeline::powerUp(qint64 nowUs, qint64 periodUs)
{
    // Holding the period at 1 µs or more keeps latest and progress from dividing by zero.
    itsPeriodUs = periodUs > 0 ? periodUs : 1;
    itsBase = -1;
    itsEpochUs = nowUs - itsPeriodUs;
}

// With base `lastIndex` at `nowUs`, latest returns `lastIndex` until `nowUs` plus one period.
void MeasurementTimeline::restart(qint64 nowUs, qint64 periodUs, qint64 lastIndex)
{
    itsPeriodUs = periodUs > 0 ? periodUs : 1;
    itsBase = lastIndex;
    itsEpochUs = nowUs;
}

qint64 MeasurementTimeline::latest(qint64 nowUs) const
{
    if (nowUs <= itsEpochUs)
        return itsBase;
    // Counts whole periods since the epoch: base 5, 2500 µs after the epoch and a period of 1000
    // µs give 7.
    return itsBase + (nowUs - itsEpochUs) / itsPeriodUs;
}

qint64 MeasurementTimeline::completionTime(qint64 index) const
{
    return itsEpochUs + (index - itsBase) * itsPeriodUs;
}

double MeasurementTimeline::progress(qint64 nowUs) const
{
    if (nowUs <= itsEpochUs)
        return 0.0;
    // The remainder of the current period; in the example above, 500 / 1000 = 0.5.
    return static_cast<double>((nowUs - itsEpochUs) % itsPeriodUs) / itsPeriodUs;
}

} // namespace EvmSim

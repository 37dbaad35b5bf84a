// SPDX-License-Identifier: GPL-3.0-or-later
#include "targetconfiguration.h"

#include <QtEndian>
#include <cmath>

namespace EvmSim {

namespace {

// Full 8 x 8 frames per second for a number of kilo-iterations; above 1900 k
// the time grows in proportion to the iterations.
double eightByEightFramesPerSecond(double k)
{
    // The curve is piecewise linear and continuous at every breakpoint: 15, 10, 7.5, 4, then 1 at
    // 1900 k, which matches 1900 / k. At 550 k it gives 4 − 50/1400 × 3 ≈ 3.89.
    if (k < 125.0)
        return 15.0;
    if (k < 190.0)
        return 15.0 - (k - 125.0) / 65.0 * 5.0;
    if (k < 260.0)
        return 10.0 - (k - 190.0) / 70.0 * 2.5;
    if (k < 500.0)
        return 7.5 - (k - 260.0) / 240.0 * 3.5;
    if (k < 1900.0)
        return 4.0 - (k - 500.0) / 1400.0 * 3.0;
    return 1900.0 / k;
}

} // namespace

TargetConfiguration::TargetConfiguration()
{
    // Map 1 in 3 x 3 is in the table, so the result of the lookup is ignored.
    SpadMap::find(1, 3, 3, itsSpadMap);
}

bool TargetConfiguration::fromPayload(const QByteArray& payload, TargetConfiguration& config)
{
    if (payload.size() != PayloadSize)
        return false;
    const auto* bytes = reinterpret_cast<const uchar*>(payload.constData());
    const quint8 histograms = bytes[0];
    const quint8 range = bytes[1];
    const quint32 iterations = qFromLittleEndian<quint32>(bytes + 2);
    const quint8 threshold = bytes[6];
    const quint8 rows = bytes[7];
    const quint8 columns = bytes[8];
    const quint8 spadMapId = bytes[9];
    const quint8 shortRange = bytes[11];
    // Bytes 10 and 12 are reserved and ignored.

    SpadMap map;
    // Each flag byte must be exactly 0 or 1.
    if (histograms > 1 || range > 1 || shortRange > 1)
        return false;
    if (iterations == 0 || iterations > MaximumIterations)
        return false;
    if (!SpadMap::find(spadMapId, columns, rows, map))
        return false;

    // Fields are written only after every check passes, so a refused payload leaves config
    // unchanged.
    config.itsHistogramsEnabled = histograms == 1;
    config.itsRange = range;
    config.itsIterations = iterations;
    config.itsThreshold = threshold;
    config.itsSpadMap = map;
    config.itsShortRange = shortRange == 1;
    return true;
}

qint64 TargetConfiguration::measurementPeriodUs() const
{
    const double k = kiloIterations();
    double periodMs;
    // A full 8 x 8 frame takes four sub-captures, so the period is a quarter of the frame time. At
    // 550 k this is about 64.2 ms; outside 8 x 8 it is 3 + 27.5 = 30.5 ms, i.e. 30 500 µs.
    if (isEightByEight())
        periodMs = 1000.0 / (4.0 * eightByEightFramesPerSecond(k));
    else
        periodMs = 3.0 + 0.05 * k;
    return static_cast<qint64>(std::llround(periodMs * 1000.0));
}

double TargetConfiguration::maximumRangeMm() const
{
    // Short range overrides the range byte.
    if (itsShortRange)
        return 1400.0;
    return itsRange == 0 ? 2500.0 : 5000.0;
}

} // namespace EvmSim

// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibrationblock.h"

#include "histogramgenerator.h"
#include "noisesource.h"
#include "targetconfiguration.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>

namespace EvmSim {

// All noise comes from one source seeded by `seed`, a fixed tag and `number`, which is why equal
// arguments give an equal block. The draw order is temperature, reference peak, then offset and
// crosstalk per channel, then the gains; changing it changes every later value.
QByteArray CalibrationBlock::measure(quint32 number, const TargetConfiguration& config, qint8 temperature, quint64 seed)
{
    uchar bytes[Size] = {};
    NoiseSource noise(NoiseSource::mix(seed, 0xCA1Bu, number));

    qToLittleEndian<quint32>(number, bytes);
    bytes[4] = static_cast<uchar>(config.zoneColumns());
    bytes[5] = static_cast<uchar>(config.zoneRows());
    bytes[6] = config.spadMap().id;
    bytes[7] = config.shortRange() ? 1 : 0;
    // Stored in 0.1 degree steps with noise added. For example, 31 degrees with a draw of 1.4
    // gives 310 + 1 = 311.
    qToLittleEndian<qint16>(static_cast<qint16>(temperature * 10 + std::lround(noise.gaussian(0.0, 2.0))), bytes + 8);
    const double referencePeak = HistogramGenerator::ReferencePeakBin + noise.gaussian(0.0, 0.05);
    // Stored as the bin position times 64, so a peak at 4.02 bins is written as lround(257.28) =
    // 257.
    qToLittleEndian<quint16>(static_cast<quint16>(std::lround(referencePeak * 64.0)), bytes + 10);
    for (int channel = 0; channel < HistogramGenerator::LongRangeChannels; ++channel) {
        uchar* entry = bytes + 12 + 4 * channel;
        // The clamps keep both values well inside their 16-bit fields, so the casts cannot wrap.
        const double offset = std::clamp(noise.gaussian(0.0, 6.0), -30.0, 30.0);
        const double crosstalk = std::clamp(noise.gaussian(320.0, 60.0), 50.0, 1000.0);
        qToLittleEndian<qint16>(static_cast<qint16>(std::lround(offset)), entry);
        qToLittleEndian<quint16>(static_cast<quint16>(std::lround(crosstalk)), entry + 2);
    }
    for (int converter = 0; converter < HistogramGenerator::ElectricalCalibrationChannels; ++converter) {
        // Stored as a 16.16 fixed-point gain. A draw of 0.01 gives 65536 * 1.01 = 66191.36, which
        // is written as 66191.
        const double gain = 65536.0 * (1.0 + std::clamp(noise.gaussian(0.0, 0.03), -0.2, 0.2));
        qToLittleEndian<quint32>(static_cast<quint32>(std::lround(gain)), bytes + 92 + 4 * converter);
    }
    bytes[StatusOffset] = 0;
    // The sum covers bytes 0..183 only and wraps at 16 bits. It excludes the status byte, the
    // checksum itself and the version; the reserved bytes 112..183 add nothing because the array
    // starts zeroed.
    quint16 sum = 0;
    for (int i = 0; i < StatusOffset; ++i)
        sum = static_cast<quint16>(sum + bytes[i]);
    qToLittleEndian<quint16>(sum, bytes + ChecksumOffset);
    bytes[Size - 1] = FormatVersion;
    return QByteArray(reinterpret_cast<const char*>(bytes), Size);
}

// All zeros, so the calibration number, the checksum and even the format version byte read as 0.
QByteArray CalibrationBlock::cleared()
{
    return QByteArray(Size, '\0');
}

} // namespace EvmSim

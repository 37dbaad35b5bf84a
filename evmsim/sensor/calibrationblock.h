// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef CALIBRATIONBLOCK_H
#define CALIBRATIONBLOCK_H

#include <QByteArray>
#include <QtGlobal>

namespace EvmSim {

class TargetConfiguration;

// The sensor's calibration data block. Layout (little-endian):
//   0  uint32  calibration number (0 only when cleared)
//   4  uint8   zone columns, 5 zone rows, 6 SPAD map, 7 short-range mode at calibration
//   8  int16   die temperature at calibration, 0.1 degree Celsius
//  10  uint16  reference peak position, 1/64 bin
//  12  20 x (int16 distance offset in mm, uint16 cover-glass crosstalk) per histogram channel
//  92  5 x uint32 converter gain, 1/65536
// 112  reserved, zero
// 184  uint8   status: 0 valid
// 185  uint16  sum of bytes 0..183
// 187  uint8   block format version
// A cleared block is all zeros.
class CalibrationBlock
{
public:
    static constexpr int Size = 188;
    static constexpr int StatusOffset = 184;
    static constexpr int ChecksumOffset = 185;
    static constexpr quint8 FormatVersion = 1;

    // The block a calibration run produces; the same arguments give the same block.
    static QByteArray measure(quint32 number, const TargetConfiguration& config, qint8 temperature, quint64 seed);
    static QByteArray cleared();
};

} // namespace EvmSim

#endif // CALIBRATIONBLOCK_H

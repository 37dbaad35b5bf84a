// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef TARGETCONFIGURATION_H
#define TARGETCONFIGURATION_H

#include "spadmap.h"

#include <QByteArray>
#include <QtGlobal>

namespace EvmSim {

// The measurement configuration the host sends (zone mode, SPAD map,
// iterations, threshold, range, histograms, short-range mode) and what the
// sensor derives from it: the measurement period and the detection range.
class TargetConfiguration
{
public:
    static constexpr int PayloadSize = 13;
    static constexpr quint32 MaximumIterations = 65535u * 1024u;

    // The configuration after power-up: 3 x 3 on the 33 x 32 degree map,
    // 550 k iterations, threshold 6, 5 m range, no histograms.
    TargetConfiguration();

    // Reads a request payload of PayloadSize bytes. False, leaving `config`
    // untouched, for a wrong size or a value the sensor cannot run. Whether
    // the sensor variant offers the zone mode or short range is not checked here.
    static bool fromPayload(const QByteArray& payload, TargetConfiguration& config);

    bool histogramsEnabled() const { return itsHistogramsEnabled; }
    quint8 range() const { return itsRange; }
    quint32 iterations() const { return itsIterations; }
    quint8 threshold() const { return itsThreshold; }
    int zoneRows() const { return itsSpadMap.rows; }
    int zoneColumns() const { return itsSpadMap.columns; }
    const SpadMap& spadMap() const { return itsSpadMap; }
    bool shortRange() const { return itsShortRange; }

    double kiloIterations() const { return itsIterations / 1024.0; }
    bool isEightByEight() const { return itsSpadMap.columns == 8; }
    // One sub-frame per answer, or four sub-captures in the 8 x 8 mode.
    int subFramesPerAnswer() const { return isEightByEight() ? 4 : 1; }
    // Time between two measurements; in the 8 x 8 mode between two sub-captures.
    qint64 measurementPeriodUs() const;
    // Objects farther away than this are not reported.
    double maximumRangeMm() const;
    // Histograms are only taken outside the 8 x 8 mode.
    bool takesHistograms() const { return itsHistogramsEnabled && !isEightByEight(); }

private:
    bool itsHistogramsEnabled = false;
    quint8 itsRange = 1;
    quint32 itsIterations = 550u * 1024u;
    quint8 itsThreshold = 6;
    SpadMap itsSpadMap;
    bool itsShortRange = false;
};

} // namespace EvmSim

#endif // TARGETCONFIGURATION_H

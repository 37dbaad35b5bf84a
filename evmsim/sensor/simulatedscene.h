// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef SIMULATEDSCENE_H
#define SIMULATEDSCENE_H

#include "simulatedframe.h"

#include <QtGlobal>

namespace EvmSim {

class TargetConfiguration;

// What the simulated sensor looks at: a wall about two metres away, slightly
// tilted, and a person walking to and fro across the field of view at a
// slowly changing distance. Zones that the person covers only partly see
// both. The scene is a function of time; noise comes from the seed and the
// measurement number, so a measurement can be repeated exactly.
class SimulatedScene
{
public:
    static constexpr double WallDistanceMm = 2000.0;

    explicit SimulatedScene(quint64 seed = 1);

    void setSeed(quint64 seed) { itsSeed = seed; }
    quint64 seed() const { return itsSeed; }

    // The measurement `counter` taken at `timeUs` (sensor time) with `config`.
    SimulatedFrame measure(const TargetConfiguration& config, quint32 counter, qint64 timeUs) const;

    // Die temperature: warms up after power-on and drifts slowly.
    static qint8 temperatureAt(qint64 timeUs);

private:
    quint64 itsSeed;
};

} // namespace EvmSim

#endif // SIMULATEDSCENE_H

// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef NOISESOURCE_H
#define NOISESOURCE_H

#include <QtGlobal>

namespace EvmSim {

// Small deterministic random source. Every measurement and histogram gets its
// own source seeded from the sensor seed and its frame counter, so its content
// does not depend on how often or in which order the host asked for it.
class NoiseSource
{
public:
    explicit NoiseSource(quint64 seed);

    // Combines seed parts into one seed (order matters).
    static quint64 mix(quint64 a, quint64 b);
    static quint64 mix(quint64 a, quint64 b, quint64 c);

    quint64 next();
    // Uniform in [0, 1).
    double uniform();
    // Standard normal.
    double gaussian();
    double gaussian(double mean, double sigma);
    // Approximates a Poisson count of the given mean (normal for large means).
    double counts(double mean);

private:
    quint64 itsState;
    bool itsHasSpare = false;
    double itsSpare = 0.0;
};

} // namespace EvmSim

#endif // NOISESOURCE_H

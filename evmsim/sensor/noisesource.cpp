// SPDX-License-Identifier: GPL-3.0-or-later
#include "noisesource.h"

#include <cmath>

namespace EvmSim {

namespace {

// One SplitMix64 output step, used here to scatter seeds so that close inputs such as 1 and 2 give
// unrelated values.
quint64 splitMix(quint64 value)
{
    value += 0x9E3779B97F4A7C15ULL;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ULL;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBULL;
    return value ^ (value >> 31);
}

} // namespace

NoiseSource::NoiseSource(quint64 seed)
    : itsState(splitMix(seed))
{
}

quint64 NoiseSource::mix(quint64 a, quint64 b)
{
    // Only `a` is scrambled before the xor, so swapping `a` and `b` gives a different result.
    return splitMix(splitMix(a) ^ (b + 0x632BE59BD9B4E019ULL));
}

quint64 NoiseSource::mix(quint64 a, quint64 b, quint64 c)
{
    return mix(mix(a, b), c);
}

// Advances the state by a fixed step and scrambles the new state the same way splitMix does.
quint64 NoiseSource::next()
{
    itsState += 0x9E3779B97F4A7C15ULL;
    quint64 z = itsState;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

double NoiseSource::uniform()
{
    // The top 53 bits times 2^-53 give a value in [0, 1) that uses a double's full precision.
    return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0);
}

double NoiseSource::gaussian()
{
    // Box-Muller yields two normal values per pair of uniforms; the second one is returned on the
    // next call. The call count therefore decides which values later draws see.
    if (itsHasSpare) {
        itsHasSpare = false;
        return itsSpare;
    }
    // Box-Muller; 1 - uniform() is never 0.
    const double radius = std::sqrt(-2.0 * std::log(1.0 - uniform()));
    const double angle = 2.0 * 3.14159265358979323846 * uniform();
    itsSpare = radius * std::sin(angle);
    itsHasSpare = true;
    return radius * std::cos(angle);
}

double NoiseSource::gaussian(double mean, double sigma)
{
    return mean + sigma * gaussian();
}

double NoiseSource::counts(double mean)
{
    // Non-positive means give 0 without using any noise.
    if (mean <= 0.0)
        return 0.0;
    // A normal draw with variance equal to the mean: a mean of 100 draws around 100 with sigma 10.
    // A negative rounded result becomes 0.
    const double value = std::round(gaussian(mean, std::sqrt(mean)));
    return value < 0.0 ? 0.0 : value;
}

} // namespace EvmSim

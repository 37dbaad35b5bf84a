// SPDX-License-Identifier: GPL-3.0-or-later
#include "histogramgenerator.h"

#include "noisesource.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace EvmSim {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kPulseSigmaBins = 1.3;
constexpr double kReferenceSigmaBins = 1.0;
constexpr double kConverterSigmaBins = 0.9;

void addPeak(std::vector<double>& bins, double centre, double area, double sigma)
{
    const double height = area / (sigma * std::sqrt(2.0 * kPi));
    for (std::size_t i = 0; i < bins.size(); ++i) {
        const double x = (static_cast<double>(i) - centre) / sigma;
        if (x > -8.0 && x < 8.0)
            bins[i] += height * std::exp(-0.5 * x * x);
    }
}

// Replaces each expected value with a noisy count. The 4e9 cap keeps the conversion to quint32 in
// range.
QVector<quint32> withCountingNoise(const std::vector<double>& expected, NoiseSource& noise)
{
    QVector<quint32> bins(static_cast<int>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i)
        bins[static_cast<int>(i)] = static_cast<quint32>(std::min(noise.counts(expected[i]), 4.0e9));
    return bins;
}

} // namespace

QVector<quint32> HistogramGenerator::longRange(const SimulatedFrame& frame, int wireChannel, quint64 seed)
{
    // The seed depends on the frame counter and the channel, so the same frame and channel always
    // give the same histogram, whatever the order of requests.
    NoiseSource noise(NoiseSource::mix(seed, frame.counter, 0x4C00u + static_cast<quint64>(wireChannel)));
    // Ambient light is spread evenly over the bins; a background of 2400 gives 100 per bin.
    const double ambientPerBin = frame.backgroundLight / 24.0;
    // The reference peak moves 0.01 bin per degree away from 25; at 35 degrees it sits at 4.1.
    const double referenceCentre = ReferencePeakBin + 0.01 * (frame.temperature - 25);
    std::vector<double> expected(LongRangeBins, 0.0);

    if (isReferenceChannel(wireChannel)) {
        // The reference SPADs are shielded from ambient light.
        for (double& bin : expected)
            bin = ambientPerBin * 0.05;
        // Channel 10 sees 80 % of the reference light that channel 0 sees.
        addPeak(expected, referenceCentre, frame.referencePhotons * (wireChannel == 0 ? 1.0 : 0.8),
                kReferenceSigmaBins);
        return withCountingNoise(expected, noise);
    }

    for (double& bin : expected)
        bin = ambientPerBin;
    // Some light of the emitter reaches every zone through the cover glass.
    addPeak(expected, referenceCentre, frame.kiloIterations * 2.0, kReferenceSigmaBins);
    // A channel that maps to no result, or to a result without a zone in this mode or sub-capture,
    // keeps only ambient light and the cover-glass peak.
    const int result = ZoneLayout::resultOfHistogramChannel(wireChannel);
    if (result >= 0 && ZoneLayout::zoneOfResult(frame.zoneColumns, frame.zoneRows, frame.subCapture, result) >= 0) {
        for (const ZoneObject* object : {&frame.first[result], &frame.second[result]}) {
            if (object->isPresent())
                addPeak(expected, object->distance / BinWidthMm, object->photons, kPulseSigmaBins);
        }
    }
    return withCountingNoise(expected, noise);
}

QVector<quint32> HistogramGenerator::electricalCalibration(const SimulatedFrame& frame, int channel, quint64 seed)
{
    // Each converter has its own fixed gain and skew.
    NoiseSource converter(NoiseSource::mix(seed, 0xECA1u, static_cast<quint64>(channel)));
    // This source's seed leaves out the frame counter, so gain and skew stay the same for a
    // converter across all frames and change only with the seed and the channel.
    const double gain = 1.0 + 0.03 * converter.gaussian();
    // The skew grows by about 0.6 bin per converter: converter 2 sits near 1.2 bins plus its
    // random part.
    const double skew = 0.6 * channel + 0.2 * converter.gaussian();
    NoiseSource noise(NoiseSource::mix(seed, frame.counter, 0xEC00u + static_cast<quint64>(channel)));

    // Every bin starts from a floor of 3 expected counts.
    std::vector<double> expected(ElectricalCalibrationBins, 3.0);
    const double drift = 0.02 * (frame.temperature - 25);
    // Peaks start at bins 8, 40, 72 and so on up to 232, which makes eight per histogram.
    for (int start = 8; start < ElectricalCalibrationBins; start += ElectricalCalibrationPeriodBins)
        addPeak(expected, start + skew + drift, 6000.0 * gain, kConverterSigmaBins);
    return withCountingNoise(expected, noise);
}

} // namespace EvmSim

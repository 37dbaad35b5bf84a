// SPDX-License-Identifier: GPL-3.0-or-later
#include "simulatedscene.h"

#include "noisesource.h"
#include "targetconfiguration.h"

#include <algorithm>
#include <cmath>

namespace EvmSim {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The person: shoulder width and extent above and below the sensor's axis.
constexpr double kPersonHalfWidthM = 0.22;
constexpr double kPersonTopM = 0.80;
constexpr double kPersonBottomM = -0.95;
constexpr double kPersonReflectivity = 0.55;
constexpr double kWallReflectivity = 0.85;
// Wall depth grows by 180 mm per unit of tangent to the right, so the wall is tilted in x but flat
// in y.
constexpr double kWallTiltMmPerTangent = 180.0;

// A full zone of the plain map at 1.4 m with 550 k iterations gives this confidence.
constexpr double kConfidenceScale = 235.0;
constexpr double kConfidenceReferenceMm = 1400.0;
// Photons returned per thousand iterations by a full zone of reflectivity 1 at 1 m with signal
// factor 1.
constexpr double kPhotonsPerKiloIteration = 40.0;
// Portions of a zone smaller than this give no separate return.
constexpr double kMinimumCoverage = 0.03;

// One surface a zone sees: its distance along the viewing ray in mm, its reflectivity, and the
// share of the zone it covers.
struct Candidate
{
    double distance;
    double reflectivity;
    double coverage;
};

// A rectangle in tangent coordinates. area is only meaningful when x1 > x0 and y1 > y0, which
// callers check before using it.
struct Rect
{
    double x0, x1, y0, y1;
    double area() const { return (x1 - x0) * (y1 - y0); }
};

double radians(double degrees)
{
    return degrees * kPi / 180.0;
}

// Signal strength falls with the square of distance relative to 1.4 m. A full wall zone at 1400 mm
// with 550 k iterations and signal factor 1 gets confidence about 235 * 0.85 ≈ 200 before noise.
ZoneObject detect(const Candidate& candidate, const TargetConfiguration& config, NoiseSource& noise)
{
    ZoneObject object;
    const double k = config.kiloIterations();
    // More iterations help with the square root: 2200 k gives 2.0, clamped to 1.6; 34 k gives
    // 0.25.
    const double integration = std::clamp(std::sqrt(k / 550.0), 0.25, 1.6);
    const double falloff = std::pow(kConfidenceReferenceMm / candidate.distance, 2.0);
    const double strength =
        candidate.reflectivity * candidate.coverage * falloff * integration * config.spadMap().signalFactor;
    const double confidence = std::round(kConfidenceScale * strength + noise.gaussian(0.0, 2.0));
    // The noise is drawn for every candidate so that the rest of the frame
    // does not change when one object drops out.
    const double distanceNoise = noise.gaussian();
    // A candidate out of range or too weak gives a default ZoneObject, which is treated as absent.
    if (candidate.distance > config.maximumRangeMm())
        return object;
    if (confidence < 1.0 || confidence < config.threshold())
        return object;
    object.confidence = static_cast<quint8>(std::min(confidence, 255.0));
    // Distance noise shrinks as confidence grows: confidence 200 in long-range mode gives sigma 2
    // + 600 / 220 ≈ 4.7 mm.
    const double sigma = (config.shortRange() ? 1.0 : 2.0) + 600.0 / (object.confidence + 20.0);
    object.distance =
        static_cast<quint16>(std::clamp(std::round(candidate.distance + sigma * distanceNoise), 1.0, 65535.0));
    // The person at 1000 mm covering the whole zone with 550 k iterations returns 0.55 * 550 * 40
    // = 12100 photons.
    const double photons = candidate.reflectivity * candidate.coverage * std::pow(1000.0 / candidate.distance, 2.0) * k
                           * kPhotonsPerKiloIteration * config.spadMap().signalFactor;
    object.photons = static_cast<quint32>(std::min(photons, 4.0e9));
    return object;
}

} // namespace

SimulatedScene::SimulatedScene(quint64 seed)
    : itsSeed(seed)
{
}

// Warms from 24 degrees by up to 8 degrees with a 180 s time constant, with a 0.7 degree wave of
// 97 s period on top. At t = 180 s the warm-up part is 8 * (1 - e^-1) ≈ 5.1. Times at or before 0
// get no warm-up.
qint8 SimulatedScene::temperatureAt(qint64 timeUs)
{
    const double t = timeUs / 1.0e6;
    const double warmUp = t > 0.0 ? 8.0 * (1.0 - std::exp(-t / 180.0)) : 0.0;
    return static_cast<qint8>(std::lround(24.0 + warmUp + 0.7 * std::sin(2.0 * kPi * t / 97.0)));
}

SimulatedFrame SimulatedScene::measure(const TargetConfiguration& config, quint32 counter, qint64 timeUs) const
{
    // The counter and the scene seed fix the noise; time enters only through motion and
    // temperature. So the same counter and time always give the same frame.
    NoiseSource noise(NoiseSource::mix(itsSeed, counter, 0x5CE4E));
    const double t = timeUs / 1.0e6;
    const double k = config.kiloIterations();
    const SpadMap& map = config.spadMap();

    SimulatedFrame frame;
    frame.counter = counter;
    frame.zoneColumns = config.zoneColumns();
    frame.zoneRows = config.zoneRows();
    // In the 8 x 8 mode consecutive counters walk through the sub-captures.
    frame.subCapture = config.isEightByEight() ? static_cast<int>(counter % ZoneLayout::SubCaptures) : 0;
    frame.kiloIterations = k;
    frame.temperature = temperatureAt(timeUs);

    // The person, in tangent coordinates of the sensor (x to the right, y up).
    const double lateralM = 0.70 * std::sin(2.0 * kPi * t / 16.0);
    const double depthMm = 1050.0 + 250.0 * std::sin(2.0 * kPi * t / 23.0 + 0.7);
    const double depthM = depthMm / 1000.0;
    // Dividing metres by depth gives tangents: centred at 1.05 m, the person spans x from about
    // -0.21 to 0.21.
    const Rect person{(lateralM - kPersonHalfWidthM) / depthM, (lateralM + kPersonHalfWidthM) / depthM,
                      kPersonBottomM / depthM, kPersonTopM / depthM};

    const double horizontal = radians(map.horizontalDegrees);
    const double vertical = radians(map.verticalDegrees);
    const int columns = config.zoneColumns();
    const int rows = config.zoneRows();
    quint64 objectPhotons = 0;

    for (int result = 0; result < ZoneLayout::ResultsPerObject; ++result) {
        // A result with no zone in this mode and sub-capture keeps its two default, absent
        // objects.
        const int zone = ZoneLayout::zoneOfResult(columns, rows, frame.subCapture, result);
        if (zone < 0)
            continue;
        const int column = zone % columns;
        const int row = zone / columns;
        // Column 0 on the left, row 0 at the top.
        const double left = -horizontal / 2.0 + column * horizontal / columns;
        // Cell edges are computed as angles and then turned into tangents, so the cells are equal
        // in angle, not in tangent.
        const double top = vertical / 2.0 - row * vertical / rows;
        const Rect cell{std::tan(left), std::tan(left + horizontal / columns), std::tan(top - vertical / rows),
                        std::tan(top)};
        const Rect overlap{std::max(cell.x0, person.x0), std::min(cell.x1, person.x1), std::max(cell.y0, person.y0),
                           std::min(cell.y1, person.y1)};
        // Coverage is the share of the cell's tangent-plane area the person covers, 0 when the
        // rectangles do not overlap.
        const double coverage = overlap.x1 > overlap.x0 && overlap.y1 > overlap.y0 ? overlap.area() / cell.area() : 0.0;

        Candidate candidates[2];
        int count = 0;
        if (coverage > kMinimumCoverage) {
            const double cx = (overlap.x0 + overlap.x1) / 2.0;
            const double cy = (overlap.y0 + overlap.y1) / 2.0;
            // Range along the ray is the depth times sqrt(1 + x² + y²) at the centre of the
            // covered part.
            candidates[count++] = {depthMm * std::sqrt(1.0 + cx * cx + cy * cy), kPersonReflectivity,
                                   std::min(coverage, 1.0)};
        }
        // The wall is seen in the rest of the zone, with coverage 1 minus the person's share.
        if (coverage < 1.0 - kMinimumCoverage) {
            const double cx = (cell.x0 + cell.x1) / 2.0;
            const double cy = (cell.y0 + cell.y1) / 2.0;
            const double wallDepth = WallDistanceMm + kWallTiltMmPerTangent * cx;
            candidates[count++] = {wallDepth * std::sqrt(1.0 + cx * cx + cy * cy), kWallReflectivity,
                                   1.0 - std::max(coverage, 0.0)};
        }

        ZoneObject found[2];
        int present = 0;
        // detect runs for every candidate in order and draws the same noise whether or not the
        // object survives. Only present objects are kept, so found[1] stays absent when fewer than
        // two are seen.
        for (int i = 0; i < count; ++i) {
            const ZoneObject object = detect(candidates[i], config, noise);
            if (object.isPresent())
                found[present++] = object;
        }
        // Puts the nearer object first when both are present.
        if (present == 2 && found[1].distance < found[0].distance)
            std::swap(found[0], found[1]);
        frame.first[result] = found[0];
        frame.second[result] = found[1];
        // The per-result sums can pass 32 bits over many results, so they are added in 64 bits and
        // clamped below.
        objectPhotons += found[0].photons + found[1].photons;
    }

    frame.objectPhotons = static_cast<quint32>(std::min<quint64>(objectPhotons, 0xFFFFFFFFu));
    // The reference light drops 0.2 % per degree above 25.
    const double referenceDrift = 1.0 - 0.002 * (frame.temperature - 25);
    frame.referencePhotons =
        static_cast<quint32>(std::max(0.0, k * 200.0 * referenceDrift * (1.0 + 0.004 * noise.gaussian())));
    const double ambient = 2400.0 + 500.0 * std::sin(2.0 * kPi * t / 45.0) + noise.gaussian(0.0, 25.0);
    // Ambient light of 2400 ± 500 over a 45 s cycle, scaled by iterations relative to 550 k and by
    // the SPAD map: 1100 k iterations double it.
    frame.backgroundLight = static_cast<quint32>(std::max(0.0, ambient * k / 550.0 * map.signalFactor));
    return frame;
}

} // namespace EvmSim

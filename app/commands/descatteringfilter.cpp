// SPDX-License-Identifier: GPL-3.0-or-later
#include "descatteringfilter.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

namespace {

std::atomic<int> thePercentage{DescatteringFilter::DefaultPercentage};

std::array<uint16_t, 256> makeStrengths()
{
    // The growth factor is a single-precision constant; its exact value is used.
    const double base = double(1.0536760091781616f);
    std::array<uint16_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        if (c <= 40) {
            table[c] = uint16_t(c);
            continue;
        }
        const double s = 40.0 * std::pow(base, c - 40);
        table[c] = s >= 65535.0 ? uint16_t(65535) : uint16_t(s);
    }
    return table;
}

const std::array<uint16_t, 256> theStrengths = makeStrengths();

// No object covers more bins than this: (d + m) / 8 - (d - m) / 8 <= 2 * 136 / 8 = 34.
constexpr int Span = 40;
// Bins past the end give every object a full span to write into.
constexpr int PaddedBins = DescatteringFilter::EnvelopeBins + Span;

// A fixed span with the bins outside [start, end) left alone lets the
// compiler turn this into a handful of vector operations.
inline void raise(uint16_t* envelope, uint16_t distance, uint16_t strength, uint32_t scale)
{
    const uint16_t level = uint16_t((uint64_t(strength) * scale + 32768u) >> 16);
    // Raising to 0 changes nothing; faint objects are common.
    if (level == 0)
        return;
    const int start = distance >= DescatteringFilter::Margin
                          ? (distance - DescatteringFilter::Margin) / DescatteringFilter::BinWidth
                          : 0;
    const int end = std::min((distance + DescatteringFilter::Margin) / DescatteringFilter::BinWidth,
                             DescatteringFilter::EnvelopeBins - 1);
    if (start >= end)
        return;
    const int length = end - start;
    uint16_t* bins = envelope + start;
    for (int k = 0; k < Span; ++k) {
        const uint16_t raised = k < length ? level : uint16_t(0);
        bins[k] = bins[k] > raised ? bins[k] : raised;
    }
}

inline bool suppressed(const uint16_t* envelope, uint16_t distance, uint16_t strength)
{
    return distance <= DescatteringFilter::MaxDistance && envelope[distance / DescatteringFilter::BinWidth] >= strength;
}

} // namespace

void DescatteringFilter::setThreshold(uint16_t value)
{
    const int p = value % 256;
    thePercentage.store(p < 100 ? p : 99, std::memory_order_relaxed);
}

int DescatteringFilter::percentage()
{
    return thePercentage.load(std::memory_order_relaxed);
}

uint16_t DescatteringFilter::strength(uint8_t confidence)
{
    return theStrengths[confidence];
}

void DescatteringFilter::apply(const uint16_t* distance0, uint8_t* confidence0, const uint16_t* distance1,
                               uint8_t* confidence1, int count)
{
    // Local, so that instances on different threads never share a buffer.
    uint16_t envelope[PaddedBins] = {};
    const uint32_t scale = uint32_t(percentage()) * 655u;
    for (int s = 0; s < count; ++s) {
        raise(envelope, distance0[s], theStrengths[confidence0[s]], scale);
        raise(envelope, distance1[s], theStrengths[confidence1[s]], scale);
    }
    for (int s = 0; s < count; ++s) {
        if (suppressed(envelope, distance0[s], theStrengths[confidence0[s]]))
            confidence0[s] = 0;
        if (suppressed(envelope, distance1[s], theStrengths[confidence1[s]]))
            confidence1[s] = 0;
    }
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "linearvaluerange.h"

#include "kelassert.h"

#include <QtGlobal>

#include <climits>
#include <cmath>

namespace KelGui {
namespace WidgetLinking {

namespace {
// Meta values are computed; a typed value that differs from one by less
// than this share of a step is taken as that value.
const double StepTolerance = 1e-9;
} // namespace

// Covers one run of count indexes from firstIndex. Raw values start at firstValue and move by
// valueDirection per index, meta values by metaStep. For example (0, 4, 7, -1, 1.0, 0.5) gives
// indexes 0..3, raw 7, 6, 5, 4 and meta 1.0, 1.5, 2.0, 2.5.
LinearValueRange::LinearValueRange(int firstIndex, int count, int firstValue, int valueDirection, double firstMetaValue,
                                   double metaStep)
    : itsFirstIndex(firstIndex),
      itsCount(count),
      itsFirstValue(firstValue),
      itsValueDirection(valueDirection),
      itsFirstMetaValue(firstMetaValue),
      itsMetaStep(metaStep)
{
    KEL_ASSERT(count > 0, "count must be positive");
    KEL_ASSERT(valueDirection == 1 || valueDirection == -1, "valueDirection must be 1 or -1");
    // These checks are done in 64 bits so that maxIndex, minValue and maxValue cannot overflow int
    // later.
    KEL_ASSERT(qint64(firstIndex) + count - 1 <= INT_MAX, "Indexes exceed the int range.");
    KEL_ASSERT(qint64(firstValue) + qint64(valueDirection) * (count - 1) <= INT_MAX
                   && qint64(firstValue) + qint64(valueDirection) * (count - 1) >= INT_MIN,
               "Values exceed the int range.");
    // A non-finite start or step would make every meta value and every comparison below
    // meaningless.
    KEL_ASSERT(std::isfinite(firstMetaValue) && std::isfinite(metaStep), "Meta values must be finite.");
}

double LinearValueRange::metaAt(int offset) const
{
    return itsFirstMetaValue + itsMetaStep * offset;
}

bool LinearValueRange::valueToIndex(int raw, int* index)
{
    KEL_ASSERT_NOT_NULL(index);
    // With the example range, raw 5 gives index 0 + (5 - 7) * -1 = 2.
    if (raw < minValue() || raw > maxValue())
        return false;
    *index = itsFirstIndex + (raw - itsFirstValue) * itsValueDirection;
    return true;
}

bool LinearValueRange::indexToValue(int index, int* raw)
{
    KEL_ASSERT_NOT_NULL(raw);
    if (index < minIndex() || index > maxIndex())
        return false;
    *raw = itsFirstValue + (index - itsFirstIndex) * itsValueDirection;
    return true;
}

bool LinearValueRange::indexToMetaValue(int index, double* meta)
{
    KEL_ASSERT_NOT_NULL(meta);
    if (index < minIndex() || index > maxIndex())
        return false;
    *meta = metaAt(index - itsFirstIndex);
    return true;
}

bool LinearValueRange::metaValueToIndex(double meta, int* index, SearchMode mode)
{
    KEL_ASSERT_NOT_NULL(index);
    // NaN compares false with everything, so it is rejected before any position is computed.
    if (std::isnan(meta))
        return false;
    const int last = itsCount - 1;
    // A zero step would make the division below divide by zero.
    if (itsMetaStep == 0.0) {
        // Every index has the same meta value.
        const bool below = itsFirstMetaValue <= meta;
        const bool above = itsFirstMetaValue >= meta;
        if (mode == Nearest)
            *index = itsFirstIndex;
        // Exact and Nearest need equality, Floor needs the single meta value to be at or below the
        // one asked for, and Ceiling at or above it.
        if ((mode == Exact || mode == Nearest) ? (below && above) : (mode == Floor ? below : above)) {
            *index = itsFirstIndex;
            return true;
        }
        return false;
    }

    // Position of `meta` in steps from the first index; clamped before any
    // conversion to an integer, so that huge values stay defined.
    const double position = qBound(-1.0, (meta - itsFirstMetaValue) / itsMetaStep, double(itsCount));
    const bool rising = itsMetaStep > 0;
    int offset = 0;
    switch (mode) {
    case Exact: {
        // Exact accepts a position within 1e-9 of a whole step: with step 0.5 from 1.0, meta 2.2
        // gives position 2.4 and fails, while 2.0 gives offset 2.
        const double nearest = std::round(position);
        if (std::fabs(position - nearest) > StepTolerance || nearest < 0 || nearest > last)
            return false;
        offset = int(nearest);
        break;
    }
    case Nearest: {
        // The result is clamped to the ends, but true is returned only within a tolerance of the
        // range. For meta 3.0 on 1.0..2.5, position 4 becomes offset 3 and the call returns false.
        offset = int(qBound(0.0, std::round(position), double(last)));
        *index = itsFirstIndex + offset;
        return meta >= minMetaValue() - StepTolerance * std::fabs(itsMetaStep)
               && meta <= maxMetaValue() + StepTolerance * std::fabs(itsMetaStep);
    }
    case Floor:
    case Ceiling: {
        // With falling meta values the next smaller one lies at a higher index.
        const bool downwards = (mode == Floor) == rising;
        // The tolerance keeps a computed 1.9999999999 from flooring to 1. With step 0.5 from 1.0,
        // Floor of 2.2 (position 2.4) gives offset 2 (meta 2.0), and Ceiling gives 3 (meta 2.5).
        const double step = downwards ? std::floor(position + StepTolerance) : std::ceil(position - StepTolerance);
        // Past the first index Floor has nothing smaller and fails, while Ceiling takes the first
        // index. Past the last index the roles swap.
        if (step < 0) {
            if (downwards)
                return false;
            offset = 0;
        } else if (step > last) {
            if (!downwards)
                return false;
            offset = last;
        } else {
            offset = int(step);
        }
        break;
    }
    default:
        return false;
    }
    *index = itsFirstIndex + offset;
    return true;
}

bool LinearValueRange::valueToMetaValue(int raw, double* meta)
{
    int index = 0;
    // Goes through the index, so the raw value and its index must both lie in the range.
    return valueToIndex(raw, &index) && indexToMetaValue(index, meta);
}

bool LinearValueRange::metaValueToValue(double meta, int* raw, SearchMode mode)
{
    int index = 0;
    return metaValueToIndex(meta, &index, mode) && indexToValue(index, raw);
}

int LinearValueRange::minIndex()
{
    return itsFirstIndex;
}

int LinearValueRange::maxIndex()
{
    return itsFirstIndex + itsCount - 1;
}

int LinearValueRange::minValue()
{
    // With direction -1, raw values fall from firstValue: 7 with count 4 gives 4..7.
    return itsValueDirection > 0 ? itsFirstValue : itsFirstValue - itsCount + 1;
}

int LinearValueRange::maxValue()
{
    return itsValueDirection > 0 ? itsFirstValue + itsCount - 1 : itsFirstValue;
}

double LinearValueRange::minMetaValue()
{
    // With a negative step the last index carries the smallest meta value.
    return itsMetaStep < 0 ? metaAt(itsCount - 1) : itsFirstMetaValue;
}

double LinearValueRange::maxMetaValue()
{
    return itsMetaStep < 0 ? itsFirstMetaValue : metaAt(itsCount - 1);
}

} // namespace WidgetLinking
} // namespace KelGui

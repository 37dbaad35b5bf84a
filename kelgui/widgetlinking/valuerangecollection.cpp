// SPDX-License-Identifier: GPL-3.0-or-later
#include "valuerangecollection.h"

#include "kelassert.h"

#include <climits>
#include <cmath>

namespace KelGui {
namespace WidgetLinking {

namespace {
// Two ranges sharing an index must agree on its meta value to this much
// (100 times the double epsilon).
const double MetaTolerance = 2.220446049250313e-14;
} // namespace

// Every limit stays 0 until the first add or clear recomputes them.
ValueRangeCollection::ValueRangeCollection(QObject* parent)
    : QObject(parent),
      itsMinIndex(0),
      itsMaxIndex(0),
      itsMinValue(0),
      itsMaxValue(0),
      itsMinMetaValue(0.0),
      itsMaxMetaValue(0.0),
      itsEmpty(true)
{
}

ValueRangeCollection::~ValueRangeCollection() = default;

// Two tests decide overlap. The first is whether the raw value intervals intersect. The second
// applies when only the indexes are shared: an index where both ranges give a meta value that
// differs by the tolerance or more.
bool ValueRangeCollection::overlap(IValueRange* a, IValueRange* b)
{
    if (a->minValue() <= b->maxValue() && b->minValue() <= a->maxValue())
        return true;
    const int first = qMax(a->minIndex(), b->minIndex());
    const int last = qMin(a->maxIndex(), b->maxIndex());
    // qint64 keeps ++index from overflowing when `last` is INT_MAX. When `first` > `last` the loop
    // does not run. An index that either range fails to convert is skipped. For example, indexes
    // 0..7 at 1.0 + 0.5 per step and indexes 5..9 starting at 3.5 agree at 5 (both 3.5), so that
    // index does not count against them.
    for (qint64 index = first; index <= last; ++index) {
        double metaA = 0.0;
        double metaB = 0.0;
        if (a->indexToMetaValue(int(index), &metaA) && b->indexToMetaValue(int(index), &metaB)
            && std::fabs(metaA - metaB) >= MetaTolerance)
            return true;
    }
    return false;
}

// A rejected range changes nothing and emits nothing. An accepted one is only stored, not owned.
bool ValueRangeCollection::addValueRange(IValueRange* valueRange)
{
    KEL_ASSERT_NOT_NULL(valueRange);
    for (IValueRange* present : qAsConst(itsRanges)) {
        if (overlap(present, valueRange))
            return false;
    }
    itsRanges.append(valueRange);
    itsEmpty = false;
    recomputeLimits();
    emit valueRangeChanged();
    return true;
}

void ValueRangeCollection::clear(bool deleteRanges)
{
    // With false, the caller keeps the ranges and must delete them itself. Both cases emit
    // valueRangeChanged, even on an empty collection.
    if (deleteRanges)
        qDeleteAll(itsRanges);
    itsRanges.clear();
    itsEmpty = true;
    recomputeLimits();
    emit valueRangeChanged();
}

bool ValueRangeCollection::isEmpty() const
{
    return itsEmpty;
}

QList<IValueRange*> ValueRangeCollection::ranges() const
{
    return itsRanges;
}

// Starts from values any range replaces, which is why an empty collection reports INT_MAX and -1
// as index and value limits.
void ValueRangeCollection::recomputeLimits()
{
    itsMinIndex = INT_MAX;
    itsMinValue = INT_MAX;
    itsMaxIndex = -1;
    itsMaxValue = -1;
    itsMinMetaValue = 1e37;
    itsMaxMetaValue = -1e37;
    for (IValueRange* range : qAsConst(itsRanges)) {
        itsMinIndex = qMin(itsMinIndex, range->minIndex());
        itsMaxIndex = qMax(itsMaxIndex, range->maxIndex());
        itsMinValue = qMin(itsMinValue, range->minValue());
        itsMaxValue = qMax(itsMaxValue, range->maxValue());
        itsMinMetaValue = qMin(itsMinMetaValue, range->minMetaValue());
        itsMaxMetaValue = qMax(itsMaxMetaValue, range->maxMetaValue());
    }
}

bool ValueRangeCollection::valueToIndex(int raw, int* index)
{
    // The first range that converts decides, so ranges sharing indexes answer in order of adding.
    for (IValueRange* range : qAsConst(itsRanges)) {
        if (range->valueToIndex(raw, index))
            return true;
    }
    return false;
}

bool ValueRangeCollection::indexToValue(int index, int* raw)
{
    for (IValueRange* range : qAsConst(itsRanges)) {
        if (range->indexToValue(index, raw))
            return true;
    }
    return false;
}

bool ValueRangeCollection::indexToMetaValue(int index, double* meta)
{
    for (IValueRange* range : qAsConst(itsRanges)) {
        if (range->indexToMetaValue(index, meta))
            return true;
    }
    return false;
}

bool ValueRangeCollection::metaValueToIndex(double meta, int* index, SearchMode mode)
{
    KEL_ASSERT_NOT_NULL(index);
    // Only Nearest passes; every other mode reaches a fatal assertion.
    switch (mode) {
    case Nearest:
        break;
    case Exact:
        KEL_ASSERT(false, "SearchMode::Exact not supported");
        break;
    case Floor:
        KEL_ASSERT(false, "SearchMode::Floor not supported");
        break;
    case Ceiling:
        KEL_ASSERT(false, "SearchMode::Ceiling not supported");
        break;
    default:
        KEL_ASSERT(false, "invalid search mode");
        break;
    }

    // Each range reports its nearest index even when the value lies outside it.
    QList<int> reported;
    for (IValueRange* range : qAsConst(itsRanges)) {
        // Seeded with the caller's index, so a range that writes nothing still reports a defined
        // value.
        int candidate = *index;
        if (range->metaValueToIndex(meta, &candidate, Nearest)) {
            *index = candidate;
            return true;
        }
        reported.append(candidate);
    }
    double bestDistance = 0.0;
    int best = -1;
    // Distance to each range's meta span, 0 when inside it. For example, with meta 10, a range
    // ending at 4.5 is 5.5 away and one starting at 12 is 2 away. The second wins, and its
    // reported nearest index is taken. Ties keep the earlier range because the test is a strict <.
    for (int i = 0; i < itsRanges.size(); ++i) {
        IValueRange* range = itsRanges.at(i);
        double distance = 0.0;
        if (range->minMetaValue() > meta)
            distance = range->minMetaValue() - meta;
        else if (range->maxMetaValue() < meta)
            distance = meta - range->maxMetaValue();
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    // best stays -1 only with no ranges, which leaves the index untouched.
    if (best >= 0)
        *index = reported.at(best);
    return true;
}

bool ValueRangeCollection::valueToMetaValue(int raw, double* meta)
{
    int index = 0;
    // Raw to index to meta; false if either step fails.
    return valueToIndex(raw, &index) && indexToMetaValue(index, meta);
}

bool ValueRangeCollection::metaValueToValue(double meta, int* raw, SearchMode mode)
{
    int index = 0;
    // Over no range the index stays 0, and indexToValue over no range fails, so the result is
    // false.
    return metaValueToIndex(meta, &index, mode) && indexToValue(index, raw);
}

int ValueRangeCollection::minIndex()
{
    return itsMinIndex;
}

int ValueRangeCollection::maxIndex()
{
    return itsMaxIndex;
}

int ValueRangeCollection::minValue()
{
    return itsMinValue;
}

int ValueRangeCollection::maxValue()
{
    return itsMaxValue;
}

double ValueRangeCollection::minMetaValue()
{
    return itsMinMetaValue;
}

double ValueRangeCollection::maxMetaValue()
{
    return itsMaxMetaValue;
}

IValueRange* ValueRangeCollection::rangeBelowIndex(int index)
{
    IValueRange* best = nullptr;
    for (IValueRange* range : qAsConst(itsRanges)) {
        if (range->maxIndex() < index && (!best || range->maxIndex() > best->maxIndex()))
            best = range;
    }
    return best;
}

IValueRange* ValueRangeCollection::rangeAboveIndex(int index)
{
    IValueRange* best = nullptr;
    for (IValueRange* range : qAsConst(itsRanges)) {
        if (range->minIndex() > index && (!best || range->minIndex() < best->minIndex()))
            best = range;
    }
    return best;
}

} // namespace WidgetLinking
} // namespace KelGui

// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef KELGUI_WIDGETLINKING_LINEARVALUERANGE_H
#define KELGUI_WIDGETLINKING_LINEARVALUERANGE_H

#include "ivaluerange.h"

namespace KelGui {
namespace WidgetLinking {

// A run of `count` consecutive indexes from `firstIndex`, each standing for
// one raw value and one meta value: index firstIndex + i has the raw value
// firstValue + i * valueDirection and the meta value firstMetaValue + i *
// metaStep. For example a gain field whose raw values 0..7 mean 1.0 dB to
// 4.5 dB in 0.5 dB steps is LinearValueRange(0, 8, 0, +1, 1.0, 0.5).
//
// `count` must be positive, `valueDirection` +1 or -1 (raw values falling
// as the index rises), and every index and raw value must fit an int.
class LinearValueRange : public IValueRange
{
public:
    LinearValueRange(int firstIndex, int count, int firstValue, int valueDirection, double firstMetaValue,
                     double metaStep);

    bool valueToIndex(int raw, int* index) override;
    bool indexToValue(int index, int* raw) override;
    bool indexToMetaValue(int index, double* meta) override;
    // Exact: the index whose meta value equals `meta` (to rounding).
    // Floor, Ceiling: the index of the next meta value below or above;
    // false when there is none. Nearest: the closest index, written also
    // when `meta` lies outside the range (then the nearest end) while the
    // result is false, so that a caller can weigh several ranges.
    bool metaValueToIndex(double meta, int* index, SearchMode mode) override;
    bool valueToMetaValue(int raw, double* meta) override;
    bool metaValueToValue(double meta, int* raw, SearchMode mode) override;
    int minIndex() override;
    int maxIndex() override;
    int minValue() override;
    int maxValue() override;
    double minMetaValue() override;
    double maxMetaValue() override;

private:
    double metaAt(int offset) const;

    int itsFirstIndex;
    int itsCount;
    int itsFirstValue;
    int itsValueDirection;
    double itsFirstMetaValue;
    double itsMetaStep;
};

} // namespace WidgetLinking
} // namespace KelGui

#endif

// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef KELGUI_WIDGETLINKING_IVALUERANGE_H
#define KELGUI_WIDGETLINKING_IVALUERANGE_H

#include <QtPlugin>

namespace KelGui {
namespace WidgetLinking {

// Maps between three kinds of number of a linked field: the raw value (the
// field's bits), the index (a position in a widget: spin box value, slider
// position, combo box row) and the meta value (the physical value the user
// reads). Every conversion returns false when its input lies outside the
// range and then leaves the output as it was.
class IValueRange
{
public:
    enum SearchMode : int {
        Exact = 0,
        Floor = 1, // the largest meta value not above the one asked for
        Nearest = 2,
        Ceiling = 3 // the smallest meta value not below the one asked for
    };

    virtual ~IValueRange() = default;

    virtual bool valueToIndex(int raw, int* index) = 0;
    virtual bool indexToValue(int index, int* raw) = 0;
    virtual bool indexToMetaValue(int index, double* meta) = 0;
    virtual bool metaValueToIndex(double meta, int* index, SearchMode mode) = 0;
    virtual bool valueToMetaValue(int raw, double* meta) = 0;
    virtual bool metaValueToValue(double meta, int* raw, SearchMode mode) = 0;
    virtual int minIndex() = 0;
    virtual int maxIndex() = 0;
    virtual int minValue() = 0;
    virtual int maxValue() = 0;
    virtual double minMetaValue() = 0;
    virtual double maxMetaValue() = 0;
};

} // namespace WidgetLinking
} // namespace KelGui

Q_DECLARE_INTERFACE(KelGui::WidgetLinking::IValueRange, "IValueRange")

#endif

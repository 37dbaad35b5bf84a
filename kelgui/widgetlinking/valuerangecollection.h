// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef KELGUI_WIDGETLINKING_VALUERANGECOLLECTION_H
#define KELGUI_WIDGETLINKING_VALUERANGECOLLECTION_H

#include "ivaluerange.h"

#include <QList>
#include <QObject>

namespace KelGui {
namespace WidgetLinking {

// The value ranges of one widget linker, asked in the order they were added.
// Ranges stay owned by whoever added them, unless that code empties the
// collection with clear(true).
//
// Limits: at construction all 0; otherwise the minimum and maximum over the
// ranges (INT_MAX and -1, 1e37 and -1e37 over none).
class ValueRangeCollection : public QObject, public IValueRange
{
    Q_OBJECT
    Q_INTERFACES(KelGui::WidgetLinking::IValueRange)

public:
    explicit ValueRangeCollection(QObject* parent = nullptr);
    ~ValueRangeCollection() override;

    // Appends the range unless it overlaps one already present (false then):
    // their raw values intersect, or their indexes intersect and the two
    // disagree on the meta value of a shared index. A null range is fatal.
    bool addValueRange(IValueRange* valueRange);
    void clear(bool deleteRanges);
    bool isEmpty() const;
    QList<IValueRange*> ranges() const;

    // The first range (in order of adding) that converts gives the answer.
    bool valueToIndex(int raw, int* index) override;
    bool indexToValue(int index, int* raw) override;
    bool indexToMetaValue(int index, double* meta) override;
    // Only Nearest (any other mode is fatal): the first range holding the
    // meta value gives the index; when none does, the range closest to it.
    // Always true; over no range the index stays as it was.
    bool metaValueToIndex(double meta, int* index, SearchMode mode) override;
    bool valueToMetaValue(int raw, double* meta) override;
    bool metaValueToValue(double meta, int* raw, SearchMode mode) override;
    int minIndex() override;
    int maxIndex() override;
    int minValue() override;
    int maxValue() override;
    double minMetaValue() override;
    double maxMetaValue() override;

    // The range wholly below `index` whose top is closest to it, or null.
    IValueRange* rangeBelowIndex(int index);
    // The range wholly above `index` whose bottom is closest to it, or null.
    IValueRange* rangeAboveIndex(int index);

signals:
    void valueRangeChanged();

private:
    static bool overlap(IValueRange* a, IValueRange* b);
    void recomputeLimits();

    QList<IValueRange*> itsRanges;
    int itsMinIndex;
    int itsMaxIndex;
    int itsMinValue;
    int itsMaxValue;
    double itsMinMetaValue;
    double itsMaxMetaValue;
    bool itsEmpty;
};

} // namespace WidgetLinking
} // namespace KelGui

#endif

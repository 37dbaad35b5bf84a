// SPDX-License-Identifier: GPL-3.0-or-later
#include "comboboxvaluemapper.h"

#include "ilinkinfo.h"
#include "kelassert.h"
#include "widgetlinker.h"

#include <QSignalBlocker>
#include <QStringList>

namespace KelGui {
namespace WidgetLinking {

ComboBoxValueMapper::ComboBoxValueMapper(QComboBox* widget, WidgetLinker* widgetLinker)
    : itsWidget(widget),
      itsLinker(widgetLinker)
{
    KEL_ASSERT_NOT_NULL(widget);
    KEL_ASSERT_NOT_NULL(widgetLinker);
    // QOverload selects the int overload of currentIndexChanged, so the slot receives the row
    // number.
    connect(widget, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ComboBoxValueMapper::onComboBoxCurrentIndexChanged);
}

ComboBoxValueMapper::~ComboBoxValueMapper()
{
    // Connections from the widget end with this object. The widget itself may
    // be half destroyed here (its destroyed() signal removes the mapper), so
    // it must not be touched through its derived type.
}

QObject* ComboBoxValueMapper::widget()
{
    return itsWidget.data();
}

// Without ranges the row is the raw value, so row 3 writes 3. Row -1 (no selection) is never
// written.
void ComboBoxValueMapper::onComboBoxCurrentIndexChanged(int currentIndex)
{
    int raw = currentIndex;
    ValueRangeCollection* ranges = itsLinker->valueRanges();
    // With ranges the row is shifted by minIndex: with minIndex 10, row 2 is index 12. An index
    // that has no raw value writes nothing.
    if (!ranges->isEmpty()) {
        // Row 0 holds the ranges' first index.
        if (currentIndex < 0 || !ranges->indexToValue(currentIndex + ranges->minIndex(), &raw))
            return;
    } else if (currentIndex < 0) {
        return;
    }
    itsLinker->distributeValue(raw, true, this);
}

void ComboBoxValueMapper::setValue(int raw)
{
    if (!itsWidget)
        return;
    // Blocking signals keeps the new row from reaching onComboBoxCurrentIndexChanged and being
    // written back.
    const QSignalBlocker blocker(itsWidget.data());
    ValueRangeCollection* ranges = itsLinker->valueRanges();
    if (ranges->isEmpty()) {
        // A raw value with no row, for example -1 or 5 in a box of four items, clears the
        // selection.
        itsWidget->setCurrentIndex(raw >= 0 && raw < itsWidget->count() ? raw : -1);
        return;
    }
    int index = 0;
    // Reverses the shift: index 12 with minIndex 10 selects row 2. A raw value outside every range
    // leaves the row as it is.
    if (ranges->valueToIndex(raw, &index))
        itsWidget->setCurrentIndex(index - ranges->minIndex());
}

void ComboBoxValueMapper::updateRange()
{
    // Only an empty box is filled, so items set up elsewhere are kept. A filled box is not
    // refilled here when the ranges change.
    if (!itsWidget || itsWidget->count() > 0)
        return;
    QStringList items;
    ValueRangeCollection* ranges = itsLinker->valueRanges();
    if (ranges->isEmpty()) {
        ILinkInfo* linkInfo = itsLinker->linkInfo();
        // maxValue has every field bit set, so a 16-bit field (65535) gets 65536 items and a
        // 17-bit field gets none. The check also keeps the loop below from running up to
        // UINT32_MAX, where the counter would wrap.
        if (!linkInfo || linkInfo->maxValue() >= uint32_t(MaxItems))
            return;
        for (uint32_t value = 0; value <= linkInfo->maxValue(); ++value)
            items << QStringLiteral("0x") + QString::number(value, 16);
    } else {
        // The span is computed in 64 bits so that wide ranges cannot overflow. Up to MaxItems
        // indexes, span plus one, are listed.
        if (qint64(ranges->maxIndex()) - ranges->minIndex() >= MaxItems)
            return;
        for (int index = ranges->minIndex(); index <= ranges->maxIndex(); ++index) {
            double meta = 0.0;
            // Meta values are shown with up to six significant digits.
            items << (ranges->indexToMetaValue(index, &meta) ? QString::number(meta, 'g', 6) : QStringLiteral("NA"));
        }
    }
    itsWidget->clear();
    itsWidget->insertItems(0, items);
    itsWidget->setCurrentIndex(0);
}

} // namespace WidgetLinking
} // namespace KelGui

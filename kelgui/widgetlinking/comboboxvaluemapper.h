// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef KELGUI_WIDGETLINKING_COMBOBOXVALUEMAPPER_H
#define KELGUI_WIDGETLINKING_COMBOBOXVALUEMAPPER_H

#include "ivaluemapper.h"

#include <QComboBox>
#include <QObject>
#include <QPointer>

namespace KelGui {
namespace WidgetLinking {

class WidgetLinker;

// A combo box whose row is the raw value, or the index of the linker's
// value ranges when it has any. An empty box is filled with one item per
// value ("0x0", "0x1", ...) or per index (its meta value, "NA" without);
// a box that has items keeps them. With ranges, row 0 stands for their
// first index.
class ComboBoxValueMapper : public QObject, public IValueMapper
{
    Q_OBJECT
    Q_INTERFACES(KelGui::WidgetLinking::IValueMapper)

public:
    // More items than a user could pick from are not listed: a wider field
    // leaves the box empty.
    static constexpr int MaxItems = 65536;

    ComboBoxValueMapper(QComboBox* widget, WidgetLinker* widgetLinker);
    ~ComboBoxValueMapper() override;

    QObject* widget() override;
    // A raw value without a row clears the selection (without ranges).
    void setValue(int raw) override;
    void updateRange() override;

public slots:
    void onComboBoxCurrentIndexChanged(int currentIndex);

private:
    QPointer<QComboBox> itsWidget;
    WidgetLinker* itsLinker;
};

} // namespace WidgetLinking
} // namespace KelGui

#endif

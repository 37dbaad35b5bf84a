// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef KELGUI_WIDGETLINKING_IVALUEMAPPER_H
#define KELGUI_WIDGETLINKING_IVALUEMAPPER_H

#include <QtPlugin>

class QObject;

namespace KelGui {
namespace WidgetLinking {

// Connects one widget to a widget linker: passes what the user sets to the
// linker and shows what the linker distributes. A mapper shows values with
// the widget's signals blocked, so showing a value never writes it back.
class IValueMapper
{
public:
    virtual ~IValueMapper() = default;

    // The widget, not owned; null once the widget is gone.
    virtual QObject* widget() = 0;
    // Shows a raw value (-1: no value) without writing it.
    virtual void setValue(int raw) = 0;
    // Sets the widget's limits from the linker's value ranges or the field width.
    virtual void updateRange() = 0;
};

} // namespace WidgetLinking
} // namespace KelGui

Q_DECLARE_INTERFACE(KelGui::WidgetLinking::IValueMapper, "IValueMapper")

#endif

// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef KELGUI_CONTROLS_KELSPINBOX_H
#define KELGUI_CONTROLS_KELSPINBOX_H

#include "kelcontrol.h"
#include "widgetlinking/widgetlinker.h"

#include <QSpinBox>

namespace KelGui {
namespace Controls {

// A register-linked spin box for a field of several bits: it shows the
// field's raw value (or the index of its linker's value ranges) and writes
// what the user sets. Keyboard tracking is off, so a typed number is written
// once, when the user confirms it, not digit by digit.
class KelSpinBox : public QSpinBox, public KelControl
{
    Q_OBJECT
    Q_PROPERTY(QString RegisterAddress READ registerAddress WRITE setRegisterAddress)
    Q_PROPERTY(QString RegisterMask READ registerMask WRITE setRegisterMask)
    Q_PROPERTY(QString ControlLink READ controlLink WRITE setControlLink)
    Q_PROPERTY(bool DisableAutoRange READ disableAutoRange WRITE setDisableAutoRange)

public:
    explicit KelSpinBox(QWidget* parent = nullptr);
    ~KelSpinBox() override;

    bool setRegisterCommunication(KelCore::Communication::IRegisterCommunication* registerCommunication) override;
    bool releaseRegisterCommunication() override;
    WidgetLinking::IValueMapper* createValueMapper(WidgetLinking::WidgetLinker* widgetLinker) override;
    WidgetLinking::WidgetLinker* widgetLinker() override;
    QString controlInfo() const override;

private:
    WidgetLinking::WidgetLinker itsWidgetLinker;
};

} // namespace Controls
} // namespace KelGui

#endif

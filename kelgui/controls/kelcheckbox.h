// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef KELGUI_CONTROLS_KELCHECKBOX_H
#define KELGUI_CONTROLS_KELCHECKBOX_H

#include "kelcontrol.h"
#include "widgetlinking/widgetlinker.h"

#include <QCheckBox>

namespace KelGui {
namespace Controls {

// A register-linked check box for a one-bit field that the user may switch:
// checked is raw 1 (raw 0 with Invert). A value other than 0 and 1 (a
// control given a wider field) shows as partially checked.
class KelCheckBox : public QCheckBox, public KelControl
{
    Q_OBJECT
    Q_PROPERTY(bool Invert READ invert WRITE setInvert)
    Q_PROPERTY(QString RegisterAddress READ registerAddress WRITE setRegisterAddress)
    Q_PROPERTY(QString RegisterMask READ registerMask WRITE setRegisterMask)
    Q_PROPERTY(QString ControlLink READ controlLink WRITE setControlLink)

public:
    explicit KelCheckBox(QWidget* parent = nullptr);
    ~KelCheckBox() override;

    bool invert() const;
    // Takes effect at the next connection.
    void setInvert(bool invert);

    bool setRegisterCommunication(KelCore::Communication::IRegisterCommunication* registerCommunication) override;
    bool releaseRegisterCommunication() override;
    WidgetLinking::IValueMapper* createValueMapper(WidgetLinking::WidgetLinker* widgetLinker) override;
    WidgetLinking::WidgetLinker* widgetLinker() override;
    QString controlInfo() const override;

private:
    bool itsInvert;
    WidgetLinking::WidgetLinker itsWidgetLinker;
};

} // namespace Controls
} // namespace KelGui

#endif

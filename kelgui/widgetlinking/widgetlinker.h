// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef KELGUI_WIDGETLINKING_WIDGETLINKER_H
#define KELGUI_WIDGETLINKING_WIDGETLINKER_H

#include "Communication/icomobserver.h"
#include "valuerangecollection.h"

#include <QMap>
#include <QMetaObject>
#include <QObject>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QSlider;
class QSpinBox;
class QTimer;
class QWidget;

namespace KelCore {
namespace Communication {
class IRegisterCommunication;
class IRegisterInfo;
class IRegisterValue;
} // namespace Communication
} // namespace KelCore

namespace KelGui {
namespace Controls {
class IKelControl;
}

namespace WidgetLinking {

class ILinkInfo;
class IValueMapper;

// Keeps any number of widgets in step with one bit field of a register:
// - a value the device reports (the linker observes the register through
//   the register communication) is shown by every linked widget;
// - a value the user sets in one widget is written into the field (a masked
//   modify, the register's other bits stay) and shown by the others.
// Showing never writes: mappers block the widget's signals while they show.
//
// Widgets can be linked before or after the communication is set; without
// a communication, user changes still reach the other widgets. A linked
// widget that is destroyed is unlinked by itself.
//
// GUI thread only: the communication must report values on the GUI thread,
// since the widgets are touched at once. The communication and the register
// set behind the link info must outlive the connection:
// releaseRegisterCommunication() before either goes away.
class WidgetLinker : public QObject, public KelCore::Communication::IComObserver
{
    Q_OBJECT

public:
    explicit WidgetLinker(QObject* parent = nullptr);
    ~WidgetLinker() override;

    // Observes the field's register through `com` and takes ownership of
    // `linkInfo`. An earlier connection is released first. Null arguments
    // are fatal.
    void setRegisterCommunication(KelCore::Communication::IRegisterCommunication* com, ILinkInfo* linkInfo);
    // Stops observing and deletes the link info; the linked widgets stay.
    void releaseRegisterCommunication();
    bool hasRegisterCommunication() const;
    KelCore::Communication::IRegisterCommunication* registerCommunication() const;
    ILinkInfo* linkInfo() const;
    ValueRangeCollection* valueRanges();

    // With a hold time, the first device value is shown at once and later
    // ones within the hold time are folded into the last, shown when it
    // ends; a user change cancels the hold. 0 or less: no hold.
    void setValueHoldTime(int ms);
    int valueHoldTime() const;

    // Each links the widget (unlinking it first when it is linked already)
    // and sets its range. Null is fatal.
    bool link(QSlider* widget);
    bool link(QSpinBox* widget);
    bool link(QComboBox* widget);
    // `invert`: checked stands for raw 0.
    bool link(QCheckBox* widget, bool invert);
    bool link(QDoubleSpinBox* widget);
    // Links the control's widget with the mapper the control makes for this
    // linker; its range only unless the control disables auto range. False
    // when the control is not a widget.
    bool link(KelGui::Controls::IKelControl* control);
    // Whether something was removed.
    bool unlink(QWidget* widget);
    bool unlink(KelGui::Controls::IKelControl* control);
    bool isLinked(QWidget* widget) const;
    IValueMapper* mapperFor(QWidget* widget) const;
    QList<QWidget*> linkedWidgets() const;

    // Reads the field's register from the device and tells every observer
    // of the register, this linker's widgets included. False without a
    // communication or when the read fails.
    bool refreshValue();

    // The entry of every value: from the device (source null, no write) or
    // from the user (the mapper of the widget the user changed, write).
    void distributeValue(int raw, bool write, IValueMapper* source);

    // The register observer face.
    bool useFilter() override;
    QList<KelCore::Communication::IRegisterInfo*> getFilter() override;
    void onValueChanged(KelCore::Communication::IRegisterInfo* regInfo,
                        KelCore::Communication::IRegisterValue* value) override;
    void onRegisterSetChanged(KelCore::Register::RegisterSet* registerSet) override;
    QString toString() override;

signals:
    // Every value the device reports for the register, also one that
    // carries an error (and so is not shown).
    void valueChanged(KelCore::Communication::IRegisterInfo* regInfo, KelCore::Communication::IRegisterValue* value);
    // Every raw value shown without being written.
    void metaValueChanged(int metaValue);

public slots:
    void onValueRangesChanged();
    void onValueHoldTimer_timeout();

private:
    bool addMapper(QWidget* widget, IValueMapper* mapper, bool updateRange);
    void removeMapper(QWidget* widget);
    void applyValue(int raw, bool write, IValueMapper* source);

    ILinkInfo* itsLinkInfo;
    KelCore::Communication::IRegisterCommunication* itsCommunication;
    ValueRangeCollection itsValueRanges;
    QMap<QWidget*, IValueMapper*> itsMappers;
    QMap<QWidget*, QMetaObject::Connection> itsDestroyedConnections;
    QTimer* itsHoldTimer;
    bool itsHoldPending;
    int itsHeldValue;
};

} // namespace WidgetLinking
} // namespace KelGui

#endif

// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgetlinker.h"

#include "Communication/iregistercommunication.h"
#include "Communication/iregisterinfo.h"
#include "Communication/iregistervalue.h"
#include "checkboxvaluemapper.h"
#include "comboboxvaluemapper.h"
#include "controls/ikelcontrol.h"
#include "doublespinboxvaluemapper.h"
#include "ilinkinfo.h"
#include "kelassert.h"
#include "kelerror.h"
#include "slidervaluemapper.h"
#include "spinboxvaluemapper.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>

using KelCore::Communication::IRegisterCommunication;
using KelCore::Communication::IRegisterInfo;
using KelCore::Communication::IRegisterValue;
using KelGui::Controls::IKelControl;

namespace KelGui {
namespace WidgetLinking {

// Starts with no communication and no hold timer, so values are applied at once. -1 in
// itsHeldValue means no value.
WidgetLinker::WidgetLinker(QObject* parent)
    : QObject(parent),
      itsLinkInfo(nullptr),
      itsCommunication(nullptr),
      itsHoldTimer(nullptr),
      itsHoldPending(false),
      itsHeldValue(-1)
{
    connect(&itsValueRanges, &ValueRangeCollection::valueRangeChanged, this, &WidgetLinker::onValueRangesChanged);
}

WidgetLinker::~WidgetLinker()
{
    // Cut before the mappers go, so nothing that changes the member collection while it is torn
    // down reaches a half-destroyed linker.
    disconnect(&itsValueRanges, &ValueRangeCollection::valueRangeChanged, this, &WidgetLinker::onValueRangesChanged);
    // A communication that still knew this linker would call a dead observer.
    releaseRegisterCommunication();
    const QList<QWidget*> widgets = itsMappers.keys();
    // removeMapper deletes each mapper and drops its destroyed() connection.
    for (QWidget* widget : widgets)
        removeMapper(widget);
}

// The linker owns the link info from here on and deletes it on release or on a later connect.
// Passing the same link info again keeps it alive.
void WidgetLinker::setRegisterCommunication(IRegisterCommunication* com, ILinkInfo* linkInfo)
{
    KEL_ASSERT_NOT_NULL(com);
    KEL_ASSERT_NOT_NULL(linkInfo);
    // Connecting twice would leave this linker registered with the first
    // communication (which would call it after its end) and leak the first
    // link info.
    if (itsCommunication) {
        itsCommunication->unregisterObserver(this);
        if (itsLinkInfo != linkInfo)
            delete itsLinkInfo;
        itsLinkInfo = nullptr;
        itsCommunication = nullptr;
    }
    itsCommunication = com;
    itsLinkInfo = linkInfo;
    com->registerObserver(this);
}

void WidgetLinker::releaseRegisterCommunication()
{
    if (!itsCommunication)
        return;
    itsCommunication->unregisterObserver(this);
    // The link info handed to setRegisterCommunication is owned and deleted here.
    delete itsLinkInfo;
    itsLinkInfo = nullptr;
    itsCommunication = nullptr;
}

bool WidgetLinker::hasRegisterCommunication() const
{
    return itsCommunication && itsLinkInfo;
}

IRegisterCommunication* WidgetLinker::registerCommunication() const
{
    return itsCommunication;
}

ILinkInfo* WidgetLinker::linkInfo() const
{
    return itsLinkInfo;
}

ValueRangeCollection* WidgetLinker::valueRanges()
{
    return &itsValueRanges;
}

// A positive time turns holding on and creates the timer on first use; later calls only change its
// interval. Zero or less deletes the timer, so distributeValue applies every value at once again.
void WidgetLinker::setValueHoldTime(int ms)
{
    if (ms > 0) {
        if (!itsHoldTimer) {
            itsHoldTimer = new QTimer(this);
            itsHoldTimer->setSingleShot(true);
            connect(itsHoldTimer, &QTimer::timeout, this, &WidgetLinker::onValueHoldTimer_timeout);
        }
        itsHoldTimer->setInterval(ms);
        return;
    }
    if (itsHoldTimer) {
        disconnect(itsHoldTimer, &QTimer::timeout, this, &WidgetLinker::onValueHoldTimer_timeout);
        delete itsHoldTimer;
        itsHoldTimer = nullptr;
    }
    // A hold cut short must not keep later device values waiting once a
    // hold time is set again.
    itsHoldPending = false;
    itsHeldValue = -1;
}

int WidgetLinker::valueHoldTime() const
{
    return itsHoldTimer ? itsHoldTimer->interval() : 0;
}

// The linker owns the mapper and deletes it in removeMapper. The result is always true.
bool WidgetLinker::addMapper(QWidget* widget, IValueMapper* mapper, bool updateRange)
{
    itsMappers.insert(widget, mapper);
    // The widget may go first (a dialog closed while linked); its mapper
    // must not be asked to show a value on it afterwards.
    itsDestroyedConnections.insert(
        widget, connect(widget, &QObject::destroyed, this, [this, widget] { removeMapper(widget); }));
    if (updateRange) {
        // Setting limits (or a combo box's items) moves the widget's value;
        // that is no user change and must not reach the device.
        const QSignalBlocker blocker(widget);
        mapper->updateRange();
    }
    return true;
}

void WidgetLinker::removeMapper(QWidget* widget)
{
    // take() gives null for a widget with no mapper. Both the destroyed() lambda and unlink land
    // here.
    IValueMapper* mapper = itsMappers.take(widget);
    disconnect(itsDestroyedConnections.take(widget));
    delete mapper;
}

bool WidgetLinker::link(QSlider* widget)
{
    KEL_ASSERT_NOT_NULL(widget);
    // Unlinking first replaces a mapper on relink. Otherwise insert would drop the old mapper
    // without deleting it, and both would stay connected to the widget.
    unlink(widget);
    return addMapper(widget, new SliderValueMapper(widget, this), true);
}

bool WidgetLinker::link(QSpinBox* widget)
{
    KEL_ASSERT_NOT_NULL(widget);
    unlink(widget);
    return addMapper(widget, new SpinBoxValueMapper(widget, this), true);
}

bool WidgetLinker::link(QComboBox* widget)
{
    KEL_ASSERT_NOT_NULL(widget);
    unlink(widget);
    return addMapper(widget, new ComboBoxValueMapper(widget, this), true);
}

bool WidgetLinker::link(QCheckBox* widget, bool invert)
{
    KEL_ASSERT_NOT_NULL(widget);
    unlink(widget);
    return addMapper(widget, new CheckBoxValueMapper(widget, this, invert), true);
}

bool WidgetLinker::link(QDoubleSpinBox* widget)
{
    KEL_ASSERT_NOT_NULL(widget);
    unlink(widget);
    return addMapper(widget, new DoubleSpinBoxValueMapper(widget, this), true);
}

// The control builds its own mapper. Returns false for a control that is no QWidget. The range is
// set only when the control allows automatic ranges.
bool WidgetLinker::link(IKelControl* control)
{
    KEL_ASSERT_NOT_NULL(control);
    auto* widget = dynamic_cast<QWidget*>(control);
    if (!widget)
        return false;
    unlink(widget);
    IValueMapper* mapper = control->createValueMapper(this);
    KEL_ASSERT_NOT_NULL(mapper);
    return addMapper(widget, mapper, !control->disableAutoRange());
}

bool WidgetLinker::unlink(QWidget* widget)
{
    KEL_ASSERT_NOT_NULL(widget);
    if (!itsMappers.contains(widget))
        return false;
    removeMapper(widget);
    return true;
}

bool WidgetLinker::unlink(IKelControl* control)
{
    KEL_ASSERT_NOT_NULL(control);
    auto* widget = dynamic_cast<QWidget*>(control);
    if (!widget)
        return false;
    return unlink(widget);
}

bool WidgetLinker::isLinked(QWidget* widget) const
{
    KEL_ASSERT_NOT_NULL(widget);
    return itsMappers.contains(widget);
}

IValueMapper* WidgetLinker::mapperFor(QWidget* widget) const
{
    return itsMappers.value(widget, nullptr);
}

QList<QWidget*> WidgetLinker::linkedWidgets() const
{
    return itsMappers.keys();
}

bool WidgetLinker::refreshValue()
{
    if (!hasRegisterCommunication())
        return false;
    // Reads the first register of the link. It reports only whether the read succeeded; the value
    // read is deleted here.
    IRegisterInfo* info = itsLinkInfo->registerInfos().value(0, nullptr);
    if (!info)
        return false;
    IRegisterValue* value = info->createValue();
    const bool ok = itsCommunication->readRegister(info, value, true) && !value->error().isError();
    delete value;
    return ok;
}

// source is null for a device value. For example, with a 100 ms hold and device values 3, 4 and 5
// within 100 ms: 3 is applied at once and starts the hold, 5 is applied at the timeout, and 4 is
// never shown.
void WidgetLinker::distributeValue(int raw, bool write, IValueMapper* source)
{
    if (!itsHoldTimer) {
        applyValue(raw, write, source);
        itsHeldValue = -1;
        return;
    }
    // A user's change cancels any running hold, so a held device value cannot overwrite it
    // afterwards.
    if (source) {
        itsHoldTimer->stop();
        itsHoldPending = false;
        itsHeldValue = -1;
        applyValue(raw, write, source);
        return;
    }
    itsHeldValue = raw;
    if (itsHoldPending)
        return;
    itsHoldTimer->start();
    itsHoldPending = true;
    applyValue(raw, write, nullptr);
}

// The held value came from the device, so it is shown but never written back.
void WidgetLinker::onValueHoldTimer_timeout()
{
    itsHoldPending = false;
    applyValue(itsHeldValue, false, nullptr);
}

void WidgetLinker::applyValue(int raw, bool write, IValueMapper* source)
{
    // Looked up one by one: a widget may go away while others show the value.
    const QList<QWidget*> widgets = itsMappers.keys();
    for (QWidget* widget : widgets) {
        IValueMapper* mapper = itsMappers.value(widget, nullptr);
        // The widget that made the change is skipped, so it is not reset under the user.
        if (mapper && mapper != source)
            mapper->setValue(raw);
    }
    // A write goes to the device only. A non-write emits metaValueChanged instead, so a write call
    // does not emit it.
    if (write) {
        // -1 is "no value", never a bit pattern for the device.
        if (itsCommunication && itsLinkInfo && raw >= 0)
            itsLinkInfo->write(itsCommunication, uint32_t(raw));
    } else {
        emit metaValueChanged(raw);
    }
}

bool WidgetLinker::useFilter()
{
    return true;
}

QList<IRegisterInfo*> WidgetLinker::getFilter()
{
    // Before any link info is set, the filter is empty.
    return itsLinkInfo ? itsLinkInfo->registerInfos() : QList<IRegisterInfo*>();
}

void WidgetLinker::onValueChanged(IRegisterInfo* regInfo, IRegisterValue* value)
{
    KEL_ASSERT_NOT_NULL(regInfo);
    KEL_ASSERT_NOT_NULL(value);
    if (!itsCommunication || !itsLinkInfo)
        return;
    uint32_t raw = 0;
    // A value that carries an error is what a failed read left behind (0),
    // not what the device holds: the widgets keep what they show.
    if (!value->error().isError() && itsLinkInfo->extractValue(value, &raw))
        distributeValue(int(raw), false, nullptr);
    // Re-emitted on every call, including values with an error and calls before a communication is
    // set.
    emit valueChanged(regInfo, value);
}

void WidgetLinker::onRegisterSetChanged(KelCore::Register::RegisterSet* registerSet)
{
    Q_UNUSED(registerSet);
}

QString WidgetLinker::toString()
{
    return QStringLiteral("WidgetLinker");
}

// Only IKelControl widgets that allow automatic ranges are updated. A plain slider or spin box
// linked directly keeps its limits when the ranges change.
void WidgetLinker::onValueRangesChanged()
{
    const QList<QWidget*> widgets = itsMappers.keys();
    for (QWidget* widget : widgets) {
        auto* control = dynamic_cast<IKelControl*>(widget);
        if (!control || control->disableAutoRange())
            continue;
        // Blocked so that new limits moving the value are not written to the device.
        const QSignalBlocker blocker(widget);
        if (IValueMapper* mapper = itsMappers.value(widget, nullptr))
            mapper->updateRange();
    }
}

} // namespace WidgetLinking
} // namespace KelGui

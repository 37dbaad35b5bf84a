// SPDX-License-Identifier: GPL-3.0-or-later
#include "fieldcontrolfactory.h"

#include "Communication/iregisterinfo.h"
#include "Register/registerbitdescription.h"
#include "Register/registerbusdescription.h"
#include "Register/registerdescription.h"
#include "kelassert.h"
#include "kelcheckbox.h"
#include "kelspinbox.h"

#include <climits>

using KelCore::Register::RegisterBitDescription;
using KelCore::Register::RegisterBusDescription;
using KelCore::Register::RegisterDescription;

namespace KelGui {
namespace Controls {

QString FieldControlFactory::maskText(int lsb, int width)
{
    // The field must fit in 32 bits: lsb 28 with width 8 ends at bit 36 and gives an empty text.
    if (lsb < 0 || width <= 0 || lsb + width > 32)
        return QString();
    // The shift is done in 64 bits so that width 32 gives FFFFFFFF; a 32-bit shift by 32 would be
    // undefined.
    const uint32_t mask = uint32_t(((uint64_t(1) << width) - 1) << lsb);
    // Whole bytes, as a register's value is shown.
    const int digits = ((lsb + width + 7) / 8) * 2;
    return QStringLiteral("%1").arg(mask, digits, 16, QLatin1Char('0')).toUpper();
}

bool FieldControlFactory::isWritable(const RegisterDescription* reg, const RegisterBusDescription* bus)
{
    KEL_ASSERT_NOT_NULL(reg);
    KEL_ASSERT_NOT_NULL(bus);
    // A read-only register makes every bus read-only, whatever its bits say.
    if (reg->regInfo()->isReadOnly())
        return false;
    const QList<RegisterBitDescription*> bits = bus->bitDescriptions();
    for (const RegisterBitDescription* bit : bits) {
        if (!bit->isUnused() && !bit->isReadOnly())
            return true;
    }
    // Reached when every bit is unused or read-only, and also for a bus with no bits at all.
    return false;
}

namespace {

// A check box for one bit, a spin box over the values of wider fields.
QWidget* makeControl(int width, bool writable, QWidget* parent, KelControl** control)
{
    if (width == 1) {
        auto* box = new KelCheckBox(parent);
        box->setEnabled(writable);
        *control = box;
        return box;
    }
    auto* box = new KelSpinBox(parent);
    // The 64-bit shift lets width 32 give FFFFFFFF, which is clamped to INT_MAX because a spin box
    // range is an int; width 31 gives exactly INT_MAX.
    const uint32_t maximum = uint32_t((uint64_t(1) << width) - 1);
    box->setRange(0, maximum > uint32_t(INT_MAX) ? INT_MAX : int(maximum));
    box->setReadOnly(!writable);
    // Hides the arrows, which would do nothing on a read-only box.
    if (!writable)
        box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    *control = box;
    return box;
}

} // namespace

QWidget* FieldControlFactory::createControl(const RegisterDescription* reg, const RegisterBusDescription* bus,
                                            QWidget* parent)
{
    KEL_ASSERT_NOT_NULL(reg);
    KEL_ASSERT_NOT_NULL(bus);
    const QList<RegisterBitDescription*> bits = bus->bitDescriptions();
    bool used = false;
    // A bus with no bits counts as unused, so it gets no control.
    for (const RegisterBitDescription* bit : bits)
        used = used || !bit->isUnused();
    const QString mask = maskText(bus->lsb(), bus->bitWidth());
    if (!used || mask.isEmpty())
        return nullptr;

    const bool writable = isWritable(reg, bus);
    QString toolTip = bus->toolTip();
    // The bit's tool tip is a fallback only when the bus has exactly one bit.
    if (toolTip.isEmpty() && bits.size() == 1)
        toolTip = bits.first()->toolTip();

    KelControl* control = nullptr;
    QWidget* widget = makeControl(bus->bitWidth(), writable, parent, &control);
    // Safe to use: makeControl sets control on both branches.
    control->setRegisterAddress(reg->address());
    control->setRegisterMask(mask);
    // Address "0x0040" and lsb 3 give "0x0040_3", the name ControlManager matches against other
    // controls' ControlLink.
    widget->setObjectName(QStringLiteral("%1_%2").arg(reg->address()).arg(bus->lsb()));
    widget->setToolTip(toolTip);
    return widget;
}

QWidget* FieldControlFactory::createRegisterControl(const RegisterDescription* reg, QWidget* parent)
{
    KEL_ASSERT_NOT_NULL(reg);
    const int width = reg->regInfo()->valueBitWidth();
    // The mask spans bits 0 to width - 1, so a width of 0 or over 32 gives no control.
    const QString mask = maskText(0, width);
    if (mask.isEmpty())
        return nullptr;
    bool writable = false;
    const QList<RegisterBusDescription*> buses = reg->busDescriptions();
    // Writable when any bus is; a register with no buses is read-only.
    for (const RegisterBusDescription* bus : buses)
        writable = writable || isWritable(reg, bus);
    KelControl* control = nullptr;
    QWidget* widget = makeControl(width, writable, parent, &control);
    control->setRegisterAddress(reg->address());
    control->setRegisterMask(mask);
    // The bare address, unlike the per-bus "<address>_<lsb>" names, so whole-register and per-bus
    // controls get distinct names.
    widget->setObjectName(reg->address());
    widget->setToolTip(reg->toolTip());
    return widget;
}

} // namespace Controls
} // namespace KelGui

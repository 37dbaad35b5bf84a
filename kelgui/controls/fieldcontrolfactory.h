// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef KELGUI_CONTROLS_FIELDCONTROLFACTORY_H
#define KELGUI_CONTROLS_FIELDCONTROLFACTORY_H

#include <QString>

class QWidget;

namespace KelCore {
namespace Register {
class RegisterBusDescription;
class RegisterDescription;
} // namespace Register
} // namespace KelCore

namespace KelGui {
namespace Controls {

// Makes the register-linked control for one bus (bit group) of a register of
// a register map, ready for the control manager to connect:
// - a KelCheckBox for a one-bit bus, a KelSpinBox for a wider one (its range
//   is the bus's values, 0 to 2^width - 1);
// - RegisterAddress the register's address, RegisterMask the bus's bits;
// - object name "<address>_<lsb>" ("0x0040_3"), so that other controls can
//   name it in their ControlLink;
// - tool tip the bus's (a one-bit bus without one: its bit's);
// - read-only (a disabled check box, a read-only spin box) when no bit of the
//   bus can be written.
// A bus of unused bits only (the padding between named buses) gets none.
class FieldControlFactory
{
public:
    // The hexadecimal mask of `width` bits from `lsb` on: "0C" for lsb 2,
    // width 2; empty outside 0..31 or for a width of 0.
    static QString maskText(int lsb, int width);
    // The bus's bits may be written: at least one is neither unused nor
    // read-only, and the register is not read-only.
    static bool isWritable(const KelCore::Register::RegisterDescription* reg,
                           const KelCore::Register::RegisterBusDescription* bus);
    // The control, a child of `parent`, or null for a padding bus. Null
    // arguments are fatal.
    static QWidget* createControl(const KelCore::Register::RegisterDescription* reg,
                                  const KelCore::Register::RegisterBusDescription* bus, QWidget* parent);
    // One control for the whole register (a virtual register made of several
    // buses is one number to its user): a KelSpinBox (a KelCheckBox for one
    // bit) over all its bits, object name its address, tool tip its tool
    // tip, read-only as above over all its buses. Null for a register
    // without a usable width.
    static QWidget* createRegisterControl(const KelCore::Register::RegisterDescription* reg, QWidget* parent);
};

} // namespace Controls
} // namespace KelGui

#endif

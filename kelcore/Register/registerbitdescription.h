// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef REGISTERBITDESCRIPTION_H
#define REGISTERBITDESCRIPTION_H

#include <QString>

namespace KelCore {
namespace Register {

// One bit of a register: its position in the register, name, tooltip, and
// whether it is read-only or unused.
class RegisterBitDescription
{
public:
    RegisterBitDescription();
    RegisterBitDescription(unsigned char bitPos, QString name, QString toolTip, bool readOnly, bool unused);
    RegisterBitDescription(const RegisterBitDescription& other);
    RegisterBitDescription& operator=(const RegisterBitDescription& other) = default;
    virtual ~RegisterBitDescription();

    unsigned char bitPos() const;
    QString name() const;
    QString toolTip() const;
    bool isReadOnly() const;
    bool isUnused() const;

private:
    unsigned char itsBitPos;
    QString itsName;
    QString itsToolTip;
    bool itsReadOnly;
    bool itsUnused;
};

} // namespace Register
} // namespace KelCore

#endif // REGISTERBITDESCRIPTION_H

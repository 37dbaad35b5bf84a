// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef REGISTERINFO_H
#define REGISTERINFO_H

#include "iregisterinfo.h"

namespace KelCore {
namespace Communication {

// Equality and ordering of registers by their keys, byte by byte (so the
// register at 0x10 sorts before the one at 0x2).
class RegisterInfo : public virtual IRegisterInfo
{
public:
    ~RegisterInfo() override = default;

    bool equals(IRegisterInfo* other) override;
    bool operator<(IRegisterInfo* other) override;
    QString toString() override;
};

} // namespace Communication
} // namespace KelCore

#endif // REGISTERINFO_H

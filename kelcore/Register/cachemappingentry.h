// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef CACHEMAPPINGENTRY_H
#define CACHEMAPPINGENTRY_H

#include <QString>

namespace KelCore {
namespace Communication {
class IRegisterInfo;
class IRegisterValue;
} // namespace Communication

namespace Register {

// One bit slice as the register cache maps it: `bitWidth` bits at `lsb` of
// the receiving register (a real register's own id, or a virtual register's
// name) are the bits at `realLsb` of the real register `realRegisterName`.
// A real register maps onto itself with one entry. Nothing is owned.
class CacheMappingEntry
{
public:
    CacheMappingEntry();
    virtual ~CacheMappingEntry();

    QString registerName;
    int lsb;
    int bitWidth;
    QString realRegisterName;
    int realLsb;
    KelCore::Communication::IRegisterInfo* registerInfo;
    KelCore::Communication::IRegisterInfo* realRegisterInfo;
    KelCore::Communication::IRegisterValue* registerValue;
    // Null when the real register has no cache element.
    KelCore::Communication::IRegisterValue* realRegisterValue;

    // The slice's bits, right-aligned (all 32 for a width of 32).
    unsigned int sliceMask() const;
};

} // namespace Register
} // namespace KelCore

#endif // CACHEMAPPINGENTRY_H

// SPDX-License-Identifier: GPL-3.0-or-later
#include "registerbusdescription.h"

#include "registerbitdescription.h"

#include "kelerrorsupport.h"

namespace KelCore {
namespace Register {

namespace {
// Reference failures are plain records: their texts are the whole message.
#define BUS_ERROR(text)                                                                                                \
    KelError(Tools::RttiHelper::typeName(*this), QString::fromLatin1(Q_FUNC_INFO), __LINE__, (text), -1)
} // namespace

// The bits map is moved in, and from here on the destructor deletes its pointers. A negative
// bitWidth or lsb means "not given" and is settled during resolution.
RegisterBusDescription::RegisterBusDescription(QString address, QMap<int, RegisterBitDescription*> bits, QString name,
                                               QString toolTip, int lsb, int bitWidth, QString refBusAddress,
                                               int refBusLsb, QString refRegisterAddress, int refRegisterLsb)
    : itsAddress(std::move(address)),
      itsName(std::move(name)),
      itsLsb(lsb),
      itsBitWidth(bitWidth),
      itsRefBusAddress(std::move(refBusAddress)),
      itsRefBusLsb(refBusLsb),
      itsRefRegisterAddress(std::move(refRegisterAddress)),
      itsRefRegisterLsb(refRegisterLsb),
      itsBits(std::move(bits)),
      itsToolTip(std::move(toolTip))
{
}

// itsBits is not copied as a map, because both buses would then delete the same pointers. Instead,
// each bit is duplicated below, so the copy owns its own bits.
RegisterBusDescription::RegisterBusDescription(const RegisterBusDescription& other)
    : itsAddress(other.itsAddress),
      itsName(other.itsName),
      itsLsb(other.itsLsb),
      itsBitWidth(other.itsBitWidth),
      itsRefBusAddress(other.itsRefBusAddress),
      itsRefBusLsb(other.itsRefBusLsb),
      itsRefRegisterAddress(other.itsRefRegisterAddress),
      itsRefRegisterLsb(other.itsRefRegisterLsb),
      itsToolTip(other.itsToolTip)
{
    for (auto it = other.itsBits.constBegin(); it != other.itsBits.constEnd(); ++it)
        itsBits.insert(it.key(), new RegisterBitDescription(*it.value()));
}

RegisterBusDescription::~RegisterBusDescription()
{
    // Deletes the bits owned since construction or copying. Pointers handed out by
    // bitDescriptions() or findBitDescription() dangle after this.
    qDeleteAll(itsBits);
}

QString RegisterBusDescription::address() const
{
    return itsAddress;
}

QString RegisterBusDescription::name() const
{
    return itsName;
}

QString RegisterBusDescription::toolTip() const
{
    return itsToolTip;
}

int RegisterBusDescription::lsb() const
{
    return itsLsb;
}

int RegisterBusDescription::bitWidth() const
{
    return itsBitWidth;
}

QString RegisterBusDescription::refBusAddress() const
{
    return itsRefBusAddress;
}

int RegisterBusDescription::refBusLsb() const
{
    return itsRefBusLsb;
}

QString RegisterBusDescription::refRegisterAddress() const
{
    return itsRefRegisterAddress;
}

int RegisterBusDescription::refRegisterLsb() const
{
    return itsRefRegisterLsb;
}

QList<RegisterBitDescription*> RegisterBusDescription::bitDescriptions() const
{
    // QMap returns its values in ascending key order, which is register bit position order.
    return itsBits.values();
}

bool RegisterBusDescription::findBitDescription(int bitPos, RegisterBitDescription** bit) const
{
    // The lookup key is the position in the register, not in the bus. A missing position yields
    // null, and that null is also written to *bit.
    RegisterBitDescription* found = itsBits.value(bitPos, nullptr);
    // The out-parameter is optional, so callers can test for presence only.
    if (bit)
        *bit = found;
    return found != nullptr;
}

bool RegisterBusDescription::isBusReference() const
{
    // Reference kind is decided only by whether an address string is present. The lsb fields play
    // no part.
    return !itsRefBusAddress.isEmpty();
}

bool RegisterBusDescription::isRegisterReference() const
{
    return !itsRefRegisterAddress.isEmpty();
}

bool RegisterBusDescription::isReference() const
{
    return isBusReference() || isRegisterReference();
}

bool RegisterBusDescription::tryResolveBusRef(QString registerAddress, RegisterBusDescription* target,
                                              KelErrorCache* errorCache)
{
    KEL_ASSERT_NOT_NULL(target);
    KEL_ASSERT_NOT_NULL(errorCache);
    // The address is stored as the new register reference, so an empty one would leave the bus
    // looking like no reference at all.
    KEL_ASSERT(!registerAddress.isEmpty(), "Need target register address");
    KelErrorGuard guard(errorCache);
    if (!isBusReference()) {
        guard.setError(BUS_ERROR(QStringLiteral("Bus is not a bus reference.")));
        return false;
    }
    // Only one level of indirection is resolved. Chained bus references must be resolved
    // target-first.
    if (target->isReference()) {
        guard.setError(BUS_ERROR(QStringLiteral("Target bus is a reference, but it needs to be a real bus.")));
        return false;
    }
    // A negative reference lsb counts as bit 0 of the target bus.
    const int refBusLsb = qMax(0, itsRefBusLsb);
    if (refBusLsb > target->bitWidth()) {
        guard.setError(
            BUS_ERROR(QStringLiteral("The referenced bus lsb (%1) is greater than the bitWidth (%2) of the bus.")
                          .arg(refBusLsb)
                          .arg(target->bitWidth())));
        return false;
    }
    const int remaining = target->bitWidth() - refBusLsb;
    // A negative width means "the rest of the target bus". For example, a target width of 8 with
    // refBusLsb 2 gives remaining 6, so width becomes 6.
    const int width = itsBitWidth < 0 ? remaining : itsBitWidth;
    if (width > remaining) {
        guard.setError(BUS_ERROR(
            QStringLiteral("The bit width (%1) is greater than the remaining bitWidth (%2) of the targeted bus.")
                .arg(width)
                .arg(remaining)));
        return false;
    }
    // Every bit must stay inside a 32-bit register value.
    if (itsLsb < 0 || itsLsb + width > MaxRegisterBits) {
        guard.setError(BUS_ERROR(QStringLiteral("The bus (lsb %1, bit width %2) does not fit into a 32-bit register.")
                                     .arg(itsLsb)
                                     .arg(width)));
        return false;
    }
    // The bus reference becomes a register reference. For example, a target bus at register lsb 4
    // with refBusLsb 2 yields itsRefRegisterLsb 6. After the clear below, isBusReference() is
    // false and isRegisterReference() is true.
    itsRefRegisterAddress = registerAddress;
    itsRefRegisterLsb = target->lsb() + refBusLsb;
    itsBitWidth = width;
    itsRefBusAddress.clear();
    itsRefBusLsb = -1;

    // Explicit bits given at construction are kept as they are. Only a bus without bits inherits
    // the target's bits.
    if (itsBits.isEmpty()) {
        QMap<int, RegisterBitDescription*> copied;
        for (int i = 0; i < width; ++i) {
            RegisterBitDescription* source = nullptr;
            // The target is searched by register position. With itsRefRegisterLsb 6 and width 6,
            // target bits 6..11 are copied and renumbered to itsLsb..itsLsb+5.
            if (!target->findBitDescription(itsRefRegisterLsb + i, &source)) {
                // Copies made so far are freed, so nothing leaks when a bit is missing.
                qDeleteAll(copied);
                guard.setError(BUS_ERROR(QStringLiteral("Could not find target bit description.")));
                return false;
            }
            copied.insert(itsLsb + i,
                          new RegisterBitDescription(static_cast<unsigned char>(itsLsb + i), source->name(),
                                                     source->toolTip(), source->isReadOnly(), source->isUnused()));
        }
        itsBits = copied;
    }
    return true;
}

bool RegisterBusDescription::tryResolveRegisterRef(QList<RegisterBitDescription*> targetBits, KelErrorCache* errorCache)
{
    KEL_ASSERT_NOT_NULL(errorCache);
    KelErrorGuard guard(errorCache);
    if (!isRegisterReference()) {
        guard.setError(BUS_ERROR(QStringLiteral("Bus is not a register reference.")));
        return false;
    }
    // A negative reference lsb counts as bit 0 of the register.
    const int refLsb = qMax(0, itsRefRegisterLsb);
    int highest = -1;
    // The highest bit position found stands in for the register's width. With an empty list,
    // highest stays -1, so the check below always fails.
    for (RegisterBitDescription* bit : qAsConst(targetBits))
        highest = qMax(highest, int(bit->bitPos()));
    if (refLsb > highest) {
        guard.setError(BUS_ERROR(
            QStringLiteral("The referenced register lsb (%1) is greater than the bitWidth (%2) of the register.")
                .arg(refLsb)
                .arg(highest)));
        return false;
    }
    // Negative widths count as 0 here. Both the bus side and the referenced side must fit into 32
    // bits.
    if (itsLsb < 0 || itsLsb + qMax(0, itsBitWidth) > MaxRegisterBits
        || refLsb + qMax(0, itsBitWidth) > MaxRegisterBits) {
        guard.setError(BUS_ERROR(QStringLiteral("The bus (lsb %1, bit width %2) does not fit into a 32-bit register.")
                                     .arg(itsLsb)
                                     .arg(itsBitWidth)));
        return false;
    }
    itsRefRegisterLsb = refLsb;
    // A bus with its own bits, or with no width, copies nothing. A bus with its own bits still
    // succeeds with the normalised lsb.
    if (itsBits.isEmpty() && itsBitWidth > 0) {
        QMap<int, RegisterBitDescription*> copied;
        for (int i = 0; i < itsBitWidth; ++i) {
            RegisterBitDescription* source = nullptr;
            // A linear search by bit position, since targetBits is a plain list. For example,
            // refLsb 3 and width 2 copies target bits 3 and 4 to itsLsb and itsLsb + 1.
            for (RegisterBitDescription* bit : qAsConst(targetBits)) {
                if (bit->bitPos() == refLsb + i) {
                    source = bit;
                    break;
                }
            }
            if (!source) {
                qDeleteAll(copied);
                guard.setError(BUS_ERROR(QStringLiteral("Could not find target bit description.")));
                return false;
            }
            copied.insert(itsLsb + i,
                          new RegisterBitDescription(static_cast<unsigned char>(itsLsb + i), source->name(),
                                                     source->toolTip(), source->isReadOnly(), source->isUnused()));
        }
        itsBits = copied;
    }
    return true;
}

} // namespace Register
} // namespace KelCore

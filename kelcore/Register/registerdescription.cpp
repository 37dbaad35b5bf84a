// SPDX-License-Identifier: GPL-3.0-or-later
#include "registerdescription.h"

#include "registerbitdescription.h"
#include "registerbusdescription.h"

#include "Communication/iregisterinfo.h"
#include "kelerrorsupport.h"

namespace KelCore {
namespace Register {

// Takes ownership of the info and the buses, which the destructor deletes. The address argument is
// ignored and the address is read from regInfo->id(), so address() and the info's id never
// disagree.
RegisterDescription::RegisterDescription(Communication::IRegisterInfo* regInfo, QString address, QString name,
                                         QMap<int, RegisterBusDescription*> buses, QString toolTip, int registerType)
    : itsRegInfo(regInfo),
      itsBuses(std::move(buses)),
      itsName(std::move(name)),
      itsToolTip(std::move(toolTip)),
      itsRegisterType(registerType)
{
    KEL_ASSERT_NOT_NULL(regInfo);
    Q_UNUSED(address) // always the info's id
    itsAddress = regInfo->id();
}

RegisterDescription::~RegisterDescription()
{
    qDeleteAll(itsBuses);
    delete itsRegInfo;
}

Communication::IRegisterInfo* RegisterDescription::regInfo() const
{
    return itsRegInfo;
}

QString RegisterDescription::address() const
{
    return itsAddress;
}

QString RegisterDescription::name() const
{
    return itsName;
}

QString RegisterDescription::toolTip() const
{
    return itsToolTip;
}

int RegisterDescription::registerType() const
{
    return itsRegisterType;
}

QList<RegisterBusDescription*> RegisterDescription::busDescriptions() const
{
    // QMap yields values in ascending key order, so the list runs from the lowest lsb upward.
    return itsBuses.values();
}

QList<RegisterBitDescription*> RegisterDescription::bitDescriptions() const
{
    QList<RegisterBitDescription*> bits;
    // Bits are appended bus by bus in lsb order, so for buses at lsb 0 and 8 every bit of the
    // lsb-0 bus comes first.
    for (RegisterBusDescription* bus : itsBuses)
        bits += bus->bitDescriptions();
    return bits;
}

int RegisterDescription::numberOfBits() const
{
    return bitDescriptions().size();
}

bool RegisterDescription::findBusDescription(int lsb, RegisterBusDescription** bus) const
{
    // Exact key lookup: only a bus starting at `lsb` is found, not one that merely covers that
    // position.
    RegisterBusDescription* found = itsBuses.value(lsb, nullptr);
    if (bus)
        *bus = found;
    return found != nullptr;
}

bool RegisterDescription::findBusDescription(QString address, RegisterBusDescription** bus) const
{
    // Linear search in lsb order; the first bus with a matching address wins, and no match clears
    // the out-parameter.
    for (RegisterBusDescription* candidate : itsBuses) {
        if (candidate->address() == address) {
            if (bus)
                *bus = candidate;
            return true;
        }
    }
    if (bus)
        *bus = nullptr;
    return false;
}

bool RegisterDescription::findBitDescription(int bitPos, RegisterBitDescription** bit) const
{
    // Asks each bus in lsb order and stops at the first that reports the position.
    for (RegisterBusDescription* bus : itsBuses) {
        if (bus->findBitDescription(bitPos, bit))
            return true;
    }
    if (bit)
        *bit = nullptr;
    return false;
}

bool RegisterDescription::isVirtual() const
{
    // An empty description is never virtual; otherwise only the bus with the lowest lsb decides.
    return !itsBuses.isEmpty() && itsBuses.first()->isReference();
}

void RegisterDescription::calculateReadWriteMask(unsigned int* readMask, unsigned int* writeMask) const
{
    unsigned int read = 0;
    unsigned int write = 0;
    for (RegisterBitDescription* bit : bitDescriptions()) {
        // Positions come from the map reader, which keeps them below 32.
        if (bit->bitPos() >= 32 || bit->isUnused())
            continue;
        // Example: a read-only bit at position 3 adds 0x8 to the read mask but nothing to the
        // write mask.
        const unsigned int mask = 1u << bit->bitPos();
        read |= mask;
        if (!bit->isReadOnly())
            write |= mask;
    }
    if (readMask)
        *readMask = read;
    if (writeMask)
        *writeMask = write;
}

bool RegisterDescription::checkOverlapAndFillGaps(int width, KelErrorCache* errorCache)
{
    KEL_ASSERT_NOT_NULL(errorCache);
    KelErrorGuard guard(errorCache);
    // Overlap is checked first so that gap filling only ever runs on a layout where lsb positions
    // are unambiguous.
    if (doBusesOverlap(itsBuses.values())) {
        guard.setError(KelError(
            Tools::RttiHelper::typeName(*this), QString::fromLatin1(Q_FUNC_INFO), __LINE__,
            QStringLiteral("Buses in register %1 overlap regarding their lsbs and widths.").arg(itsAddress), -1));
        return false;
    }
    // On failure the error in `errorCache` comes from fillBusGaps and is then replaced by this
    // register-level message.
    if (!fillBusGaps(&itsBuses, width, errorCache)) {
        guard.setError(KelError(Tools::RttiHelper::typeName(*this), QString::fromLatin1(Q_FUNC_INFO), __LINE__,
                                QStringLiteral("Error filling gaps of buses in register %1.").arg(itsAddress), -1));
        return false;
    }
    return true;
}

QString RegisterDescription::toString() const
{
    // Example: name "CTRL" with tooltip "Control" gives "<info text>, CTRL (Control)".
    return QStringLiteral("%1, %2 (%3)").arg(itsRegInfo->toString(), itsName, itsToolTip);
}

bool RegisterDescription::doBusesOverlap(const QList<RegisterBusDescription*>& buses)
{
    auto inside = [](int position, const RegisterBusDescription* bus) {
        // A bus of width 0 contains no position, so it never counts as overlapped. Example: a bus
        // at lsb 0 with width 4 contains lsb 2, so a second bus starting at 2 overlaps.
        return bus->bitWidth() > 0 && position >= bus->lsb() && position < bus->lsb() + bus->bitWidth();
    };
    for (int i = 0; i < buses.size(); ++i) {
        for (int j = 0; j < buses.size(); ++j) {
            // Every ordered pair is tested, so an overlap is found whichever of the two buses has
            // the lower lsb.
            if (i != j && inside(buses.at(i)->lsb(), buses.at(j)))
                return true;
        }
    }
    return false;
}

bool RegisterDescription::fillBusGaps(QMap<int, RegisterBusDescription*>* buses, int width, KelErrorCache* errorCache)
{
    KEL_ASSERT_NOT_NULL(buses);
    KEL_ASSERT_NOT_NULL(errorCache);
    KelErrorGuard guard(errorCache);
    QList<RegisterBusDescription*> padding;
    // First bit position not yet covered by any bus seen so far.
    int nextFree = 0;
    for (RegisterBusDescription* bus : qAsConst(*buses)) {
        if (bus->lsb() < 0) {
            // Padding buses are not yet in the map, so deleting them here leaves `buses` unchanged
            // on failure.
            qDeleteAll(padding);
            guard.setError(KelError(QStringLiteral("KelCore::Register::RegisterDescription"),
                                    QString::fromLatin1(Q_FUNC_INFO), __LINE__,
                                    QStringLiteral("Lsb of bus needs to be at least 0."), -1));
            return false;
        }
        // Example: buses at lsb 0 (width 4) and lsb 8 (width 2) with width 16 give padding 4..8
        // here, nextFree 10, and padding 10..16 after the loop.
        if (bus->lsb() > nextFree)
            padding.append(createPaddingBus(nextFree, bus->lsb()));
        // A reference without width has no bits but keeps its place: padding
        // must not start there and push it out of the map.
        nextFree = qMax(nextFree, bus->lsb() + qMax(1, bus->bitWidth()));
    }
    // A width at or below nextFree, negative included, adds no trailing padding.
    if (width > nextFree)
        padding.append(createPaddingBus(nextFree, width));
    for (RegisterBusDescription* bus : qAsConst(padding)) {
        // A padding bus is deleted rather than inserted over a bus already at that lsb, so
        // existing buses are never replaced.
        if (buses->contains(bus->lsb()))
            delete bus;
        else
            buses->insert(bus->lsb(), bus);
    }
    return true;
}

RegisterBusDescription* RegisterDescription::createPaddingBus(int first, int end)
{
    QMap<int, RegisterBitDescription*> bits;
    for (int position = first; position < end; ++position)
        bits.insert(position, new RegisterBitDescription(static_cast<unsigned char>(position), QString(), QString(),
                                                         false, true));
    // The padding bus starts at `first` and is end - first bits wide; its texts are empty and its
    // numeric fields are -1.
    return new RegisterBusDescription(QString(), bits, QString(), QString(), first, end - first, QString(), -1,
                                      QString(), -1);
}

} // namespace Register
} // namespace KelCore

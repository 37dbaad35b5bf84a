// SPDX-License-Identifier: GPL-3.0-or-later
#include "registerinfoxmlformatter.h"

#include "registerbitdescription.h"
#include "registerbusdescription.h"
#include "registerdescription.h"

#include "Communication/registerinfostd.h"
#include "Communication/virtualregisterinfo.h"
#include "kelerrorsupport.h"

#include <QDomDocument>
#include <QDomNodeList>

namespace KelCore {
namespace Register {

using Communication::IRegisterInfo;
using Communication::RegisterInfoStd;
using Communication::VirtualRegisterInfo;

namespace {

// Mask of the low width bits: 8 gives (1u << 8) - 1 = 0xFF. Zero or negative widths give 0, and
// MaxRegisterBits or more give all ones, because shifting an unsigned int by its full width is
// undefined in C++.
unsigned int widthMask(int width)
{
    if (width <= 0)
        return 0;
    return width >= MaxRegisterBits ? 0xFFFFFFFFu : (1u << width) - 1;
}

// An attribute as a decimal int; false when absent or not a number.
bool intAttribute(const QDomElement& element, const char* name, int* value)
{
    bool ok = false;
    const int parsed = element.attribute(QLatin1String(name)).toInt(&ok, 10);
    // *value is written only on success, so a default the caller set beforehand survives an absent
    // or malformed attribute.
    if (ok)
        *value = parsed;
    return ok;
}

// Text of the first child element with that name. When there is no such child, the null element Qt
// returns yields an empty string.
QString childText(const QDomElement& element, const char* name)
{
    return element.firstChildElement(QLatin1String(name)).text();
}

} // namespace

// Builds a KelError for one of the codes defined in the constructor through itsErrorCache, with an
// optional detail text after the code.
#define FORMAT_ERROR(code, ...) KEL_PREDEFINED_ERROR(&itsErrorCache, (code), ##__VA_ARGS__)
// Error that is not tied to the predefined texts: it records this object's type name, the function
// signature and the source line, always with code RegisterParseFailed. resolveReferences uses it.
#define PLAIN_ERROR(text)                                                                                              \
    KelError(Tools::RttiHelper::typeName(*this), QString::fromLatin1(Q_FUNC_INFO), __LINE__, (text),                   \
             RegisterParseFailed)

// Defines the generic text for each PredefinedError so that FORMAT_ERROR calls can give just a
// code. Bus registers are created unless setCreateBusRegisters(false) is called.
RegisterInfoXmlFormatter::RegisterInfoXmlFormatter()
    : itsErrorCache(KelErrorCache::SingleMode),
      itsCreateBusRegisters(true)
{
    itsErrorCache.defineError(RegisterParseFailed, QStringLiteral("Parsing register information failed."));
    itsErrorCache.defineError(BusParseFailed, QStringLiteral("Parsing bus information failed."));
    itsErrorCache.defineError(BitParseFailed, QStringLiteral("Parsing bit information failed."));
}

RegisterInfoXmlFormatter::~RegisterInfoXmlFormatter() = default;

KelErrorCache* RegisterInfoXmlFormatter::errorCache()
{
    return &itsErrorCache;
}

KelError RegisterInfoXmlFormatter::error()
{
    return itsErrorCache.error();
}

void RegisterInfoXmlFormatter::setCreateBusRegisters(bool create)
{
    itsCreateBusRegisters = create;
}

bool RegisterInfoXmlFormatter::createBusRegisters() const
{
    return itsCreateBusRegisters;
}

// Runs the two phases in order: parseDescriptions builds the objects and deletes them itself on
// failure, then resolveReferences links the virtual registers. The caller's list only grows on
// full success, and entries already in it are left alone either way.
bool RegisterInfoXmlFormatter::getDescriptions(const QDomDocument* xmlDocument,
                                               QList<RegisterDescription*>* descriptions)
{
    KEL_ASSERT_NOT_NULL(xmlDocument);
    KEL_ASSERT_NOT_NULL(descriptions);
    KelErrorGuard guard(&itsErrorCache);
    QList<RegisterDescription*> parsed;
    if (!parseDescriptions(xmlDocument, &parsed))
        return false;
    // On a resolve failure the parsed objects live only in the local list, so they must be deleted
    // here.
    if (!resolveReferences(&parsed)) {
        qDeleteAll(parsed);
        return false;
    }
    descriptions->append(parsed);
    return true;
}

// Reads the chip_info widths and creates one description per reg element inside every registers
// element. It rejects duplicate addresses, then adds bus registers if enabled. References are left
// unresolved.
bool RegisterInfoXmlFormatter::parseDescriptions(const QDomDocument* xmlDocument,
                                                 QList<RegisterDescription*>* descriptions)
{
    KEL_ASSERT_NOT_NULL(xmlDocument);
    KEL_ASSERT_NOT_NULL(descriptions);
    KelErrorGuard guard(&itsErrorCache);
    const QDomElement root = xmlDocument->documentElement();

    // Defaults: addresses are 8 bits wide. A value width of -1 lets each register take its width
    // from its own buses.
    int addressBitWidth = 8;
    int valueBitWidth = -1;
    const QDomElement chipInfo = root.firstChildElement(QStringLiteral("chip_info"));
    if (!chipInfo.isNull()) {
        // A malformed attribute keeps the default instead of failing, because intAttribute returns
        // false without writing.
        intAttribute(chipInfo, "addressBitWidth", &addressBitWidth);
        intAttribute(chipInfo, "valueBitWidth", &valueBitWidth);
    }
    // Widths are kept in 8 bits and used as shift counts: only what a
    // 32-bit register can have is accepted.
    if (addressBitWidth < 1 || addressBitWidth > MaxRegisterBits) {
        guard.setError(FORMAT_ERROR(RegisterParseFailed,
                                    QStringLiteral("Invalid addressBitWidth %1 in 'chip_info'.").arg(addressBitWidth)));
        return false;
    }
    if (valueBitWidth != -1 && (valueBitWidth < 1 || valueBitWidth > MaxRegisterBits)) {
        guard.setError(FORMAT_ERROR(RegisterParseFailed,
                                    QStringLiteral("Invalid valueBitWidth %1 in 'chip_info'.").arg(valueBitWidth)));
        return false;
    }

    QList<RegisterDescription*> created;
    QMap<QString, RegisterDescription*> byAddress;
    QMultiMap<QString, RegisterBusDescription*> busesByAddress;
    // elementsByTagName searches all descendants, so registers elements need not be direct
    // children of the root.
    const QDomNodeList registerLists = root.elementsByTagName(QStringLiteral("registers"));
    // Testing guard.ok() here lets the break from the inner loop end the outer loop too.
    for (int l = 0; l < registerLists.size() && guard.ok(); ++l) {
        const QDomNodeList regs = registerLists.at(l).toElement().elementsByTagName(QStringLiteral("reg"));
        for (int r = 0; r < regs.size(); ++r) {
            RegisterDescription* description = nullptr;
            if (!tryCreateRegisterDescription(regs.at(r).toElement(), &description, addressBitWidth, valueBitWidth)) {
                guard.setError(FORMAT_ERROR(RegisterParseFailed));
                break;
            }
            // Addresses are compared as strings, so "10" and "010" count as different registers.
            if (byAddress.contains(description->address())) {
                // For a real register the message shows its read address in hex; a virtual one
                // shows its address string.
                auto* real = dynamic_cast<RegisterInfoStd*>(description->regInfo());
                const QString shown = real ? QString::number(real->readAddress(), 16) : description->address();
                guard.setError(
                    FORMAT_ERROR(RegisterParseFailed, QStringLiteral("Duplicate register address: 0x%1").arg(shown)));
                // The duplicate was never added to created, so it has to be freed on its own.
                delete description;
                break;
            }
            created.append(description);
            byAddress.insert(description->address(), description);
            // Only buses of real registers are candidates for bus registers.
            if (itsCreateBusRegisters && description->registerType() == RegisterDescription::RealRegister) {
                for (RegisterBusDescription* bus : description->busDescriptions())
                    busesByAddress.insert(bus->address(), bus);
            }
        }
    }
    // All registers built so far are freed. The bus pointers in busesByAddress belong to them, so
    // nothing else needs deleting.
    if (!guard.ok()) {
        qDeleteAll(created);
        return false;
    }

    // QMap iterates by key, so the result, virtual registers included, is ordered by address
    // string rather than document order: "10" comes before "9".
    QList<RegisterDescription*> result = byAddress.values();
    if (itsCreateBusRegisters) {
        for (RegisterDescription* busRegister : createBusRegisters(&busesByAddress)) {
            // A bus named like a register would give two registers one id.
            if (byAddress.contains(busRegister->address()))
                delete busRegister;
            else
                result.append(busRegister);
        }
    }
    descriptions->append(result);
    return true;
}

// Builds one register from a reg element, and its buses decide the kind. All real buses give a
// RegisterInfoStd at the numeric address; all reference buses give a VirtualRegisterInfo keyed by
// the address string. On failure *description stays null and every bus made so far is deleted.
bool RegisterInfoXmlFormatter::tryCreateRegisterDescription(QDomElement element, RegisterDescription** description,
                                                            int addressBitWidth, int valueBitWidth)
{
    KEL_ASSERT_NOT_NULL(description);
    *description = nullptr;
    KelErrorGuard guard(&itsErrorCache);
    if (!element.hasAttribute(QStringLiteral("address"))) {
        guard.setError(FORMAT_ERROR(RegisterParseFailed, QStringLiteral("No 'address' attribute found.")));
        return false;
    }
    const QString address = element.attribute(QStringLiteral("address"));
    bool writeOnly = false;
    bool readOnly = false;
    // A wo attribute takes precedence: when it is present, ro is not read at all. Only the exact
    // text "1" sets either flag.
    if (element.hasAttribute(QStringLiteral("wo")))
        writeOnly = element.attribute(QStringLiteral("wo")) == QLatin1String("1");
    else
        readOnly = element.attribute(QStringLiteral("ro")) == QLatin1String("1");
    const QString name = childText(element, "name");
    const QString toolTip = childText(element, "tooltip");

    QMap<int, RegisterBusDescription*> buses;
    // Every failure after bus creation starts goes through this lambda, so the partial bus map is
    // freed and the error is recorded in one place.
    auto fail = [&](const KelError& error) {
        qDeleteAll(buses);
        guard.setError(error);
        return false;
    };

    // elementsByTagName also finds bits elements nested deeper inside the reg.
    const QDomNodeList busElements = element.elementsByTagName(QStringLiteral("bits"));
    for (int b = 0; b < busElements.size(); ++b) {
        RegisterBusDescription* bus = nullptr;
        if (!tryCreateBusDescription(busElements.at(b).toElement(), &bus))
            return fail(
                FORMAT_ERROR(RegisterParseFailed,
                             QStringLiteral("Could not create bus description in register '%1'.").arg(address)));
        // Buses are keyed by lsb, so a second bus starting at the same bit would collide in the
        // map and is refused.
        if (buses.contains(bus->lsb())) {
            delete bus;
            return fail(
                FORMAT_ERROR(RegisterParseFailed,
                             QStringLiteral("Two or more buses start at the same lsb in register '%1'.").arg(address)));
        }
        buses.insert(bus->lsb(), bus);
    }
    // Without bits there is nothing to tell its width or which bits exist.
    if (buses.isEmpty())
        return fail(FORMAT_ERROR(RegisterParseFailed, QStringLiteral("Register '%1' has no bits.").arg(address)));

    bool hasReal = false;
    bool hasReference = false;
    // Both masks collect every bit not marked unused, but read-only bits are left out of
    // writeMask. Bits 0 to 3 with bit 3 read-only give readMask 0xF and writeMask 0x7.
    unsigned int readMask = 0;
    unsigned int writeMask = 0;
    int width = 0;
    for (RegisterBusDescription* bus : qAsConst(buses)) {
        if (bus->isReference())
            hasReference = true;
        else
            hasReal = true;
        for (RegisterBitDescription* bit : bus->bitDescriptions()) {
            if (bit->isUnused())
                continue;
            readMask |= 1u << bit->bitPos();
            if (!bit->isReadOnly())
                writeMask |= 1u << bit->bitPos();
        }
        // Buses without a positive width, such as a reference bus left at -1, add nothing.
        // Otherwise width is the highest bus end: lsb 4 with width 4 gives 8.
        if (bus->bitWidth() > 0)
            width = qMax(width, bus->lsb() + bus->bitWidth());
    }
    // Overlap is only checked when real buses exist, and a mix of real and reference buses is
    // refused.
    if (hasReal) {
        if (RegisterDescription::doBusesOverlap(buses.values()))
            return fail(FORMAT_ERROR(RegisterParseFailed,
                                     QStringLiteral("Bus descriptions overlap in register '%1'.").arg(address)));
        if (hasReference)
            return fail(
                FORMAT_ERROR(RegisterParseFailed,
                             QStringLiteral("Register '%1' contains both real and reference buses.").arg(address)));
    }
    // The chip's value width is a real register's width. A virtual register
    // keeps at least the bits its buses name: a 12-bit value made of two
    // 8-bit registers must not read as 8 bits.
    if (valueBitWidth >= 0)
        width = hasReal ? valueBitWidth : qMax(width, valueBitWidth);

    IRegisterInfo* info = nullptr;
    int type = RegisterDescription::RealRegister;
    if (hasReal) {
        bool ok = false;
        // A real register's address must be plain decimal, so "0x10" fails here.
        const unsigned int registerAddress = address.toUInt(&ok, 10);
        if (!ok)
            return fail(
                FORMAT_ERROR(RegisterParseFailed, QStringLiteral("Error parsing value of attribute 'address'.")));
        // Gaps are filled using the final width, after the valueBitWidth override, so gap buses
        // reach the register's full width.
        if (!RegisterDescription::fillBusGaps(&buses, width, &itsErrorCache))
            return fail(FORMAT_ERROR(RegisterParseFailed, QStringLiteral("Error filling gaps.")));
        // Every width reaching this point is at most MaxRegisterBits, so the casts to unsigned
        // char keep it whole.
        auto* real = new RegisterInfoStd(registerAddress, static_cast<unsigned char>(addressBitWidth),
                                         static_cast<unsigned char>(width), 0xFFFFFFFFu);
        // The masks are cut to the register width: with width 8, a writeMask of 0x1FF becomes
        // 0xFF.
        real->setWriteMask(widthMask(width) & writeMask);
        real->setReadMask(widthMask(width) & readMask);
        // wo clears every read bit and ro clears every write bit, overriding the per-bit flags.
        if (writeOnly)
            real->setReadMask(0);
        if (readOnly)
            real->setWriteMask(0);
        info = real;
    } else {
        // A virtual register is identified only by its address string and has no numeric address.
        info = new VirtualRegisterInfo(address, width);
        type = RegisterDescription::VirtualRegister;
    }
    *description = new RegisterDescription(info, info->id(), name, buses, toolTip, type);
    return true;
}

// A bus takes one of two forms. With refBus or refReg it is a reference that carries only
// positions; otherwise it is built from its bit children. On failure *bus stays null.
bool RegisterInfoXmlFormatter::tryCreateBusDescription(QDomElement element, RegisterBusDescription** bus)
{
    KEL_ASSERT_NOT_NULL(bus);
    *bus = nullptr;
    KelErrorGuard guard(&itsErrorCache);
    const QString address = element.attribute(QStringLiteral("address"));
    const QString refBus = element.attribute(QStringLiteral("refBus"));
    const QString refReg = element.attribute(QStringLiteral("refReg"));
    const QString name = childText(element, "name");
    const QString toolTip = childText(element, "tooltip");
    if (!refBus.isEmpty() && !refReg.isEmpty()) {
        guard.setError(
            FORMAT_ERROR(BusParseFailed, QStringLiteral("Bus cannot be referenced to a bus AND a register.")));
        return false;
    }

    // The single refLsb goes to whichever reference is set, and the other side gets -1.
    if (!refBus.isEmpty() || !refReg.isEmpty()) {
        int lsb = 0;
        if (!element.hasAttribute(QStringLiteral("lsb"))) {
            guard.setError(FORMAT_ERROR(BusParseFailed, QStringLiteral("Mandatory attribute 'lsb' is missing.")));
            return false;
        }
        // Bit positions and widths become shift counts: keep them inside 32 bits.
        if (!intAttribute(element, "lsb", &lsb) || lsb < 0 || lsb >= MaxRegisterBits) {
            guard.setError(FORMAT_ERROR(BusParseFailed, QStringLiteral("Error parsing lsb value.")));
            return false;
        }
        // A width of -1 means not given; an explicit 0 or anything below -1 fails, and lsb + width
        // must stay within MaxRegisterBits.
        int width = -1;
        if (element.hasAttribute(QStringLiteral("width"))
            && (!intAttribute(element, "width", &width) || width == 0 || width < -1 || lsb + width > MaxRegisterBits)) {
            guard.setError(FORMAT_ERROR(BusParseFailed, QStringLiteral("Error parsing width value.")));
            return false;
        }
        // A refLsb of -1 means not given. Its end is only checked against MaxRegisterBits when a
        // positive width is known.
        int refLsb = -1;
        if (element.hasAttribute(QStringLiteral("refLsb"))
            && (!intAttribute(element, "refLsb", &refLsb) || refLsb < -1 || refLsb >= MaxRegisterBits
                || (width > 0 && refLsb + width > MaxRegisterBits))) {
            guard.setError(FORMAT_ERROR(BusParseFailed, QStringLiteral("Error parsing refLsb value.")));
            return false;
        }
        *bus = new RegisterBusDescription(address, {}, name, toolTip, lsb, width, refBus,
                                          refBus.isEmpty() ? -1 : refLsb, refReg, refReg.isEmpty() ? -1 : refLsb);
        return true;
    }

    // Bits are keyed by position, so the map's first and last keys give the bus's lowest and
    // highest bit.
    QMap<int, RegisterBitDescription*> bits;
    const QDomNodeList bitNodes = element.elementsByTagName(QStringLiteral("bit"));
    for (int i = 0; i < bitNodes.size(); ++i) {
        const QDomNode node = bitNodes.at(i);
        if (!node.isElement()) {
            qDeleteAll(bits);
            guard.setError(FORMAT_ERROR(BusParseFailed, QStringLiteral("Invalid bit node.")));
            return false;
        }
        RegisterBitDescription* bit = nullptr;
        if (!tryCreateBitDescription(node.toElement(), &bit)) {
            qDeleteAll(bits);
            guard.setError(FORMAT_ERROR(BitParseFailed, QStringLiteral("Error parsing bit description.")));
            return false;
        }
        // Two bit elements with the same number are an error; the new bit and all those collected
        // are freed.
        if (bits.contains(bit->bitPos())) {
            delete bit;
            qDeleteAll(bits);
            guard.setError(FORMAT_ERROR(BitParseFailed, QStringLiteral("Duplicate bit description.")));
            return false;
        }
        bits.insert(bit->bitPos(), bit);
    }
    if (bits.isEmpty()) {
        guard.setError(FORMAT_ERROR(BusParseFailed, QStringLiteral("Bus without bits and without reference.")));
        return false;
    }
    // Holes between the lowest and highest bit are filled with nameless unused bits. Bits 2 and 5
    // gain 3 and 4, and the bus gets lsb 2 and width 4.
    const int lowest = bits.firstKey();
    const int highest = bits.lastKey();
    for (int position = lowest + 1; position < highest; ++position) {
        if (!bits.contains(position))
            bits.insert(position, new RegisterBitDescription(static_cast<unsigned char>(position), QString(), QString(),
                                                             false, true));
    }
    *bus = new RegisterBusDescription(address, bits, name, toolTip, lowest, highest - lowest + 1, QString(), -1,
                                      QString(), -1);
    return true;
}

// Reads one bit element. Its no attribute must be a decimal from 0 to MaxRegisterBits - 1.
bool RegisterInfoXmlFormatter::tryCreateBitDescription(QDomElement element, RegisterBitDescription** bit)
{
    KEL_ASSERT_NOT_NULL(bit);
    *bit = nullptr;
    KelErrorGuard guard(&itsErrorCache);
    if (!element.hasAttribute(QStringLiteral("no"))) {
        guard.setError(FORMAT_ERROR(BitParseFailed, QStringLiteral("Attribute 'no' not found.")));
        return false;
    }
    int position = 0;
    if (!intAttribute(element, "no", &position)) {
        guard.setError(FORMAT_ERROR(BitParseFailed, QStringLiteral("Error parsing value of attribute 'no'.")));
        return false;
    }
    if (position < 0 || position >= MaxRegisterBits) {
        guard.setError(FORMAT_ERROR(BitParseFailed, QStringLiteral("Invalid bit position.")));
        return false;
    }
    // Only the text "1" sets a flag, and unused and notused are accepted alike.
    const bool readOnly = element.attribute(QStringLiteral("ro")) == QLatin1String("1");
    const bool unused = element.attribute(QStringLiteral("unused")) == QLatin1String("1")
                        || element.attribute(QStringLiteral("notused")) == QLatin1String("1");
    *bit = new RegisterBitDescription(static_cast<unsigned char>(position),
                                      QStringLiteral("Bit %1").arg(position, 2, 10, QLatin1Char(' ')),
                                      childText(element, "tooltip"), readOnly, unused);
    return true;
}

// Bits are fresh copies shifted down by the bus lsb: bit 6 of a bus with lsb 4 becomes bit 2.
// Deleting the bus register therefore leaves the source bus untouched.
RegisterDescription* RegisterInfoXmlFormatter::createBusRegister(const RegisterBusDescription* bus)
{
    KEL_ASSERT_NOT_NULL(bus);
    QMap<int, RegisterBitDescription*> bits;
    for (RegisterBitDescription* bit : bus->bitDescriptions()) {
        const int position = bit->bitPos() - bus->lsb();
        bits.insert(position, new RegisterBitDescription(static_cast<unsigned char>(position), bit->name(),
                                                         bit->toolTip(), bit->isReadOnly(), bit->isUnused()));
    }
    // The only bus sits at lsb 0 with the source bus's width and names the source bus address as
    // its bus reference, with -1 for refLsb.
    auto* reference = new RegisterBusDescription(QString(), bits, QString(), QString(), 0, bus->bitWidth(),
                                                 bus->address(), -1, QString(), -1);
    QMap<int, RegisterBusDescription*> buses;
    buses.insert(0, reference);
    auto* info = new VirtualRegisterInfo(bus->address(), bus->bitWidth());
    return new RegisterDescription(info, info->id(), bus->name(), buses, QString(), RegisterDescription::BusRegister);
}

QList<RegisterDescription*>
RegisterInfoXmlFormatter::createBusRegisters(QMultiMap<QString, RegisterBusDescription*>* buses)
{
    KEL_ASSERT_NOT_NULL(buses);
    QList<RegisterDescription*> created;
    // uniqueKeys visits each address once. Empty addresses and addresses shared by several buses
    // are skipped, so an ambiguous bus name yields no bus register.
    for (const QString& address : buses->uniqueKeys()) {
        if (address.isEmpty() || buses->count(address) != 1)
            continue;
        created.append(createBusRegister(buses->value(address)));
    }
    return created;
}

// Works in two passes. The first indexes every non-virtual register by address and its named buses
// by bus address. The second resolves each bus of each virtual register, including the bus
// registers parseDescriptions made. It stops at the first failure and keeps any earlier
// resolutions.
bool RegisterInfoXmlFormatter::resolveReferences(QList<RegisterDescription*>* descriptions)
{
    KEL_ASSERT_NOT_NULL(descriptions);
    KelErrorGuard guard(&itsErrorCache);
    QMap<QString, RegisterDescription*> registers;
    QMultiMap<QString, QPair<RegisterDescription*, RegisterBusDescription*>> buses;
    for (RegisterDescription* description : qAsConst(*descriptions)) {
        if (dynamic_cast<VirtualRegisterInfo*>(description->regInfo()))
            continue;
        registers.insert(description->address(), description);
        for (RegisterBusDescription* bus : description->busDescriptions()) {
            if (!bus->address().isEmpty())
                buses.insert(bus->address(), qMakePair(description, bus));
        }
    }

    for (RegisterDescription* description : qAsConst(*descriptions)) {
        if (!dynamic_cast<VirtualRegisterInfo*>(description->regInfo()))
            continue;
        // Every bus of a virtual register must be a reference; a plain bus there is an error.
        for (RegisterBusDescription* bus : description->busDescriptions()) {
            if (bus->isBusReference()) {
                const QString target = bus->refBusAddress();
                const auto targets = buses.values(target);
                if (targets.isEmpty()) {
                    guard.setError(PLAIN_ERROR(QStringLiteral("Could not find target bus: %1.").arg(target)));
                    return false;
                }
                // A bus address used in two real registers cannot be resolved, even though each of
                // those registers is valid.
                if (targets.size() > 1) {
                    guard.setError(PLAIN_ERROR(
                        QStringLiteral("Found multiple buses: %1. Cannot resolve because of ambiguous targets.")
                            .arg(target)));
                    return false;
                }
                // The reference receives the owning register's address together with the target
                // bus itself.
                if (!bus->tryResolveBusRef(targets.first().first->address(), targets.first().second, &itsErrorCache)) {
                    guard.setError(PLAIN_ERROR(QStringLiteral("Error resolving reference: %1.").arg(target)));
                    return false;
                }
            } else if (bus->isRegisterReference()) {
                const QString target = bus->refRegisterAddress();
                RegisterDescription* targetRegister = registers.value(target, nullptr);
                if (!targetRegister) {
                    guard.setError(PLAIN_ERROR(QStringLiteral("Could not find referenced register: %1.").arg(target)));
                    return false;
                }
                // A register reference receives the bit descriptions of the target register.
                if (!bus->tryResolveRegisterRef(targetRegister->bitDescriptions(), &itsErrorCache)) {
                    guard.setError(PLAIN_ERROR(QStringLiteral("Error resolving reference: %1.").arg(target)));
                    return false;
                }
            } else {
                guard.setError(PLAIN_ERROR(QStringLiteral("Bus is not a reference bus: %1.").arg(bus->address())));
                return false;
            }
        }
        // Once all its buses are resolved, the register is checked for overlaps and its gaps are
        // filled, with -1 passed for the width.
        if (!description->checkOverlapAndFillGaps(-1, &itsErrorCache))
            return false;
    }
    return true;
}

} // namespace Register
} // namespace KelCore

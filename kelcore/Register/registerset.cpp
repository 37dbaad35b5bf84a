// SPDX-License-Identifier: GPL-3.0-or-later
#include "registerset.h"

#include "registerbusdescription.h"
#include "registerdescription.h"
#include "registerinfoxmlformatter.h"

#include "Communication/registerinfostd.h"
#include "Communication/virtualregisterinfo.h"
#include "kelerrorsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace KelCore {
namespace Register {

using Communication::IRegisterInfo;
using Communication::RegisterInfoStd;
using Communication::VirtualRegisterInfo;

namespace {

// What the width setters accept.
bool isSettableWidth(int bitWidth)
{
    // Checks a width against the setters' rules before they are called: it must be a multiple of 8
    // no greater than MaxRegisterBits. 8, 16 and 24 pass; 12 fails.
    return bitWidth % 8 == 0 && bitWidth <= MaxRegisterBits;
}
} // namespace

// Error for this object with code -1. Trailing arguments, as used below, attach an inner KelError.
#define SET_ERROR(text, ...)                                                                                           \
    KelError(Tools::RttiHelper::typeName(*this), QString::fromLatin1(Q_FUNC_INFO), __LINE__, (text), -1, ##__VA_ARGS__)

// Widths of -1 mean not yet known until a setter or a load sets them. Both byte orders start as
// big-endian.
RegisterSet::RegisterSet()
    : itsErrorCache(KelErrorCache::SingleMode),
      itsValueBitWidth(-1),
      itsAddressBitWidth(-1),
      itsAddressEndianess(Communication::IRegisterComObject::BigEndian),
      itsValueEndianess(Communication::IRegisterComObject::BigEndian)
{
}

// Goes through the setters, so widths that are not multiples of 8 or exceed 32 trip their
// assertions.
RegisterSet::RegisterSet(int addressBitWidth, int valueBitWidth, Endianess addressEndianess, Endianess valueEndianess)
    : RegisterSet()
{
    setAddressBitWidth(addressBitWidth);
    setValueBitWidth(valueBitWidth);
    setAddessEndianess(addressEndianess);
    setValueEndianess(valueEndianess);
}

// The set owns every description it holds.
RegisterSet::~RegisterSet()
{
    qDeleteAll(itsDescriptions);
}

KelErrorCache* RegisterSet::errorCache()
{
    return &itsErrorCache;
}

KelError RegisterSet::error()
{
    return itsErrorCache.error();
}

// Only assertions guard the width here; loadDescriptionsFromXml checks with isSettableWidth before
// it calls this.
void RegisterSet::setValueBitWidth(int bitWidth)
{
    const int result = bitWidth % 8;
    KEL_ASSERT(result == 0, "Bit width must be devidable by 8");
    KEL_ASSERT((bitWidth <= 32), "Maximum bit width is 32");
    itsValueBitWidth = bitWidth;
}

int RegisterSet::valueBitWidth() const
{
    return itsValueBitWidth;
}

void RegisterSet::setAddressBitWidth(int bitWidth)
{
    const int result = bitWidth % 8;
    KEL_ASSERT(result == 0, "Bit width must be devidable by 8");
    KEL_ASSERT((bitWidth <= 32), "Maximum bit width is 32");
    itsAddressBitWidth = bitWidth;
}

int RegisterSet::addressBitWidth() const
{
    return itsAddressBitWidth;
}

void RegisterSet::setAddessEndianess(Endianess endianess)
{
    itsAddressEndianess = endianess;
}

RegisterSet::Endianess RegisterSet::addressEndianess() const
{
    return itsAddressEndianess;
}

void RegisterSet::setValueEndianess(Endianess endianess)
{
    itsValueEndianess = endianess;
}

RegisterSet::Endianess RegisterSet::valueEndianess() const
{
    return itsValueEndianess;
}

bool RegisterSet::isEmpty() const
{
    return itsDescriptions.isEmpty();
}

// Widths go back to unknown, but the endianness settings are kept.
void RegisterSet::clearDescriptions()
{
    qDeleteAll(itsDescriptions);
    itsDescriptions.clear();
    itsValueBitWidth = -1;
    itsAddressBitWidth = -1;
}

// Ownership passes to the set, and no check is made for an id that already exists.
void RegisterSet::appendDescription(RegisterDescription* description)
{
    KEL_ASSERT_NOT_NULL(description);
    itsDescriptions.append(description);
}

// A description is selected when its registerType shares any bit with typeMask, so masks can
// combine types; a mask of 0 selects nothing.
QList<RegisterDescription*> RegisterSet::descriptions(int typeMask) const
{
    QList<RegisterDescription*> selected;
    for (RegisterDescription* description : itsDescriptions) {
        if (description->registerType() & typeMask)
            selected.append(description);
    }
    return selected;
}

QList<IRegisterInfo*> RegisterSet::registerInfos() const
{
    QList<IRegisterInfo*> infos;
    for (RegisterDescription* description : itsDescriptions)
        infos.append(description->regInfo());
    return infos;
}

// Linear scan that returns the first description with a matching id, or null.
IRegisterInfo* RegisterSet::findRegisterInfo(QString id) const
{
    for (RegisterDescription* description : itsDescriptions) {
        if (description->regInfo()->id() == id)
            return description->regInfo();
    }
    return nullptr;
}

bool RegisterSet::loadDescriptions(QString fileName, bool createBusRegisters)
{
    KelErrorGuard guard(&itsErrorCache);
    // A relative name is taken relative to the application's directory, not the working directory,
    // so "maps/chip.xml" resolves beside the executable.
    const QString resolved =
        QFileInfo(fileName).isAbsolute() ? fileName : QDir(QCoreApplication::applicationDirPath()).filePath(fileName);
    const QString absolutePath = QFileInfo(resolved).absoluteFilePath();
    QFile file(absolutePath);
    if (!file.open(QIODevice::ReadOnly)) {
        guard.setError(SET_ERROR(QStringLiteral("Could not open file '%1'.").arg(absolutePath)));
        return false;
    }

    // The quoted path is only used to label error messages.
    return loadDescriptionsFromXml(file.readAll(), createBusRegisters, QStringLiteral("'%1'").arg(absolutePath));
}

bool RegisterSet::loadDescriptionsFromXml(const QByteArray& xml, bool createBusRegisters, QString sourceName)
{
    KelErrorGuard guard(&itsErrorCache);
    const QString parseFailure = QStringLiteral("Error parsing registers.");
    QDomDocument document;
    QString xmlError;
    int line = 0;
    int column = 0;
    // A file that is not XML at all must not pass as a map without registers.
    if (!document.setContent(xml, &xmlError, &line, &column)) {
        const KelError inner = SET_ERROR(QStringLiteral("%1 is not well-formed XML (line %2, column %3): %4")
                                             .arg(sourceName)
                                             .arg(line)
                                             .arg(column)
                                             .arg(xmlError));
        // The detailed XML error is attached as the inner error of the generic failure text.
        guard.setError(SET_ERROR(parseFailure, inner));
        return false;
    }

    RegisterInfoXmlFormatter formatter;
    formatter.setCreateBusRegisters(createBusRegisters);
    QList<RegisterDescription*> loaded;
    // On failure the formatter has already freed everything it built, so nothing is deleted here.
    if (!formatter.getDescriptions(&document, &loaded)) {
        guard.setError(SET_ERROR(parseFailure, formatter.error()));
        return false;
    }

    // The widths go through the setters, which refuse anything but whole
    // bytes up to 32 bits; such a map fails here instead of ending the program.
    int commonValueWidth = -1;
    bool valueWidthsDiffer = false;
    int addressWidth = -1;
    // Only real registers count. A value width is applied only if all of them agree, while the
    // address width is the largest one seen. Registers of 8 and 16 bits leave the value width
    // unset and unchecked.
    for (RegisterDescription* description : qAsConst(loaded)) {
        auto* real = dynamic_cast<RegisterInfoStd*>(description->regInfo());
        if (!real)
            continue;
        if (commonValueWidth == -1)
            commonValueWidth = real->valueBitWidth();
        else if (commonValueWidth != real->valueBitWidth())
            valueWidthsDiffer = true;
        addressWidth = qMax(addressWidth, int(real->addressBitWidth()));
    }
    KelError widthError;
    // A common value width of 12 fails here, and so does an address width of 7.
    if (commonValueWidth != -1 && !valueWidthsDiffer && !isSettableWidth(commonValueWidth))
        widthError = SET_ERROR(
            QStringLiteral("The registers are %1 bits wide; register widths must be whole bytes up to 32 bits.")
                .arg(commonValueWidth));
    else if (addressWidth != -1 && !isSettableWidth(addressWidth))
        widthError =
            SET_ERROR(QStringLiteral("Addresses are %1 bits wide; address widths must be whole bytes up to 32 bits.")
                          .arg(addressWidth));
    if (widthError.isError()) {
        // Nothing has been added to the set yet, so deleting loaded leaves the set as it was.
        qDeleteAll(loaded);
        guard.setError(SET_ERROR(parseFailure, widthError));
        return false;
    }

    // Every bus address used exactly once among the real registers gets a
    // bus register, unless a register of that id exists already.
    QSet<QString> knownIds;
    for (RegisterDescription* description : qAsConst(itsDescriptions))
        knownIds.insert(description->address());
    for (RegisterDescription* description : qAsConst(loaded))
        knownIds.insert(description->address());
    // Counts how many buses of real registers use each address; only a count of exactly 1
    // qualifies.
    QHash<QString, int> busUses;
    for (RegisterDescription* description : qAsConst(loaded)) {
        if (!dynamic_cast<RegisterInfoStd*>(description->regInfo()))
            continue;
        for (RegisterBusDescription* bus : description->busDescriptions())
            if (!bus->address().isEmpty())
                ++busUses[bus->address()];
    }

    QList<RegisterDescription*> real;
    QList<RegisterDescription*> putAside;
    // This runs whether or not createBusRegisters was set. Ids already known, including bus
    // registers the formatter made, are skipped through knownIds.
    for (RegisterDescription* description : qAsConst(loaded)) {
        if (dynamic_cast<VirtualRegisterInfo*>(description->regInfo())) {
            putAside.append(description);
            continue;
        }
        real.append(description);
        for (RegisterBusDescription* bus : description->busDescriptions()) {
            if (bus->address().isEmpty() || busUses.value(bus->address()) != 1 || knownIds.contains(bus->address()))
                continue;
            RegisterDescription* busRegister = RegisterInfoXmlFormatter::createBusRegister(bus);
            // Resolved at once, so that the register cache can map it.
            for (RegisterBusDescription* reference : busRegister->busDescriptions())
                reference->tryResolveBusRef(description->address(), bus, &itsErrorCache);
            // Errors left by that resolution are dropped, and its return value is not checked.
            itsErrorCache.clear();
            // Recording the id keeps a later bus of the same address from getting a second bus
            // register.
            knownIds.insert(bus->address());
            putAside.append(busRegister);
        }
    }
    // Real registers come first, then virtual and bus registers, all after the descriptions
    // already in the set.
    itsDescriptions.append(real);
    itsDescriptions.append(putAside);

    // When value widths differ, the value width the set held before is kept.
    if (commonValueWidth != -1 && !valueWidthsDiffer)
        setValueBitWidth(commonValueWidth);
    if (addressWidth != -1)
        setAddressBitWidth(addressWidth);
    return true;
}

} // namespace Register
} // namespace KelCore

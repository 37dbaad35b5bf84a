// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef REGISTERSET_H
#define REGISTERSET_H

#include "Communication/iregistercomobject.h"
#include "ierrorsource.h"
#include "kelerrorcache.h"

#include <QList>
#include <QString>

namespace KelCore {
namespace Communication {
class IRegisterInfo;
}

namespace Register {

class RegisterDescription;

// A register map: the descriptions of a chip's registers (real registers,
// virtual registers and bus registers), the widths of addresses and values
// in bits, and their byte orders. Owns its descriptions, and through them the
// register infos that register communications and caches point to: whoever
// installed the set elsewhere must take it away again before clearing or
// deleting it.
class RegisterSet : public virtual IErrorSource
{
public:
    using Endianess = KelCore::Communication::IRegisterComObject::Endianess;

    // Both widths -1 (unknown), both byte orders big-endian.
    RegisterSet();
    // Widths through the setters (multiples of 8, at most 32).
    RegisterSet(int addressBitWidth, int valueBitWidth, Endianess addressEndianess, Endianess valueEndianess);
    RegisterSet(const RegisterSet&) = delete;
    RegisterSet& operator=(const RegisterSet&) = delete;
    ~RegisterSet() override;

    KelErrorCache* errorCache() override;
    KelError error() override;

    // A width that is not a multiple of 8 or above 32 is fatal.
    void setValueBitWidth(int bitWidth);
    int valueBitWidth() const;
    void setAddressBitWidth(int bitWidth);
    int addressBitWidth() const;
    void setAddessEndianess(Endianess endianess);
    Endianess addressEndianess() const;
    void setValueEndianess(Endianess endianess);
    Endianess valueEndianess() const;

    bool isEmpty() const;
    // Deletes the descriptions; both widths become -1.
    void clearDescriptions();
    // Takes ownership.
    void appendDescription(RegisterDescription* description);
    // The descriptions whose type shares a bit with `typeMask`
    // (RegisterDescription::AllTypes selects all), in list order.
    QList<RegisterDescription*> descriptions(int typeMask) const;
    QList<KelCore::Communication::IRegisterInfo*> registerInfos() const;
    // The info of the first description whose info's id() is `id`
    // (case-sensitive): "0x001a" for a real register with 16-bit
    // addresses, the name for a virtual or bus register. Null when none.
    KelCore::Communication::IRegisterInfo* findRegisterInfo(QString id) const;

    // Loads a register map file (a relative name is taken relative to the
    // program's directory) and appends its registers: real ones first, then
    // virtual and bus registers; each named bus of a real register also
    // becomes a bus register of its own. The set's value width becomes the
    // common value width of the real registers, the address width the
    // largest address width. Any failure (unreadable file, malformed XML, a
    // map the reader rejects, widths the setters refuse) changes nothing and
    // fails with -1 "Error parsing registers." (or "Could not open file ...").
    bool loadDescriptions(QString fileName, bool createBusRegisters);
    // The same for a map already in memory; `sourceName` names it in errors.
    bool loadDescriptionsFromXml(const QByteArray& xml, bool createBusRegisters,
                                 QString sourceName = QStringLiteral("register map"));

private:
    QList<RegisterDescription*> itsDescriptions;
    KelErrorCache itsErrorCache;
    int itsValueBitWidth;
    int itsAddressBitWidth;
    Endianess itsAddressEndianess;
    Endianess itsValueEndianess;
};

} // namespace Register
} // namespace KelCore

#endif // REGISTERSET_H

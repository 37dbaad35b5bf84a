// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef REGISTERBUSDESCRIPTION_H
#define REGISTERBUSDESCRIPTION_H

#include <QList>
#include <QMap>
#include <QString>

class KelErrorCache;

namespace KelCore {
namespace Register {

// Registers, and so their buses and bits, are at most this wide.
constexpr int MaxRegisterBits = 32;

class RegisterBitDescription;

// A named, contiguous group of bits ("bus") of one register. A real bus
// describes bits of its register directly. A reference bus takes its bits
// from another bus (bus reference) or from bits of a real register (register
// reference); resolving a bus reference turns it into a register reference.
// Bit positions are positions in the register, not in the bus. Owns its bits.
class RegisterBusDescription
{
public:
    // Takes ownership of the bits.
    RegisterBusDescription(QString address, QMap<int, RegisterBitDescription*> bits, QString name, QString toolTip,
                           int lsb, int bitWidth, QString refBusAddress, int refBusLsb, QString refRegisterAddress,
                           int refRegisterLsb);
    RegisterBusDescription(const RegisterBusDescription& other);
    RegisterBusDescription& operator=(const RegisterBusDescription&) = delete;
    virtual ~RegisterBusDescription();

    QString address() const;
    QString name() const;
    QString toolTip() const;
    int lsb() const;
    int bitWidth() const;
    QString refBusAddress() const;
    int refBusLsb() const;
    QString refRegisterAddress() const;
    int refRegisterLsb() const;
    // In position order; still owned by the bus.
    QList<RegisterBitDescription*> bitDescriptions() const;
    bool findBitDescription(int bitPos, RegisterBitDescription** bit) const;

    bool isBusReference() const;
    bool isRegisterReference() const;
    bool isReference() const;

    // Turns this bus reference into a reference to the register (address
    // `registerAddress`) that holds `target`, a real bus; a bus without bits
    // copies the target's bits. False with the reason in `errorCache`.
    bool tryResolveBusRef(QString registerAddress, RegisterBusDescription* target, KelErrorCache* errorCache);
    // A register reference without bits copies `width` bits of the target
    // register from the reference lsb on. False with the reason in `errorCache`.
    bool tryResolveRegisterRef(QList<RegisterBitDescription*> targetBits, KelErrorCache* errorCache);

private:
    QString itsAddress;
    QString itsName;
    int itsLsb;
    int itsBitWidth;
    QString itsRefBusAddress;
    int itsRefBusLsb;
    QString itsRefRegisterAddress;
    int itsRefRegisterLsb;
    QMap<int, RegisterBitDescription*> itsBits;
    QString itsToolTip;
};

} // namespace Register
} // namespace KelCore

#endif // REGISTERBUSDESCRIPTION_H

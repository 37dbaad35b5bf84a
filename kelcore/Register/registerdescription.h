// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef REGISTERDESCRIPTION_H
#define REGISTERDESCRIPTION_H

#include <QList>
#include <QMap>
#include <QString>

class KelErrorCache;

namespace KelCore {
namespace Communication {
class IRegisterInfo;
}

namespace Register {

class RegisterBitDescription;
class RegisterBusDescription;

// One register of a register map: its register info, its buses (bit
// groups) by lsb, name, tooltip and type. Owns the info and the buses. The
// address is always the info's id().
class RegisterDescription
{
public:
    enum RegisterType {
        RealRegister = 1,    // a RegisterInfoStd
        VirtualRegister = 2, // made of reference buses; a VirtualRegisterInfo
        BusRegister = 4      // one named bus of a real register on its own; a VirtualRegisterInfo
    };
    static constexpr int AllTypes = RealRegister | VirtualRegister | BusRegister;

    // Takes ownership of info and buses; a null info is fatal.
    RegisterDescription(KelCore::Communication::IRegisterInfo* regInfo, QString address, QString name,
                        QMap<int, RegisterBusDescription*> buses, QString toolTip, int registerType);
    RegisterDescription(const RegisterDescription&) = delete;
    RegisterDescription& operator=(const RegisterDescription&) = delete;
    virtual ~RegisterDescription();

    KelCore::Communication::IRegisterInfo* regInfo() const;
    QString address() const;
    QString name() const;
    QString toolTip() const;
    int registerType() const;
    // In lsb order; still owned by the description.
    QList<RegisterBusDescription*> busDescriptions() const;
    // The bits of all buses, bus by bus in lsb order.
    QList<RegisterBitDescription*> bitDescriptions() const;
    int numberOfBits() const;
    bool findBusDescription(int lsb, RegisterBusDescription** bus) const;
    // The first bus whose address equals the text.
    bool findBusDescription(QString address, RegisterBusDescription** bus) const;
    bool findBitDescription(int bitPos, RegisterBitDescription** bit) const;
    // Whether the bus with the lowest lsb is a reference.
    bool isVirtual() const;
    // Read mask: every bit that is not unused; write mask: every bit that is
    // neither unused nor read-only.
    void calculateReadWriteMask(unsigned int* readMask, unsigned int* writeMask) const;
    // Fails on overlapping buses; fills gaps up to `width` (none when
    // negative) with unused padding bits.
    bool checkOverlapAndFillGaps(int width, KelErrorCache* errorCache);
    QString toString() const;

    // Whether two buses of the list overlap.
    static bool doBusesOverlap(const QList<RegisterBusDescription*>& buses);
    // Fills the gaps between the buses, and behind them up to `width`, with
    // padding buses. False (error in `errorCache`) for a negative lsb.
    static bool fillBusGaps(QMap<int, RegisterBusDescription*>* buses, int width, KelErrorCache* errorCache);
    // A bus of unused bits from `first` up to (not including) `end`.
    static RegisterBusDescription* createPaddingBus(int first, int end);

private:
    KelCore::Communication::IRegisterInfo* itsRegInfo;
    QMap<int, RegisterBusDescription*> itsBuses;
    QString itsAddress;
    QString itsName;
    QString itsToolTip;
    int itsRegisterType;
};

} // namespace Register
} // namespace KelCore

#endif // REGISTERDESCRIPTION_H

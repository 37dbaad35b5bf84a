// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef REGISTERINFOXMLFORMATTER_H
#define REGISTERINFOXMLFORMATTER_H

#include "ierrorsource.h"
#include "kelerrorcache.h"

#include <QDomElement>
#include <QList>
#include <QMap>
#include <QMultiMap>
#include <QString>

class QDomDocument;

namespace KelCore {
namespace Register {

class RegisterBitDescription;
class RegisterBusDescription;
class RegisterDescription;

// Reads register descriptions from a register map document (see
// docs/registers.md for the format). Any element or attribute it cannot
// use ends the parse with an error; nothing of a failed parse is kept.
//
// Errors: -1 "Parsing register information failed.", -2 "Parsing bus
// information failed.", -3 "Parsing bit information failed.", each with a
// detail naming what was wrong.
//
// Limits beyond the element table: chip_info addressBitWidth must be 1 to 32
// and valueBitWidth 1 to 32 when given; every register needs at least one
// bits element; a reference bus's lsb and refLsb must be bit positions (0 to
// 31) and its width must keep it inside 32 bits; bit numbers are 0 to 31.
class RegisterInfoXmlFormatter : public virtual IErrorSource
{
public:
    enum PredefinedError { RegisterParseFailed = -1, BusParseFailed = -2, BitParseFailed = -3 };

    RegisterInfoXmlFormatter();
    RegisterInfoXmlFormatter(const RegisterInfoXmlFormatter&) = delete;
    RegisterInfoXmlFormatter& operator=(const RegisterInfoXmlFormatter&) = delete;
    ~RegisterInfoXmlFormatter() override;

    KelErrorCache* errorCache() override;
    KelError error() override;

    // Whether every named bus of a real register also becomes a bus
    // register (type 4) of its own; true by default.
    void setCreateBusRegisters(bool create);
    bool createBusRegisters() const;

    // Parses and resolves references; on success appends the descriptions
    // (owned by the caller) to the list.
    bool getDescriptions(const QDomDocument* xmlDocument, QList<RegisterDescription*>* descriptions);

    bool parseDescriptions(const QDomDocument* xmlDocument, QList<RegisterDescription*>* descriptions);
    bool tryCreateRegisterDescription(QDomElement element, RegisterDescription** description, int addressBitWidth,
                                      int valueBitWidth);
    bool tryCreateBusDescription(QDomElement element, RegisterBusDescription** bus);
    bool tryCreateBitDescription(QDomElement element, RegisterBitDescription** bit);
    // One bus register per bus address that occurs exactly once.
    QList<RegisterDescription*> createBusRegisters(QMultiMap<QString, RegisterBusDescription*>* buses);
    bool resolveReferences(QList<RegisterDescription*>* descriptions);

    // The bus register of one named bus of a real register: its bits
    // renumbered from 0, referring to the bus by its address (unresolved).
    static RegisterDescription* createBusRegister(const RegisterBusDescription* bus);

private:
    KelErrorCache itsErrorCache;
    bool itsCreateBusRegisters;
};

} // namespace Register
} // namespace KelCore

#endif // REGISTERINFOXMLFORMATTER_H

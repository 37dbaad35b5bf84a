// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef CONFIGUREMODULECOMOBJECT_H
#define CONFIGUREMODULECOMOBJECT_H

#include "Communication/ixmlserializable.h"
#include "Communication/serializablecomobject.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace KelRasPi {
namespace Commands {

// Asks the EVM's software to act on one of its modules (0x41): action code,
// module type and module name, whose meanings the EVM software defines.
// The EVM answers with a status only.
class ConfigureModuleComObject : public KelCore::Communication::SerializableComObject,
                                 public KelCore::Communication::IXmlSerializable
{
public:
    static constexpr unsigned char Protocol = 0x41;

    ConfigureModuleComObject(const QString& moduleName, uint32_t moduleAction, uint32_t moduleType);
    ConfigureModuleComObject(const ConfigureModuleComObject& other) = default;
    ~ConfigureModuleComObject() override;

    IComObject* clone() override;

    // Only the low 8 bits of action and type are sent.
    uint32_t moduleAction() const;
    void setModuleAction(uint32_t moduleAction);
    uint32_t moduleType() const;
    void setModuleType(uint32_t moduleType);
    QString moduleName() const;
    void setModuleName(const QString& moduleName);

    // Action, type, the name's UTF-8 bytes and a zero byte.
    unsigned int serializeSize() override;
    // Fatal for a null buffer or one smaller than serializeSize().
    bool serialize(unsigned char* buffer, unsigned int capacity) override;
    // Any payload is an error: the EVM answers with a status only.
    bool deserialize(unsigned char* buffer, unsigned int length) override;

    bool xmlSerialize(QXmlStreamWriter* xml, unsigned int telegramType) override;
    bool xmlDeserialize(QXmlStreamReader* xml) override;

private:
    uint32_t itsModuleAction;
    uint32_t itsModuleType;
    QString itsModuleName;
    QByteArray itsEncodedName; // UTF-8 of itsModuleName, as sent
};

} // namespace Commands
} // namespace KelRasPi

#endif // CONFIGUREMODULECOMOBJECT_H

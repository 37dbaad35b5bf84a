// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef UPDATECOMMANAGERCOMOBJECT_H
#define UPDATECOMMANAGERCOMOBJECT_H

#include "Communication/ixmlserializable.h"
#include "Communication/serializablecomobject.h"

#include <QString>

namespace KelRasPi {
namespace Commands {

// Tells the EVM's software which communication manager to use (0x43). The
// name is ASCII; it is sent with one byte per character (Latin-1, so the
// byte count always equals the character count) and a zero byte. The EVM
// sends no answer.
class UpdateComManagerComObject : public KelCore::Communication::SerializableComObject,
                                  public KelCore::Communication::IXmlSerializable
{
public:
    static constexpr unsigned char Protocol = 0x43;

    explicit UpdateComManagerComObject(const QString& name);
    UpdateComManagerComObject(const UpdateComManagerComObject& other) = default;
    ~UpdateComManagerComObject() override;

    IComObject* clone() override;

    QString comManagerName() const;
    void setComManagerName(const QString& name);

    // Name length + 1.
    unsigned int serializeSize() override;
    // Fatal for a null buffer or one not longer than the name.
    bool serialize(unsigned char* buffer, unsigned int capacity) override;
    // Never called for a command without answer: fatal.
    bool deserialize(unsigned char* buffer, unsigned int length) override;

    bool xmlSerialize(QXmlStreamWriter* xml, unsigned int telegramType) override;
    bool xmlDeserialize(QXmlStreamReader* xml) override;

private:
    QString itsComManagerName;
};

} // namespace Commands
} // namespace KelRasPi

#endif // UPDATECOMMANAGERCOMOBJECT_H

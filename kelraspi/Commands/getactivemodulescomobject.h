// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef GETACTIVEMODULESCOMOBJECT_H
#define GETACTIVEMODULESCOMOBJECT_H

#include "Communication/ixmlserializable.h"
#include "Communication/serializablecomobject.h"

#include <QString>

#include <cstdint>

namespace KelRasPi {
namespace Commands {

// Asks the EVM's software which module of a type is active (0x42). The
// answer is the module's name as 8-bit text ending with a zero byte.
class GetActiveModulesComObject : public KelCore::Communication::SerializableComObject,
                                  public KelCore::Communication::IXmlSerializable
{
public:
    static constexpr unsigned char Protocol = 0x42;
    static constexpr unsigned int MaxAnswerSize = 1088;

    explicit GetActiveModulesComObject(uint32_t moduleType);
    GetActiveModulesComObject(const GetActiveModulesComObject& other) = default;
    ~GetActiveModulesComObject() override;

    IComObject* clone() override;

    // Only the low 8 bits are sent.
    uint32_t moduleType() const;
    void setModuleType(uint32_t moduleType);
    // The answer: empty before one arrived and after a bad one.
    QString moduleName() const;
    void setModuleName(const QString& moduleName);

    // Fatal for a null buffer or one smaller than one byte.
    bool serialize(unsigned char* buffer, unsigned int capacity) override;
    // An empty or overlong answer, or one without its zero byte, is an error
    // and clears the name.
    bool deserialize(unsigned char* buffer, unsigned int length) override;

    bool xmlSerialize(QXmlStreamWriter* xml, unsigned int telegramType) override;
    bool xmlDeserialize(QXmlStreamReader* xml) override;

private:
    uint32_t itsModuleType;
    QString itsModuleName;
};

} // namespace Commands
} // namespace KelRasPi

#endif // GETACTIVEMODULESCOMOBJECT_H

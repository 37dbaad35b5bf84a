// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef RESETFWCOMOBJECT_H
#define RESETFWCOMOBJECT_H

#include "Communication/ixmlserializable.h"
#include "Communication/serializablecomobject.h"

namespace KelCore {
namespace Communication {
namespace Control {

// Asks the EVM firmware to reset the objects named by a caller-chosen code.
// The firmware does not answer.
class ResetFwComObject : public SerializableComObject, public IXmlSerializable
{
public:
    static constexpr unsigned char Protocol = 0x65;

    ResetFwComObject(unsigned char objectsToReset, unsigned int tracePattern);
    ResetFwComObject(const ResetFwComObject& other) = default;
    ~ResetFwComObject() override;

    IComObject* clone() override;

    unsigned char objectsToReset() const;

    bool serialize(unsigned char* buffer, unsigned int capacity) override;
    // Never called for a command without response: fatal.
    bool deserialize(unsigned char* buffer, unsigned int length) override;

    bool xmlSerialize(QXmlStreamWriter* xml, unsigned int telegramType) override;
    bool xmlDeserialize(QXmlStreamReader* xml) override;

private:
    unsigned char itsObjectsToReset;
};

} // namespace Control
} // namespace Communication
} // namespace KelCore

#endif // RESETFWCOMOBJECT_H

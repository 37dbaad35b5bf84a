// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef FIRMWARENUMBERCOMOBJECT_H
#define FIRMWARENUMBERCOMOBJECT_H

#include "Communication/ixmlserializable.h"
#include "Communication/serializablecomobject.h"

namespace KelCore {
namespace Communication {
namespace Control {

// Reads the firmware number (major, minor, marker) of the EVM firmware behind
// a channel; also serves as the channel's liveness check.
class FirmwareNumberComObject : public SerializableComObject, public IXmlSerializable
{
public:
    static constexpr unsigned char Protocol = 0x67;
    static constexpr unsigned int ResponseSize = 3;

    explicit FirmwareNumberComObject(unsigned int tracePattern);
    FirmwareNumberComObject(const FirmwareNumberComObject& other) = default;
    ~FirmwareNumberComObject() override;

    IComObject* clone() override;

    // major * 65536 + minor * 256 + marker; 0 until a valid answer arrived.
    unsigned int get() const;
    unsigned char firmwareMajor() const;
    unsigned char firmwareMinor() const;
    unsigned char firmwareMarker() const;

    bool serialize(unsigned char* buffer, unsigned int capacity) override;
    bool deserialize(unsigned char* buffer, unsigned int length) override;

    bool xmlSerialize(QXmlStreamWriter* xml, unsigned int telegramType) override;
    bool xmlDeserialize(QXmlStreamReader* xml) override;

private:
    unsigned int itsFirmwareNumber;
};

} // namespace Control
} // namespace Communication
} // namespace KelCore

#endif // FIRMWARENUMBERCOMOBJECT_H

// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef SERIALIZABLECOMOBJECT_H
#define SERIALIZABLECOMOBJECT_H

#include "comobject.h"
#include "iserializable.h"

#include <cstdint>

namespace KelCore {
namespace Communication {

// A command with a fixed protocol number and fixed payload sizes.
class SerializableComObject : public ComObject, public virtual ISerializable
{
public:
    enum PredefinedError { GeneralError = 1, FirmwareError = 2 };

    SerializableComObject(unsigned char protocol, uint32_t serializeSize, uint32_t deserializeSize,
                          CallingType callingType, uint32_t tracePattern);
    SerializableComObject(const SerializableComObject& other);
    ~SerializableComObject() override;

    unsigned char protocol() const override;
    unsigned int serializeSize() override;
    unsigned int deserializeSize() override;
    // Records the error a status stands for; any error then ends up wrapped in
    // "Firmware error occured".
    void setStatus(char status) override;

protected:
    // Lets a command translate its own status values; true when it did.
    virtual bool onStatusSet(char status);

private:
    unsigned char itsProtocol;
    uint32_t itsSerializeSize;
    uint32_t itsDeserializeSize;
};

} // namespace Communication
} // namespace KelCore

#endif // SERIALIZABLECOMOBJECT_H

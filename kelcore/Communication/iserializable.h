// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef ISERIALIZABLE_H
#define ISERIALIZABLE_H

namespace KelCore {
namespace Communication {

// The wire form of a command: request payload out, status and response payload in.
class ISerializable
{
public:
    virtual ~ISerializable() = default;

    // 0..127; 127 is the stream's flush marker.
    virtual unsigned char protocol() const = 0;
    virtual unsigned int serializeSize() = 0;
    // The largest response payload accepted.
    virtual unsigned int deserializeSize() = 0;
    virtual bool serialize(unsigned char* buffer, unsigned int capacity) = 0;
    virtual bool deserialize(unsigned char* buffer, unsigned int length) = 0;
    virtual void setStatus(char status) = 0;
};

} // namespace Communication
} // namespace KelCore

#endif // ISERIALIZABLE_H

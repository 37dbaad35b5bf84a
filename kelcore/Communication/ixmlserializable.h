// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef IXMLSERIALIZABLE_H
#define IXMLSERIALIZABLE_H

class QXmlStreamReader;
class QXmlStreamWriter;

namespace KelCore {
namespace Communication {

// The telegram form of a command.
class IXmlSerializable
{
public:
    virtual ~IXmlSerializable() = default;
    // telegramType: 0 request, anything else response.
    virtual bool xmlSerialize(QXmlStreamWriter* xml, unsigned int telegramType) = 0;
    virtual bool xmlDeserialize(QXmlStreamReader* xml) = 0;
};

} // namespace Communication
} // namespace KelCore

#endif // IXMLSERIALIZABLE_H

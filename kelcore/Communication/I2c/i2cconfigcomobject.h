// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef I2CCONFIGCOMOBJECT_H
#define I2CCONFIGCOMOBJECT_H

#include "Communication/ixmlserializable.h"
#include "Communication/serializablecomobject.h"

#include <QString>

namespace KelCore {
namespace Communication {
namespace I2c {

// Configures one I2C bus of the EVM: clock mode, custom clock speed, options.
class I2cConfigComObject : public SerializableComObject, public IXmlSerializable
{
public:
    static constexpr unsigned char Protocol = 0x62;
    static constexpr unsigned int RequestSize = 8;
    // Clock mode in which the custom clock speed applies.
    static constexpr unsigned char CustomClockMode = 255;

    I2cConfigComObject(unsigned char module, unsigned char clockMode, unsigned int customClockSpeed,
                       unsigned char options, unsigned int tracePattern);
    I2cConfigComObject(const I2cConfigComObject& other) = default;
    ~I2cConfigComObject() override;

    IComObject* clone() override;

    // The I2C bus id.
    unsigned char module() const;
    unsigned char clockMode() const;
    unsigned int customClockSpeed() const;
    unsigned char options() const;
    void setOptions(unsigned char options);
    // Selects the custom clock mode with the given speed on the given bus.
    void set(unsigned char module, unsigned int customClockSpeed);

    // "100KHz", "400KHz", "1MHz", "3.4MHz", "custom speed" or "unknown".
    static QString clockModeToFrequency(unsigned char clockMode);

    bool serialize(unsigned char* buffer, unsigned int capacity) override;
    bool deserialize(unsigned char* buffer, unsigned int length) override;

    bool xmlSerialize(QXmlStreamWriter* xml, unsigned int telegramType) override;
    bool xmlDeserialize(QXmlStreamReader* xml) override;

protected:
    bool onStatusSet(char status) override;

private:
    unsigned char itsModule;
    unsigned char itsClockMode;
    unsigned int itsCustomClockSpeed;
    unsigned char itsOptions;
};

} // namespace I2c
} // namespace Communication
} // namespace KelCore

#endif // I2CCONFIGCOMOBJECT_H

// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef SENSORIDENTITY_H
#define SENSORIDENTITY_H

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace EvmSim {

// Who the simulated module says it is: serial number, firmware and driver
// versions, chip identification, the EVM software version and the sensor
// variant with its capabilities. The variant is encoded the way the host
// decodes it: the second App0 version byte selects NimbusA (below 64),
// NimbusB (64..127) or NimbusC (128 and above), and bits 3 and 4 of the
// fourth App0 byte announce the 8 x 8 mode and the short-range mode.
class SensorIdentity
{
public:
    static constexpr int MaximumPayloadSize = 128;
    static constexpr int FixedPartSize = 14;

    // `deviceType` 'a', 'b' or 'c' (either case) for NimbusA, B or C; any
    // other letter counts as 'a'. `serialText` of the form "01-02-0a-ff" (or
    // eight hexadecimal digits) gives those four serial number bytes; any
    // other text is hashed into four bytes, so equal texts give equal numbers.
    SensorIdentity(char deviceType, const QString& serialText);

    int deviceType() const { return itsDeviceType; }
    bool hasEightByEight() const { return itsDeviceType == 3; }
    bool hasShortRange() const { return itsDeviceType == 3; }
    // NimbusA measures 3 x 3 only; NimbusB adds 4 x 4 and 3 x 6; NimbusC also 8 x 8.
    bool offersZoneMode(int columns, int rows) const;

    QByteArray serialNumber() const { return itsSerialNumber; }
    QString evmVersionText() const { return itsEvmVersionText; }
    void setEvmVersionText(const QString& text) { itsEvmVersionText = text; }

    // The identification answer: 14 fixed bytes, then the EVM version text
    // with a terminating NUL, never more than MaximumPayloadSize bytes.
    QByteArray payload() const;

    // A stable 32-bit hash of a text (FNV-1a over its UTF-8 bytes).
    static quint32 textHash(const QString& text);

private:
    int itsDeviceType;
    QByteArray itsSerialNumber;
    QString itsEvmVersionText;
};

} // namespace EvmSim

#endif // SENSORIDENTITY_H

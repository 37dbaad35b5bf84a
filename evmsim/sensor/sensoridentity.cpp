// SPDX-License-Identifier: GPL-3.0-or-later
#include "sensoridentity.h"

#include <QtEndian>

namespace EvmSim {

namespace {

// Separators '-', ':' and ' ' are removed, and exactly eight remaining hex digits give the four
// bytes, high byte first: "01-02-0a-ff" becomes 01 02 0A FF. Any other text is hashed as given,
// separators included. The result is 4 bytes in both cases.
QByteArray serialFromText(const QString& text)
{
    QString digits;
    for (const QChar c : text) {
        if (c != QLatin1Char('-') && c != QLatin1Char(':') && c != QLatin1Char(' '))
            digits.append(c);
    }
    if (digits.size() == 8) {
        bool ok = false;
        const quint32 value = digits.toUInt(&ok, 16);
        if (ok) {
            QByteArray bytes(4, '\0');
            qToBigEndian<quint32>(value, bytes.data());
            return bytes;
        }
    }
    QByteArray bytes(4, '\0');
    qToBigEndian<quint32>(SensorIdentity::textHash(text), bytes.data());
    return bytes;
}

} // namespace

SensorIdentity::SensorIdentity(char deviceType, const QString& serialText)
    : itsSerialNumber(serialFromText(serialText)),
      itsEvmVersionText(QStringLiteral("v4.7"))
{
    // Only 'b' and 'c' in either case pick type 2 or 3; every other character gives type 1, so
    // itsDeviceType is always 1..3.
    switch (deviceType) {
    case 'b':
    case 'B':
        itsDeviceType = 2;
        break;
    case 'c':
    case 'C':
        itsDeviceType = 3;
        break;
    default:
        itsDeviceType = 1;
        break;
    }
}

// The 3 x 3 mode is offered on all types, 4 x 4 and 6 columns by 3 rows on types 2 and 3, 8 x 8 on
// type 3 only. Any other size is refused.
bool SensorIdentity::offersZoneMode(int columns, int rows) const
{
    if (columns == 3 && rows == 3)
        return true;
    if ((columns == 4 && rows == 4) || (columns == 6 && rows == 3))
        return itsDeviceType != 1;
    if (columns == 8 && rows == 8)
        return hasEightByEight();
    return false;
}

QByteArray SensorIdentity::payload() const
{
    // App0 version 3.<variant>.1.<build and capability bits>.
    static const uchar kVariantCode[] = {0, 5, 69, 133};
    static const uchar kChipId[] = {0, 17, 18, 19};
    // Only type 3 sets bits 3 and 4; bit 1 is always set in the fourth App0 byte.
    const uchar capabilities = (hasEightByEight() ? 0x08 : 0) | (hasShortRange() ? 0x10 : 0);

    QByteArray payload;
    payload.append(itsSerialNumber);
    const uchar app0[4] = {3, kVariantCode[itsDeviceType], 1, static_cast<uchar>(0x02 | capabilities)};
    payload.append(reinterpret_cast<const char*>(app0), 4);
    const uchar driver[4] = {2, 4, 0, 7};
    payload.append(reinterpret_cast<const char*>(driver), 4);
    payload.append(static_cast<char>(kChipId[itsDeviceType]));
    payload.append(static_cast<char>(2)); // chip revision
    // The fixed part is 4 serial bytes, 4 App0 bytes, 4 driver bytes, the chip id and the
    // revision, 14 bytes in all. Cutting the text to 128 - 14 - 1 = 113 bytes leaves room for the
    // NUL, so the payload is at most 128 bytes.
    payload.append(itsEvmVersionText.toLatin1().left(MaximumPayloadSize - FixedPartSize - 1));
    payload.append('\0');
    return payload;
}

quint32 SensorIdentity::textHash(const QString& text)
{
    quint32 hash = 2166136261u;
    // Works on the UTF-8 bytes, not on QChar values, and the multiply wraps modulo 2^32.
    for (const char byte : text.toUtf8()) {
        hash ^= static_cast<uchar>(byte);
        hash *= 16777619u;
    }
    return hash;
}

} // namespace EvmSim

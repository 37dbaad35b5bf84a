// SPDX-License-Identifier: GPL-3.0-or-later
#include "uploadreceiver.h"

#include "linkconstants.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

namespace EvmSim {

namespace {
// Bits of the options field; one packet may carry both, which uploads a whole file in a single
// packet.
constexpr unsigned int FirstPacket = 1;
constexpr unsigned int LastPacket = 2;

unsigned int be16(const unsigned char* p)
{
    return (unsigned(p[0]) << 8) | p[1];
}

unsigned int be32(const unsigned char* p)
{
    return (unsigned(p[0]) << 24) | (unsigned(p[1]) << 16) | (unsigned(p[2]) << 8) | p[3];
}

// Names come from the host: keep control characters off the terminal.
QByteArray printable(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    for (char& c : bytes) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    }
    return bytes;
}
} // namespace

UploadReceiver::UploadReceiver(const QString& directory, const FaultSettings& faults)
    : itsDirectory(directory),
      itsRefusePacket(faults.uploadRefusePacket),
      itsSpoilChecksum(faults.uploadChecksum)
{
}

bool UploadReceiver::handles(unsigned char protocol) const
{
    return protocol == UploadProtocol;
}

void UploadReceiver::channelOpened()
{
    abort();
}

void UploadReceiver::abort()
{
    itsActive = false;
    itsTarget.clear();
    itsFileSize = 0;
    itsData = QByteArray();
}

// Names without a base part, such as empty, ".", ".." or one ending in a slash, fall back to
// "upload.bin".
QString UploadReceiver::storagePath(const QString& targetName) const
{
    QString base = QFileInfo(targetName).fileName();
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        base = QStringLiteral("upload.bin");
    return QDir(itsDirectory).filePath(base);
}

unsigned char UploadReceiver::handle(unsigned char, const QByteArray& request, unsigned int, bool, QByteArray&)
{
    const auto* p = reinterpret_cast<const unsigned char*>(request.constData());
    const unsigned int n = unsigned(request.size());
    // itsPacketsSeen counts from 1 and only while a refusal is pending, because of the
    // short-circuit; with itsRefusePacket 3 the third packet is refused, and setting it to 0 makes
    // the fault fire once.
    if (itsRefusePacket > 0 && ++itsPacketsSeen == itsRefusePacket) {
        itsRefusePacket = 0;
        std::fprintf(stderr, "nimbus-evm-sim: upload packet refused (fault)\n");
        abort();
        return StatusExecutionError;
    }
    // The first four bytes are the header size and the options, both big-endian.
    if (n < 4) {
        abort();
        return StatusSizeOutOfRange;
    }
    const unsigned int headerSize = be16(p);
    const unsigned int options = be16(p + 2);

    // A first packet always drops any upload in progress, even when its own header is then
    // refused.
    if (options & FirstPacket) {
        abort();
        if (n < 10)
            return StatusSizeOutOfRange;
        const unsigned int fileSize = be32(p + 4);
        const unsigned int nameField = be16(p + 8); // name length + 1
        // The header is 10 fixed bytes plus the name with its terminating zero: name "a" gives
        // nameField 2 and headerSize 12, and p[11] must be 0.
        if (nameField < 1 || headerSize != 10 + nameField || headerSize > n)
            return StatusSizeOutOfRange;
        if (p[10 + nameField - 1] != 0)
            return StatusProtocolError;
        // At least 2 bytes are needed because the last two are the CRC, which keeps bodySize in
        // finish from going negative.
        if (fileSize < 2 || fileSize > MaxFileSize)
            return StatusSizeOutOfRange;
        // The module's file system takes names as bytes; the host sends UTF-8.
        itsTarget = QString::fromUtf8(reinterpret_cast<const char*>(p + 10), int(nameField - 1));
        itsFileSize = fileSize;
        itsData.reserve(int(fileSize));
        itsActive = true;
    } else {
        // A continuation without a first packet is refused and leaves the state untouched.
        if (!itsActive)
            return StatusProtocolError;
        if (headerSize != 4 || headerSize > n) {
            abort();
            return StatusSizeOutOfRange;
        }
    }

    const unsigned int content = n - headerSize;
    // itsData never grows past itsFileSize, so this subtraction cannot wrap; content beyond the
    // announced size ends the upload.
    if (content > itsFileSize - unsigned(itsData.size())) {
        abort();
        return StatusSizeOutOfRange;
    }
    itsData.append(reinterpret_cast<const char*>(p + headerSize), int(content));
    if (options & LastPacket)
        return finish();
    return StatusOk;
}

unsigned char UploadReceiver::finish()
{
    // More bytes than announced were already refused in handle, so this check catches a last
    // packet that arrives early.
    if (unsigned(itsData.size()) != itsFileSize) {
        abort();
        return StatusSizeOutOfRange;
    }
    if (itsSpoilChecksum) {
        // As if one bit had been spoiled on the way.
        itsSpoilChecksum = false;
        itsData[0] = char(itsData.at(0) ^ 0x10);
    }
    const int bodySize = itsData.size() - 2;
    const auto* tail = reinterpret_cast<const unsigned char*>(itsData.constData() + bodySize);
    // The CRC covers all but the last two bytes and is compared with those two read big-endian.
    const quint16 crc = qChecksum(itsData.constData(), uint(bodySize), Qt::ChecksumIso3309);
    if (crc != be16(tail)) {
        std::fprintf(stderr, "nimbus-evm-sim: upload for %s failed its checksum\n", printable(itsTarget).constData());
        abort();
        return StatusExecutionError;
    }
    // Only the target's base name is used, placed inside itsDirectory.
    const QString path = storagePath(itsTarget);
    QDir().mkpath(itsDirectory);
    // Both the directory and the stored file are limited to owner permissions.
    QFile::setPermissions(itsDirectory, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves
    // nothing at path; the two CRC bytes are not stored.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(itsData.constData(), bodySize) != bodySize || !file.commit()) {
        std::fprintf(stderr, "nimbus-evm-sim: cannot store upload as %s: %s\n", printable(path).constData(),
                     qPrintable(file.errorString()));
        abort();
        return StatusExecutionError;
    }
    std::printf("nimbus-evm-sim: stored upload for %s (%d bytes) as %s\n", printable(itsTarget).constData(), bodySize,
                printable(path).constData());
    std::fflush(stdout);
    // abort clears the upload in progress but not these two, which keep the last success.
    itsLastStoredPath = path;
    itsLastTarget = itsTarget;
    abort();
    return StatusOk;
}

} // namespace EvmSim

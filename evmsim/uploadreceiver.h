// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef UPLOADRECEIVER_H
#define UPLOADRECEIVER_H

#include "devicecommandhandler.h"
#include "faultsettings.h"

#include <QString>

namespace EvmSim {

// Receives file uploads (0x40) on the control channel. The first packet
// names the target and the total size, the last one completes the file,
// whose final two bytes are a CRC-16 (ISO 3309) of the rest. The finished
// file is stored in the upload directory under the target's base name:
// a simulator has no business writing to the absolute path the host names.
// Each stored upload is announced on standard output:
//   nimbus-evm-sim: stored upload for TARGET (N bytes) as PATH
// The upload faults of `faults` (refused packet, spoiled checksum) fire
// once each.
class UploadReceiver : public DeviceCommandHandler
{
public:
    static constexpr unsigned char UploadProtocol = 0x40;
    static constexpr unsigned int MaxFileSize = 64u * 1024 * 1024;

    explicit UploadReceiver(const QString& directory, const FaultSettings& faults = FaultSettings());

    bool handles(unsigned char protocol) const override;
    unsigned char handle(unsigned char protocol, const QByteArray& request, unsigned int expectedLength,
                         bool fireAndForget, QByteArray& response) override;
    void channelOpened() override;

    // Where the last completed upload went; empty before the first.
    QString lastStoredPath() const { return itsLastStoredPath; }
    QString lastTargetName() const { return itsLastTarget; }
    // Where an upload for `targetName` would be stored.
    QString storagePath(const QString& targetName) const;

private:
    unsigned char finish();
    void abort();

    QString itsDirectory;
    int itsRefusePacket;   // upload packet number to refuse, 0: none (left)
    bool itsSpoilChecksum; // the next upload to complete fails its CRC
    long long itsPacketsSeen = 0;
    bool itsActive = false;
    QString itsTarget;
    unsigned int itsFileSize = 0;
    QByteArray itsData;
    QString itsLastStoredPath;
    QString itsLastTarget;
};

} // namespace EvmSim

#endif // UPLOADRECEIVER_H

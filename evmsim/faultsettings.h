// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef FAULTSETTINGS_H
#define FAULTSETTINGS_H

namespace EvmSim {

// Deliberate link faults for tests of the host's error handling.
struct FaultSettings
{
    bool wrongSequence = false; // --fault-seq
    bool wrongProtocol = false; // --fault-protocol
    bool oversize = false;      // --fault-oversize
    bool truncate = false;      // --fault-truncate
    int status = -1;            // --fault-status N (0..255), -1: none
    int dropEvery = 0;          // --fault-drop N, 0: none
    int disconnectAfter = 0;    // --fault-disconnect-after N, 0: never
    int reconnectAfterMs = -1;  // --reconnect-after-ms M, -1: stay unplugged
    int onlyProtocol = -1;      // --fault-only PP, -1: all protocols
    int after = 0;              // --fault-after N
    int until = 0;              // --fault-until N, 0: the faults never stop

    // Uploads (0x40 on the control channel); each fires once per run.
    int uploadRefusePacket = 0;     // --fault-upload-refuse N: the Nth upload packet gets status 4, 0: none
    bool uploadChecksum = false;    // --fault-upload-checksum: the first finished upload fails its CRC
    int uploadDisconnectPacket = 0; // --fault-upload-disconnect N: unplug instead of answering the Nth, 0: none

    bool anyAnswerFault() const
    {
        return wrongSequence || wrongProtocol || oversize || truncate || status >= 0 || dropEvery > 0;
    }
};

} // namespace EvmSim

#endif // FAULTSETTINGS_H

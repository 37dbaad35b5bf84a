// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef KELHIDPACKETFORMATTER_H
#define KELHIDPACKETFORMATTER_H

#include "ihidpacketformatter.h"

namespace KelHid {

// The EVM's packet header: sequence byte, payload length byte, flags byte.
// Answers carry the sequence number they answer in the upper four bits.
class KelHIDPacketFormatter : public virtual IHIDPacketFormatter
{
public:
    static constexpr int HeaderSize = 3;
    // One command-stream message: its 5-byte header and at most 1088 payload bytes.
    static constexpr int MaxTransferSize = 1093;

    KelHIDPacketFormatter();
    ~KelHIDPacketFormatter() override;

    int headerSize() override;
    int maxTransferSize() override;
    int writeHeader(uint8_t* packet, uint8_t sequence, int length, uint8_t flags) override;
    int readHeader(const uint8_t* packet, uint8_t* sequence, int* length, uint8_t* flags) override;
    bool checksSequence() override;
};

} // namespace KelHid

#endif // KELHIDPACKETFORMATTER_H

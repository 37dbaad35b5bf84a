// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef FAULTINJECTOR_H
#define FAULTINJECTOR_H

#include "faultsettings.h"

#include <atomic>

namespace EvmSim {

// Decides, answer by answer, which of the configured faults apply. Shared by
// both interfaces, so the counts are those of the whole module. With
// --fault-only only answers of that protocol count and are spoiled.
class FaultInjector
{
public:
    struct Plan
    {
        bool active = false;
        bool wrongSequence = false;
        bool wrongProtocol = false;
        bool oversize = false;
        bool truncate = false;
        int status = -1;
        bool mayDrop = false;
    };

    explicit FaultInjector(const FaultSettings& settings = FaultSettings());

    const FaultSettings& settings() const { return itsSettings; }
    bool concerns(unsigned char protocol) const;

    // Called once per answer before it is sent.
    Plan planAnswer(unsigned char protocol);
    // Called once per packet of an answer with `mayDrop`: true for every Nth.
    bool dropPacket();
    // Called after an answer went out: true exactly once, when the answer
    // that reaches the --fault-disconnect-after count has been sent.
    bool answerSent(unsigned char protocol);
    // Called once per request that expects an answer, after its handler
    // ran: true exactly once, for the upload packet that reaches the
    // --fault-upload-disconnect count. The module then vanishes instead of
    // answering, as if unplugged in the middle of a transfer.
    bool unplugInsteadOfAnswer(unsigned char protocol);

private:
    FaultSettings itsSettings;
    std::atomic<long long> itsPlanned{0};
    std::atomic<long long> itsPackets{0};
    std::atomic<long long> itsSent{0};
    std::atomic<long long> itsUploadPackets{0};
};

} // namespace EvmSim

#endif // FAULTINJECTOR_H

// SPDX-License-Identifier: GPL-3.0-or-later
#include "faultinjector.h"

namespace EvmSim {

namespace {
constexpr unsigned char UploadProtocol = 0x40;
}

FaultInjector::FaultInjector(const FaultSettings& settings)
    : itsSettings(settings)
{
}

bool FaultInjector::concerns(unsigned char protocol) const
{
    // The top bit of the protocol is ignored, so 0xC0 and 0x40 are the same protocol; an
    // onlyProtocol of -1 matches every protocol.
    return itsSettings.onlyProtocol < 0 || itsSettings.onlyProtocol == (protocol & 0x7F);
}

FaultInjector::Plan FaultInjector::planAnswer(unsigned char protocol)
{
    Plan plan;
    if (!itsSettings.anyAnswerFault() || !concerns(protocol))
        return plan;
    // Numbers the concerned answers from 1. The counter does not advance when no answer fault is
    // configured or the protocol is not concerned.
    const long long n = itsPlanned.fetch_add(1) + 1;
    // With after 3 and until 5, answers 4 and 5 are spoiled; until 0 never ends the faults.
    if (n <= itsSettings.after || (itsSettings.until > 0 && n > itsSettings.until))
        return plan;
    plan.active = true;
    plan.wrongSequence = itsSettings.wrongSequence;
    plan.wrongProtocol = itsSettings.wrongProtocol;
    plan.oversize = itsSettings.oversize;
    plan.truncate = itsSettings.truncate;
    plan.status = itsSettings.status;
    plan.mayDrop = itsSettings.dropEvery > 0;
    return plan;
}

bool FaultInjector::dropPacket()
{
    if (itsSettings.dropEvery <= 0)
        return false;
    // The count runs across answers: with dropEvery 3, packets 3, 6 and 9 are dropped.
    return (itsPackets.fetch_add(1) + 1) % itsSettings.dropEvery == 0;
}

bool FaultInjector::answerSent(unsigned char protocol)
{
    if (itsSettings.disconnectAfter <= 0 || !concerns(protocol))
        return false;
    // Testing for equality on an atomic count makes this true once, even with both interface
    // threads calling.
    return itsSent.fetch_add(1) + 1 == itsSettings.disconnectAfter;
}

bool FaultInjector::unplugInsteadOfAnswer(unsigned char protocol)
{
    if (itsSettings.uploadDisconnectPacket <= 0 || (protocol & 0x7F) != UploadProtocol)
        return false;
    return itsUploadPackets.fetch_add(1) + 1 == itsSettings.uploadDisconnectPacket;
}

} // namespace EvmSim

// SPDX-License-Identifier: GPL-3.0-or-later
#include "uploadfiletransfer.h"

#include "uploadfilecomobject.h"

#include "Communication/icomexecutor.h"
#include "kelassert.h"
#include "kelerror.h"

namespace KelRasPi {
namespace Commands {

const QString UploadFileTransfer::CreateFailedText = QStringLiteral("UploadFile ComObjects could not be created.");
const QString UploadFileTransfer::SendFailedText = QStringLiteral("UploadFile command could not be sent.");
const QString UploadFileTransfer::CheckFailedText = QStringLiteral("File could not be uploaded correctly.");

namespace {
// The local messages of an error chain, outermost first.
QString chainText(const KelError& error)
{
    // Walks the chain while each level is an error, so outer, middle and inner messages give
    // "outer: middle: inner".
    QStringList parts;
    KelError level = error;
    while (level.isError()) {
        parts << level.localMessage();
        if (!level.hasInnerError())
            break;
        level = level.innerError();
    }
    return parts.join(QStringLiteral(": "));
}
} // namespace

UploadFileTransfer::UploadFileTransfer() = default;

UploadFileTransfer::~UploadFileTransfer()
{
    // The packets are raw pointers that the transfer owns.
    dropPackets();
}

void UploadFileTransfer::dropPackets()
{
    qDeleteAll(itsPackets);
    // Clearing after deleting leaves no dangling pointers, so a later drop deletes nothing twice.
    itsPackets.clear();
}

bool UploadFileTransfer::prepare(const QString& sourceFile, const QString& target)
{
    // Everything is reset, so a transfer can be prepared again after any earlier outcome.
    dropPackets();
    itsPhase = Phase::Idle;
    itsPacketCount = 0;
    itsPacketsDone = 0;
    itsSendFailed = false;
    itsPacketFailed = false;
    itsError.clear();
    itsDetail.clear();
    QString reason;
    // On failure the phase stays Idle, so hasNext() is false and finish() keeps CreateFailedText.
    if (!UploadFileComObject::createObjects(sourceFile, target, &itsPackets, &reason)) {
        itsError = CreateFailedText;
        itsDetail = reason;
        return false;
    }
    // A packet counts as done only once a stream has run it: one never sent
    // must fail the final check.
    for (UploadFileComObject* packet : qAsConst(itsPackets))
        packet->setFinished(false);
    itsPacketCount = itsPackets.size();
    itsPhase = Phase::Prepared;
    return true;
}

bool UploadFileTransfer::hasNext() const
{
    return itsPhase == Phase::Prepared && !itsPacketFailed && itsPacketsDone < itsPackets.size();
}

bool UploadFileTransfer::sendNext(KelCore::Communication::IComExecutor* executor)
{
    KEL_ASSERT_NOT_NULL(executor);
    KEL_ASSERT(hasNext(), "No upload packet left to send.");
    // The count of packets taken is also the index of the next one: after two taken, index 2 (the
    // third packet) goes out.
    UploadFileComObject* packet = itsPackets.at(itsPacketsDone);
    const bool executed = executor->execute(packet);
    // A packet counts only when it ran, was marked finished and carries no error.
    if (executed && packet->finished() && !packet->error().isError()) {
        ++itsPacketsDone;
        return true;
    }
    // The count is not advanced, so failedPacket() names this packet as packetsDone + 1.
    itsSendFailed = !executed;
    itsPacketFailed = true;
    KelError cause = packet->error();
    // A stream failure may leave the packet without an error; the executor's error then explains
    // it.
    if (!cause.isError())
        cause = executor->error();
    itsDetail = QStringLiteral("Packet %1 of %2: %3").arg(itsPacketsDone + 1).arg(itsPacketCount).arg(chainText(cause));
    return false;
}

bool UploadFileTransfer::finish()
{
    if (itsPhase == Phase::Finished)
        return itsError.isEmpty();
    if (itsPhase == Phase::Idle) {
        if (itsError.isEmpty()) {
            itsError = CheckFailedText;
            itsDetail = QStringLiteral("No upload was prepared.");
        }
        return false;
    }
    itsPhase = Phase::Finished;
    // An early stop without a failed packet, as after a cancel, gets its own detail, such as
    // "Stopped after 2 of 5 packets."
    if (!itsPacketFailed && itsPacketsDone < itsPacketCount)
        itsDetail = QStringLiteral("Stopped after %1 of %2 packets.").arg(itsPacketsDone).arg(itsPacketCount);
    // Packets never sent are still unfinished, so they fail this check.
    const bool checked = UploadFileComObject::checkObjects(&itsPackets);
    itsError.clear();
    if (itsSendFailed)
        itsError = SendFailedText;
    // When both apply, CheckFailedText replaces SendFailedText.
    if (!checked)
        itsError = CheckFailedText;
    if (itsError.isEmpty())
        itsDetail.clear();
    return itsError.isEmpty();
}

bool UploadFileTransfer::run(KelCore::Communication::IComExecutor* executor,
                             const std::function<void(int done, int count)>& progress)
{
    // The loop ends at the first packet that fails, and progress is reported only for packets
    // taken.
    while (hasNext() && sendNext(executor)) {
        if (progress)
            progress(itsPacketsDone, itsPacketCount);
    }
    return finish();
}

} // namespace Commands
} // namespace KelRasPi

// SPDX-License-Identifier: GPL-3.0-or-later
#include "uploadfilejob.h"

#include "Communication/icomexecutor.h"

namespace KelRasPi {
namespace Commands {

const QString UploadFileJob::StreamMissingText = QStringLiteral("ComStream not available.");

UploadFileJob::UploadFileJob(ExecutorLookup lookup, QObject* parent)
    : QObject(parent),
      itsLookup(std::move(lookup))
{
    // A zero timer fires once the loop has handled what is pending: input
    // and repaints get their turn between two packets.
    itsPacer.setInterval(0);
    connect(&itsPacer, &QTimer::timeout, this, &UploadFileJob::sendNextPacket);
}

UploadFileJob::~UploadFileJob() = default;

bool UploadFileJob::start(const QString& sourceFile, const QString& target)
{
    if (itsRunning) {
        itsError = UploadFileTransfer::SendFailedText;
        itsDetail = QStringLiteral("Another upload is still running.");
        return false;
    }
    itsCancelled = false;
    itsError.clear();
    itsDetail.clear();
    if (!itsLookup || !itsLookup()) {
        itsError = StreamMissingText;
        return false;
    }
    if (!itsTransfer.prepare(sourceFile, target)) {
        itsError = itsTransfer.error();
        itsDetail = itsTransfer.detail();
        return false;
    }
    itsRunning = true;
    emit progress(0, itsTransfer.packetCount());
    itsPacer.start();
    return true;
}

void UploadFileJob::cancel()
{
    if (itsRunning)
        itsCancelled = true;
}

void UploadFileJob::sendNextPacket()
{
    // A handler of progress() that runs the event loop must not send the next packet from inside this one.
    if (itsSending)
        return;
    if (!itsRunning) {
        itsPacer.stop();
        return;
    }
    itsSending = true;
    const bool over = sendOnePacket();
    itsSending = false;
    // Emitted with the job idle and out of the packet: a handler may start the next upload.
    if (over)
        emit finished(itsError.isEmpty());
}

bool UploadFileJob::sendOnePacket()
{
    if (itsCancelled || !itsTransfer.hasNext())
        return end();
    KelCore::Communication::IComExecutor* executor = itsLookup();
    if (!executor) {
        end();
        itsError = StreamMissingText;
        itsDetail = QStringLiteral("The control stream went away after %1 of %2 packets.")
                        .arg(itsTransfer.packetsDone())
                        .arg(itsTransfer.packetCount());
        return true;
    }
    if (itsTransfer.sendNext(executor))
        emit progress(itsTransfer.packetsDone(), itsTransfer.packetCount());
    return itsTransfer.hasNext() ? false : end();
}

bool UploadFileJob::end()
{
    itsTransfer.finish();
    itsPacer.stop();
    itsRunning = false;
    itsError = itsTransfer.error();
    itsDetail = itsTransfer.detail();
    return true;
}

} // namespace Commands
} // namespace KelRasPi

// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef UPLOADFILETRANSFER_H
#define UPLOADFILETRANSFER_H

#include <QList>
#include <QString>

#include <functional>

namespace KelCore {
namespace Communication {
class IComExecutor;
}
} // namespace KelCore

namespace KelRasPi {
namespace Commands {

class UploadFileComObject;

// One file upload to the EVM, sent packet by packet over a command executor
// (the control stream of the EVM stack), so that the caller can show the
// progress and keep its window responsive between packets.
//
//   UploadFileTransfer upload;
//   if (!upload.prepare(path, target)) { report(upload.error(), upload.detail()); return; }
//   while (upload.hasNext() && upload.sendNext(stream))
//       showProgress(upload.packetsDone(), upload.packetCount());
//   if (!upload.finish()) report(upload.error(), upload.detail());
//
// or run(stream, progress) for the loop in one call. The executor must stay
// alive while a packet is in flight; between packets the caller may look it
// up again (the stack may have closed it meanwhile).
//
// The upload stops at the first packet that fails (a stream failure or an
// error status): the EVM drops an upload after a failed packet, so the
// packets behind it could only be refused.
class UploadFileTransfer
{
public:
    // The outcome texts, as the upload page reports them.
    static const QString CreateFailedText; // "UploadFile ComObjects could not be created."
    static const QString SendFailedText;   // "UploadFile command could not be sent."
    static const QString CheckFailedText;  // "File could not be uploaded correctly."

    UploadFileTransfer();
    ~UploadFileTransfer();

    UploadFileTransfer(const UploadFileTransfer&) = delete;
    UploadFileTransfer& operator=(const UploadFileTransfer&) = delete;

    // Reads sourceFile and cuts it into the packets of an upload to target
    // (the path on the EVM). Drops the packets of an earlier upload. False
    // with CreateFailedText and the reason as detail.
    bool prepare(const QString& sourceFile, const QString& target);

    int packetCount() const { return itsPacketCount; }
    // Packets the EVM took without error.
    int packetsDone() const { return itsPacketsDone; }
    // Whether a prepared upload has packets left and none failed.
    bool hasNext() const;

    // Sends the next packet and waits for the EVM's status. False when that
    // packet failed: the upload is over, finish() reports it. Calling it
    // without a packet left is a programming error, as is a null executor.
    bool sendNext(KelCore::Communication::IComExecutor* executor);

    // Ends the upload and frees its packets: true when every packet was sent
    // and taken without error. Otherwise error() and detail() say why; an
    // upload stopped early by the caller fails too, and so does one that was
    // never prepared. Asked again, it repeats its answer.
    bool finish();

    // sendNext until the upload is over, calling progress(packetsDone,
    // packetCount) after each packet taken, then finish().
    bool run(KelCore::Communication::IComExecutor* executor,
             const std::function<void(int done, int count)>& progress = {});

    // The packet that failed (1 for the first), 0 while none did.
    int failedPacket() const { return itsPacketFailed ? itsPacketsDone + 1 : 0; }
    // Whether that packet failed in the stream (no answer: the EVM went away
    // or stopped answering) rather than by the EVM's refusal.
    bool streamFailed() const { return itsSendFailed; }

    // Empty after a success; one of the texts above after a failure.
    QString error() const { return itsError; }
    // The particulars for a log line: the reason the packets could not be
    // made, or the failed packet and its error chain; empty after a success.
    QString detail() const { return itsDetail; }

private:
    enum class Phase { Idle, Prepared, Finished };

    void dropPackets();

    Phase itsPhase = Phase::Idle;
    QList<UploadFileComObject*> itsPackets;
    int itsPacketCount = 0;
    int itsPacketsDone = 0;
    bool itsSendFailed = false;
    bool itsPacketFailed = false;
    QString itsError;
    QString itsDetail;
};

} // namespace Commands
} // namespace KelRasPi

#endif // UPLOADFILETRANSFER_H

// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef UPLOADFILEJOB_H
#define UPLOADFILEJOB_H

#include "uploadfiletransfer.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

namespace KelCore {
namespace Communication {
class IComExecutor;
}
} // namespace KelCore

namespace KelRasPi {
namespace Commands {

// A file upload driven from the event loop: one packet per turn of the loop,
// so that a window stays responsive for the whole upload (one packet blocks
// for its exchange only, some 20 ms on the USB link).
//
// The executor is looked up again before every packet (the stack may close
// or rebuild the stream between two packets); a lookup that finds none ends
// the upload with StreamMissingText.
//
//   UploadFileJob job([stack] { return stream of stack or nullptr; });
//   connect(&job, &UploadFileJob::progress, ...);
//   connect(&job, &UploadFileJob::finished, ...);  // ok, then error() and detail()
//   if (!job.start(path, target)) report(job.error(), job.detail());
class UploadFileJob : public QObject
{
    Q_OBJECT

public:
    using ExecutorLookup = std::function<KelCore::Communication::IComExecutor*()>;

    // "ComStream not available."
    static const QString StreamMissingText;

    explicit UploadFileJob(ExecutorLookup lookup, QObject* parent = nullptr);
    ~UploadFileJob() override;

    // Looks up the executor and cuts the file into packets; false (nothing
    // started, no signal) with error() and detail() when either fails, or
    // when an upload is still running. Otherwise the packets go out from
    // the event loop, and finished() follows.
    bool start(const QString& sourceFile, const QString& target);
    // Ends a running upload before its next packet; finished(false) follows
    // with cancelled() true.
    void cancel();

    bool isRunning() const { return itsRunning; }
    bool cancelled() const { return itsCancelled; }
    int packetCount() const { return itsTransfer.packetCount(); }
    int packetsDone() const { return itsTransfer.packetsDone(); }
    // The upload itself: which packet failed and how.
    const UploadFileTransfer& transfer() const { return itsTransfer; }
    // As UploadFileTransfer's, or StreamMissingText.
    QString error() const { return itsError; }
    QString detail() const { return itsDetail; }

signals:
    // After start() with 0, then after every packet the EVM took.
    void progress(int done, int count);
    // The job is idle again when this is emitted, so a handler may start the next upload.
    void finished(bool ok);

private slots:
    void sendNextPacket();

private:
    // True when the upload is over (error() says how).
    bool sendOnePacket();
    bool end();

    ExecutorLookup itsLookup;
    UploadFileTransfer itsTransfer;
    QTimer itsPacer;
    bool itsRunning = false;
    bool itsCancelled = false;
    bool itsSending = false;
    QString itsError;
    QString itsDetail;
};

} // namespace Commands
} // namespace KelRasPi

#endif // UPLOADFILEJOB_H

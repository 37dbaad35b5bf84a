// SPDX-License-Identifier: GPL-3.0-or-later
// An upload driven packet by packet over a command stream whose driver
// answers from a script: what goes out, where it stops, what it reports.

#include "Commands/uploadfiletransfer.h"

#include "Communication/comstream.h"
#include "scripteddriver.h"

#include <QTemporaryDir>
#include <QtTest>

using KelCore::Communication::ComStream;
using KelRasPi::Commands::UploadFileTransfer;

namespace {

// The answer to one upload packet (command 0x40) with status 0 and no payload, which the transfer
// takes as accepted; the tests queue one per packet they expect the module to take.
const QByteArray Taken = ScriptedDriver::response(0x40, 0, QByteArray());

// The driver is declared before the stream because the stream is built with its address: members
// are built in declaration order and destroyed in reverse, so the driver outlives the stream. The
// stream starts open; the closed-stream case closes it again.
struct Channel
{
    ScriptedDriver driver;
    ComStream stream{&driver, ComStream::theImmediateFlushPolicy};
    Channel() { stream.open(); }
};

// Writes `size` bytes of 'a' to archive.zip in `dir` and returns that path, or an empty path when
// the file cannot be written in full.
QString archive(const QTemporaryDir& dir, int size)
{
    const QString path = dir.filePath(QStringLiteral("archive.zip"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(size, 'a')) != size)
        return QString();
    return path;
}

const QString Target = QStringLiteral("/home/kel/KEL_INSTALL.zip");

} // namespace

class TestUploadFileTransfer : public QObject
{
    Q_OBJECT

private slots:
    void sendsEveryPacketAndReportsProgress()
    {
        QTemporaryDir dir;
        Channel channel;
        // Two accepted answers, one per packet; the zero unread bytes checked further down show
        // that both answers were consumed.
        channel.driver.queue(Taken + Taken);
        UploadFileTransfer upload;
        QVERIFY(upload.prepare(archive(dir, 2000), Target));
        QCOMPARE(upload.packetCount(), 2);
        QList<QPair<int, int>> progress;
        // run sends every packet in turn and calls the callback after each accepted one with
        // (packets done, packet count).
        QVERIFY(upload.run(&channel.stream, [&](int done, int count) { progress << qMakePair(done, count); }));
        QCOMPARE(progress, (QList<QPair<int, int>>{{1, 2}, {2, 2}}));
        QVERIFY(upload.error().isEmpty());
        QVERIFY(upload.detail().isEmpty());
        // 988 + 36 header bytes, then 1014 + 4; each waits for its status.
        QCOMPARE(channel.driver.frames.size(), 2);
        // In the expected prefixes, the middle groups 0024 and 0004 are 36 and 4, the header sizes
        // named in the comment above.
        QCOMPARE(channel.driver.frames.at(0).left(9).toHex(), QByteArray("4004000000"
                                                                         "0024"
                                                                         "0001"));
        QCOMPARE(channel.driver.frames.at(1).left(9).toHex(), QByteArray("4003fa0000"
                                                                         "0004"
                                                                         "0002"));
        QCOMPARE(channel.driver.unreadBytes(), 0);
        QVERIFY(!upload.hasNext());
        // finish is asked after run has already succeeded and must still report success.
        QVERIFY(upload.finish()); // asked again: the same answer
    }

    void stopsAtTheFirstRefusedPacket()
    {
        QTemporaryDir dir;
        Channel channel;
        // The second answer carries status 4, so packet 2 is refused; the third queued answer is
        // never read.
        channel.driver.queue(Taken + ScriptedDriver::response(0x40, 4, QByteArray()) + Taken);
        UploadFileTransfer upload;
        QVERIFY(upload.prepare(archive(dir, 2007), Target));
        QCOMPARE(upload.packetCount(), 3);
        int calls = 0;
        QVERIFY(!upload.run(&channel.stream, [&](int, int) { ++calls; }));
        // The callback runs only for accepted packets, so only packet 1 counts.
        QCOMPARE(calls, 1);
        QCOMPARE(upload.packetsDone(), 1);
        // The module drops an upload after a failed packet: the rest is not sent.
        QCOMPARE(channel.driver.frames.size(), 2);
        QCOMPARE(upload.error(), QStringLiteral("File could not be uploaded correctly."));
        QCOMPARE(upload.detail(), QStringLiteral("Packet 2 of 3: Firmware error occured: The command was handled, but "
                                                 "the function encountered and error during execution."));
    }

    void streamFailuresName_data()
    {
        // With nothing queued, the "no answer" row fails on receiving, not on sending.
        QTest::addColumn<int>("failTx");     // txBuffer call that fails, 0: none
        QTest::addColumn<bool>("closed");    // stream closed before the upload
        QTest::addColumn<QString>("detail"); // start of the detail

        QTest::newRow("no answer") << 0 << false
                                   << "Packet 1 of 2: Could not receive data from driver [Receiving failed]";
        QTest::newRow("send fails") << 1 << false << "Packet 1 of 2: Could not send data [Transmit failed]";
        QTest::newRow("stream closed") << 0 << true << "Packet 1 of 2: The comstream is not open";
    }

    void streamFailuresName()
    {
        QFETCH(int, failTx);
        QFETCH(bool, closed);
        QFETCH(QString, detail);
        QTemporaryDir dir;
        Channel channel;
        channel.driver.failTxOnCall = failTx;
        if (closed)
            channel.stream.close();
        UploadFileTransfer upload;
        QVERIFY(upload.prepare(archive(dir, 2000), Target));
        // sendNext is called once by hand; after its failure the transfer has nothing left to send
        // and finish reports failure.
        QVERIFY(!upload.sendNext(&channel.stream));
        QVERIFY(!upload.hasNext());
        QVERIFY(!upload.finish());
        // The failed packet holds the stream's error, so the check decides the text.
        QCOMPARE(upload.error(), QStringLiteral("File could not be uploaded correctly."));
        QVERIFY2(upload.detail().startsWith(detail), qPrintable(upload.detail()));
    }

    void stoppedUploadFails()
    {
        QTemporaryDir dir;
        Channel channel;
        // Only one answer is queued and only one packet is sent, so finish is called with the
        // second packet still pending.
        channel.driver.queue(Taken);
        UploadFileTransfer upload;
        QVERIFY(upload.prepare(archive(dir, 2000), Target));
        QVERIFY(upload.sendNext(&channel.stream));
        QVERIFY(upload.hasNext());
        QVERIFY(!upload.finish());
        QCOMPARE(upload.error(), QStringLiteral("File could not be uploaded correctly."));
        QCOMPARE(upload.detail(), QStringLiteral("Stopped after 1 of 2 packets."));
        // finish ends the transfer, so even the unsent packet is no longer offered.
        QVERIFY(!upload.hasNext());
    }

    void unpreparedOrUnreadableUploadFails()
    {
        // A transfer on which prepare was never called fails on finish with its own detail.
        UploadFileTransfer never;
        QVERIFY(!never.hasNext());
        QVERIFY(!never.finish());
        QCOMPARE(never.error(), QStringLiteral("File could not be uploaded correctly."));
        QCOMPARE(never.detail(), QStringLiteral("No upload was prepared."));

        // A failed prepare sets a different error, and the finish that follows keeps that error
        // instead of overwriting it.
        UploadFileTransfer missing;
        QVERIFY(!missing.prepare(QStringLiteral("/nonexistent.zip"), Target));
        QCOMPARE(missing.error(), QStringLiteral("UploadFile ComObjects could not be created."));
        QCOMPARE(missing.detail(), QStringLiteral("/nonexistent.zip is not a regular file."));
        QCOMPARE(missing.packetCount(), 0);
        QVERIFY(!missing.hasNext());
        QVERIFY(!missing.finish());
        QCOMPARE(missing.error(), QStringLiteral("UploadFile ComObjects could not be created."));
    }

    void preparingAgainStartsOver()
    {
        QTemporaryDir dir;
        Channel channel;
        // 100 bytes fit in one packet; its first answer has status 2 and fails the run, and the
        // second answer is for the retry.
        channel.driver.queue(ScriptedDriver::response(0x40, 2, QByteArray()) + Taken);
        UploadFileTransfer upload;
        const QString path = archive(dir, 100);
        QVERIFY(upload.prepare(path, Target));
        QVERIFY(!upload.run(&channel.stream));
        // Preparing again clears the error and the packet counter, so the retry counts one packet,
        // not two.
        QVERIFY(upload.prepare(path, Target));
        QVERIFY(upload.error().isEmpty());
        QVERIFY(upload.run(&channel.stream));
        QCOMPARE(upload.packetsDone(), 1);
    }
};

QTEST_GUILESS_MAIN(TestUploadFileTransfer)
#include "tst_uploadfiletransfer.moc"

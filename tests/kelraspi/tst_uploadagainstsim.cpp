// SPDX-License-Identifier: GPL-3.0-or-later
// Uploads through the control stream of the EVM stack to nimbus-evm-sim
// (NIMBUS_EVM_SIM_PATH), a process of its own: the stored copy must equal
// the file, and each upload fault must end in a clear error.

#include "Commands/uploadfiletransfer.h"
#include "evmsimprocess.h"
#include "pseudorandombytes.h"
#include "raspistreamcommunicationstack.h"

#include "Communication/I2c/i2cconfigcomobject.h"
#include "Communication/communicationstackelement.h"
#include "Communication/icomexecutor.h"
#include "Communication/icommunicationnode.h"
#include "Communication/nodestatemanager.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace KelCore::Communication;
using KelRasPi::RasPiStreamCommunicationStack;
using KelRasPi::Commands::UploadFileTransfer;

namespace {

const QString Target = QStringLiteral("/home/kel/KEL_INSTALL.zip");
constexpr int StateOpen = 2;

// The simulator with its uploads in a directory of the test's own, and the
// program's stack attached to it.
class Bench
{
public:
    bool start(const QStringList& faults)
    {
        if (!itsDir.isValid())
            return false;
        QStringList arguments{
            "--serial", EvmSimProcess::uniqueSerial("upload"), "--packet-interval-us", "0", "--upload-dir",
            uploadDir()};
        if (!itsSim.start(arguments + faults))
            return false;
        itsStack.initialize(0x0C08, 0x40, &itsConfig, nullptr, nullptr, false);
        NodeStateManager* manager = nullptr;
        if (!itsStack.tryGetStateManager(QStringLiteral("CONTROL_STREAM"), &manager))
            return false;
        QObject::connect(manager, &NodeStateManager::stateChanged,
                         [this](NodeStateContext, int, int current) { itsControlStates << current; });
        itsStack.setActive(true);
        return waitForControlStream();
    }

    // The states the control stream went through so far.
    QList<int> controlStates() const { return itsControlStates; }

    bool waitForControlStream(int timeoutMs = 10000)
    {
        QElapsedTimer clock;
        clock.start();
        while (state(QStringLiteral("CONTROL_STREAM")) != StateOpen && clock.elapsed() < timeoutMs)
            QTest::qWait(20);
        return state(QStringLiteral("CONTROL_STREAM")) == StateOpen;
    }

    int state(const QString& name)
    {
        NodeStateManager* manager = nullptr;
        return itsStack.tryGetStateManager(name, &manager) ? manager->lastState() : -1;
    }

    // Looked up like the upload page does, before every packet.
    IComExecutor* controlStream()
    {
        CommunicationStackElement* element = itsStack.findElement(QStringLiteral("CONTROL_STREAM"));
        return element ? dynamic_cast<IComExecutor*>(element->node()) : nullptr;
    }

    QString writeArchive(const QByteArray& content)
    {
        const QString path = itsDir.filePath(QStringLiteral("archive.zip"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
            return QString();
        return path;
    }

    QString uploadDir() const { return itsDir.filePath(QStringLiteral("uploads")); }
    QString storedPath() const { return uploadDir() + QStringLiteral("/KEL_INSTALL.zip"); }
    QByteArray stored() const
    {
        QFile file(storedPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    EvmSimProcess& sim() { return itsSim; }
    RasPiStreamCommunicationStack& stack() { return itsStack; }

private:
    QTemporaryDir itsDir;
    EvmSimProcess itsSim{QStringLiteral(NIMBUS_EVM_SIM_PATH)};
    I2c::I2cConfigComObject itsConfig{2, 2, 0, 0, 0x08000000};
    QList<int> itsControlStates; // before the stack: its tear-down still reports states
    RasPiStreamCommunicationStack itsStack;
};

// Packet by packet, with the event loop running in between as on the page:
// the stack's own checks of the control stream interleave with the packets.
bool upload(Bench& bench, const QString& path, UploadFileTransfer& transfer, QList<int>* progress = nullptr)
{
    if (!transfer.prepare(path, Target))
        return false;
    while (transfer.hasNext()) {
        IComExecutor* stream = bench.controlStream();
        if (!stream || !transfer.sendNext(stream))
            break;
        if (progress)
            progress->append(transfer.packetsDone());
        QCoreApplication::processEvents();
    }
    return transfer.finish();
}

} // namespace

class TestUploadAgainstSim : public QObject
{
    Q_OBJECT

private slots:
    void oneMebibyteArrivesByteForByte()
    {
        Bench bench;
        QVERIFY(bench.start({}));
        const QByteArray content = pseudoRandomBytes(1 << 20, 7);
        UploadFileTransfer transfer;
        QList<int> progress;
        QVERIFY2(upload(bench, bench.writeArchive(content), transfer, &progress), qPrintable(transfer.detail()));
        // 988 bytes in the first packet, 1027 full ones, 50 bytes in the last.
        QCOMPARE(transfer.packetCount(), 1029);
        QCOMPARE(progress.size(), 1029);
        QCOMPARE(progress.first(), 1);
        QCOMPARE(progress.last(), 1029);
        QVERIFY(std::is_sorted(progress.cbegin(), progress.cend()));
        QCOMPARE(bench.stored().size(), content.size());
        QVERIFY(bench.stored() == content);
        bench.stack().deinitialize();
        const QMap<int, qulonglong> answered = bench.sim().stop();
        QVERIFY(bench.sim().output().contains("stored upload for /home/kel/KEL_INSTALL.zip (1048576 bytes) as "
                                              + QFile::encodeName(bench.storedPath())));
        QCOMPARE(answered.value(0x40), 1029ull);
    }

    void emptyArchiveIsOnePacket()
    {
        Bench bench;
        QVERIFY(bench.start({}));
        UploadFileTransfer transfer;
        QVERIFY2(upload(bench, bench.writeArchive(QByteArray()), transfer), qPrintable(transfer.detail()));
        QCOMPARE(transfer.packetCount(), 1);
        QVERIFY(QFile::exists(bench.storedPath()));
        QCOMPARE(bench.stored(), QByteArray());
    }

    void faultsEndInAClearError_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<QString>("detail"); // start of the detail; 64 KiB are 65 packets
        QTest::addColumn<QString>("cause");  // contained in the detail
        QTest::addColumn<bool>("unplugged");

        QTest::newRow("refused packet") << QStringList{"--fault-upload-refuse", "5"} << "Packet 5 of 65: "
                                        << "The command was handled, but the function encountered and error" << false;
        QTest::newRow("checksum mismatch")
            << QStringList{"--fault-upload-checksum"} << "Packet 65 of 65: "
            << "The command was handled, but the function encountered and error" << false;
        QTest::newRow("disconnect half-way") << QStringList{"--fault-upload-disconnect", "30"} << "Packet 30 of 65: "
                                             << "Could not receive data from driver" << true;
    }

    void faultsEndInAClearError()
    {
        QFETCH(QStringList, faults);
        QFETCH(QString, detail);
        QFETCH(QString, cause);
        QFETCH(bool, unplugged);

        Bench bench;
        QVERIFY(bench.start(faults));
        const QByteArray content = pseudoRandomBytes(64 * 1024, 11);
        const QString path = bench.writeArchive(content);
        UploadFileTransfer transfer;
        QVERIFY(!upload(bench, path, transfer));
        qInfo("reported: %s / %s", qPrintable(transfer.error()), qPrintable(transfer.detail()));
        QCOMPARE(transfer.error(), QStringLiteral("File could not be uploaded correctly."));
        QVERIFY2(transfer.detail().startsWith(detail), qPrintable(transfer.detail()));
        QVERIFY2(transfer.detail().contains(cause), qPrintable(transfer.detail()));
        QVERIFY(!QFile::exists(bench.storedPath()));
        QVERIFY(bench.sim().isRunning());

        // Each fault fires once: after the module is back (plugged in once the
        // program has seen it go), the upload goes through.
        if (unplugged) {
            QVERIFY(bench.sim().waitForLine("nimbus-evm-sim: unplugged", 1));
            QTRY_VERIFY_WITH_TIMEOUT(bench.controlStates().contains(4), 5000);
            QVERIFY(bench.sim().plugIn());
        }
        QVERIFY(bench.waitForControlStream());
        UploadFileTransfer again;
        QVERIFY2(upload(bench, path, again), qPrintable(again.detail()));
        QVERIFY(bench.stored() == content);
    }
};

QTEST_GUILESS_MAIN(TestUploadAgainstSim)
#include "tst_uploadagainstsim.moc"

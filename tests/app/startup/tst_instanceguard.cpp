// SPDX-License-Identifier: GPL-3.0-or-later
// The single-instance guard: one holder per key, release on destruction, a
// key per user, and a holder killed with SIGKILL (its segment left behind)
// that does not block the next start. Keys carry the test's process id, so
// that other tests on this machine (the segments are machine-wide) never meet
// these.

#include "instanceguard.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSharedMemory>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

QString testKey(const char* name)
{
    return QStringLiteral("tst_instanceguard_%1_%2").arg(QCoreApplication::applicationPid()).arg(QLatin1String(name));
}

// Child mode: claim the key, say so, and wait to be killed.
int holdKey(const QString& key)
{
    InstanceGuard guard(key);
    if (!guard.tryClaimInstance())
        return 3;
    std::printf("claimed\n");
    std::fflush(stdout);
    for (;;)
        ::pause();
}

} // namespace

class TestInstanceGuard : public QObject
{
    Q_OBJECT

private slots:
    void derivedNamesAreSha1OfKeyAndSuffix()
    {
        QCOMPARE(InstanceGuard::deriveIpcKey(QStringLiteral("ab"), QStringLiteral("c")),
                 QStringLiteral("a9993e364706816aba3e25717850c26c9cd0d89d"));
        QCOMPARE(InstanceGuard::deriveIpcKey(InstanceGuard::ProgramKey, QStringLiteral("NimbusA_MemLock_Key")),
                 QStringLiteral("a9816338176fcef7ee82dc2d2e1ac230dc909fb7"));
        QCOMPARE(InstanceGuard::deriveIpcKey(InstanceGuard::ProgramKey, QStringLiteral("NimbusA_SharedMem_Key")),
                 QStringLiteral("d5ef003b3e0059dd0db62d694f38f51cf6d6f792"));
    }

    void keyIsPerUser()
    {
        QCOMPARE(InstanceGuard::ProgramKey, QStringLiteral("NimbusA_Instance_Detection_Key"));
        QCOMPARE(InstanceGuard::userKey(QStringLiteral("K")), QStringLiteral("K_%1").arg(::getuid()));
    }

    void secondHolderIsRefusedUntilTheFirstLetsGo()
    {
        const QString key = testKey("second");
        InstanceGuard first(key);
        QVERIFY(!first.isOtherInstanceRunning());
        QVERIFY(first.tryClaimInstance());
        // Its own claim is no other instance, and claiming again keeps it.
        QVERIFY(!first.isOtherInstanceRunning());
        QVERIFY(first.tryClaimInstance());

        InstanceGuard second(key);
        QVERIFY(second.isOtherInstanceRunning());
        QVERIFY(!second.tryClaimInstance());
        // The refused one's constructor and checks left the first's claim alone.
        QVERIFY(second.isOtherInstanceRunning());

        first.releaseInstance();
        QVERIFY(!second.isOtherInstanceRunning());
        QVERIFY(second.tryClaimInstance());
        QVERIFY(first.isOtherInstanceRunning());
        QVERIFY(!first.tryClaimInstance());
    }

    void destructionReleases()
    {
        const QString key = testKey("destruction");
        {
            InstanceGuard first(key);
            QVERIFY(first.tryClaimInstance());
        }
        InstanceGuard next(key);
        QVERIFY(next.tryClaimInstance());
    }

    void keysAreIndependent()
    {
        InstanceGuard one(testKey("one"));
        InstanceGuard other(testKey("other"));
        QVERIFY(one.tryClaimInstance());
        QVERIFY(other.tryClaimInstance());
        InstanceGuard otherUser(InstanceGuard::userKey(testKey("one")));
        QVERIFY(otherUser.tryClaimInstance());
    }

    void killedHolderDoesNotBlock()
    {
        const QString key = testKey("killed");
        QProcess holder;
        holder.setProgram(QCoreApplication::applicationFilePath());
        holder.setArguments({QStringLiteral("--hold"), key});
        holder.start();
        QVERIFY(holder.waitForStarted(10000));
        QVERIFY(holder.waitForReadyRead(20000));
        QCOMPARE(holder.readAllStandardOutput(), QByteArray("claimed\n"));
        {
            InstanceGuard probe(key);
            QVERIFY(probe.isOtherInstanceRunning());
            QVERIFY(!probe.tryClaimInstance());
        }

        ::kill(pid_t(holder.processId()), SIGKILL);
        QVERIFY(holder.waitForFinished(10000));
        QCOMPARE(holder.exitStatus(), QProcess::CrashExit);

        // The segment outlived its holder: the situation the guard must get over.
        QSharedMemory leftOver(InstanceGuard::deriveIpcKey(key, QStringLiteral("NimbusA_SharedMem_Key")));
        QVERIFY(leftOver.attach());
        leftOver.detach();
        QSharedMemory stillThere(InstanceGuard::deriveIpcKey(key, QStringLiteral("NimbusA_SharedMem_Key")));
        // Letting go above removed it already: nobody was attached.
        QVERIFY(!stillThere.attach());

        // And the same through a killed holder, with nothing in between: the next start claims.
        holder.start();
        QVERIFY(holder.waitForStarted(10000));
        QVERIFY(holder.waitForReadyRead(20000));
        ::kill(pid_t(holder.processId()), SIGKILL);
        QVERIFY(holder.waitForFinished(10000));
        InstanceGuard next(key);
        QVERIFY(!next.isOtherInstanceRunning());
        QVERIFY(next.tryClaimInstance());
    }
};

int main(int argc, char* argv[])
{
    if (argc == 3 && qstrcmp(argv[1], "--hold") == 0) {
        QCoreApplication application(argc, argv);
        return holdKey(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication application(argc, argv);
    TestInstanceGuard test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_instanceguard.moc"

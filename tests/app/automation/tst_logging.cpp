// SPDX-License-Identifier: GPL-3.0-or-later
// The measurement log writer: a file that receives every text whole and at
// once, a file that fails (a full device, a file size limit) without losing
// what was written, and the logger without a file.

#include "logging.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A file size limit for this process; beyond it writes fail (EFBIG) instead
// of the default signal ending the process.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &itsSaved);
        itsHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = itsSaved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &itsSaved);
        std::signal(SIGXFSZ, itsHandler);
    }

private:
    rlimit itsSaved;
    void (*itsHandler)(int);
};

} // namespace

class TestLogging : public QObject
{
    Q_OBJECT

private slots:
    void writesEveryTextAtOnce();
    void reopeningTruncates();
    void fullDeviceIsReportedOnce();
    void sizeLimitKeepsWholeLines();
    void socketOnlyLoggerHasNoFile();
    void closedSocketIsReportedAndDetached();
};

void TestLogging::writesEveryTextAtOnce()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.csv"));
    Logging logger(path, nullptr);
    QVERIFY(logger.open());
    logger.log(QStringLiteral("sep=;\r\n#VER;ToF Serial Number\r\n"));
    // Readable by another reader before the logger is closed.
    QCOMPARE(contents(path), QByteArray("sep=;\r\n#VER;ToF Serial Number\r\n"));
    logger.log(QStringLiteral("#TMP;1;2;-10\r\n"));
    QCOMPARE(contents(path), QByteArray("sep=;\r\n#VER;ToF Serial Number\r\n#TMP;1;2;-10\r\n"));
}

void TestLogging::reopeningTruncates()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.csv"));
    {
        Logging first(path, nullptr);
        QVERIFY(first.open());
        first.log(QStringLiteral("old line\r\n"));
    }
    Logging second(path, nullptr);
    QVERIFY(second.open());
    second.log(QStringLiteral("new\r\n"));
    QCOMPARE(contents(path), QByteArray("new\r\n"));
}

void TestLogging::fullDeviceIsReportedOnce()
{
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full");
    Logging logger(QStringLiteral("/dev/full"), nullptr);
    QSignalSpy failed(&logger, &Logging::fileWriteFailed);
    QVERIFY(logger.open());
    logger.log(QStringLiteral("#OBJ;1;2\r\n"));
    QCOMPARE(failed.count(), 1);
    QVERIFY(!failed.at(0).at(0).toString().isEmpty());
    logger.log(QStringLiteral("#OBJ;1;2\r\n"));
    QCOMPARE(failed.count(), 1);
    QVERIFY(!logger.isFileOpen());
}

void TestLogging::sizeLimitKeepsWholeLines()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("limited.csv"));
    const QString line = QStringLiteral("#RES;") + QString(93, QLatin1Char('a')) + QStringLiteral("\r\n"); // 100 bytes
    Logging logger(path, nullptr);
    QSignalSpy failed(&logger, &Logging::fileWriteFailed);
    QVERIFY(logger.open());
    {
        const FileSizeLimit limit(1050);
        for (int i = 0; i < 20; ++i)
            logger.log(line);
    }
    QCOMPARE(failed.count(), 1);
    // Ten lines fit below the limit; the eleventh, written in part, is cut off again.
    QCOMPARE(contents(path), line.toLatin1().repeated(10));
}

void TestLogging::socketOnlyLoggerHasNoFile()
{
    Logging logger(nullptr);
    QCOMPARE(logger.fileName(), QStringLiteral("stdout"));
    QVERIFY(!logger.isFileOpen());
    QBuffer sink;
    QVERIFY(sink.open(QIODevice::WriteOnly));
    logger.setSocket(&sink);
    logger.log(QStringLiteral("#ITT;1\r\n"));
    QCOMPARE(sink.data(), QByteArray("#ITT;1\r\n"));
    QVERIFY(!QFileInfo::exists(QStringLiteral("stdout")));
}

void TestLogging::closedSocketIsReportedAndDetached()
{
    Logging logger(nullptr);
    QSignalSpy failed(&logger, &Logging::socketWriteFailed);
    QBuffer sink;
    QVERIFY(sink.open(QIODevice::WriteOnly));
    logger.setSocket(&sink);
    sink.close();
    logger.log(QStringLiteral("#ITT;1\r\n"));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(logger.socket(), nullptr);
    logger.log(QStringLiteral("#ITT;2\r\n"));
    QCOMPARE(failed.count(), 1);
}

QTEST_GUILESS_MAIN(TestLogging)
#include "tst_logging.moc"

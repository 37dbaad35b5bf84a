// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef DEATHTEST_H
#define DEATHTEST_H

// Fatal assertions end the process, so they are tested in a child: the test
// executable runs itself again with "--death-case NAME", which runs only the
// named case. Usage:
//
//   KEL_DEATH_CASE(nullTarget) { KelErrorGuard guard(nullptr); }
//   ...
//   const DeathTest::Result r = DeathTest::run("nullTarget");
//   QVERIFY(r.crashed);
//   QVERIFY(r.standardError.contains("Message: errorCache is Null!"));
//
//   KEL_DEATH_TEST_MAIN(TestClass)   // instead of QTEST_MAIN / QTEST_GUILESS_MAIN

#include <QByteArray>
#include <QCoreApplication>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <functional>

namespace DeathTest {

inline QMap<QByteArray, std::function<void()>>& registry()
{
    static QMap<QByteArray, std::function<void()>> cases;
    return cases;
}

struct Registrar
{
    Registrar(const char* name, std::function<void()> body) { registry().insert(name, std::move(body)); }
};

struct Result
{
    bool crashed = false; // ended abnormally (signal), not by returning
    int exitCode = 0;
    QByteArray standardOutput;
    QByteArray standardError;
};

inline Result run(const char* name)
{
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QStringLiteral("--death-case"), QString::fromLatin1(name)});
    child.start();
    Result result;
    if (!child.waitForFinished(30000)) {
        child.kill();
        child.waitForFinished();
    }
    result.crashed = child.exitStatus() == QProcess::CrashExit;
    result.exitCode = child.exitCode();
    result.standardOutput = child.readAllStandardOutput();
    result.standardError = child.readAllStandardError();
    return result;
}

// Runs the named case when asked to; returns -1 otherwise.
inline int runRequestedCase(int argc, char** argv)
{
    if (argc < 3 || std::strcmp(argv[1], "--death-case") != 0)
        return -1;
    const auto it = registry().constFind(QByteArray(argv[2]));
    if (it == registry().constEnd()) {
        std::fprintf(stderr, "unknown death case %s\n", argv[2]);
        return 2;
    }
    (*it)();
    return 0; // the case did not die
}

} // namespace DeathTest

#define KEL_DEATH_CASE(name)                                                                                           \
    static void deathCase_##name();                                                                                    \
    static const DeathTest::Registrar deathCaseRegistrar_##name(#name, &deathCase_##name);                             \
    static void deathCase_##name()

#define KEL_DEATH_TEST_MAIN(TestObject)                                                                                \
    int main(int argc, char* argv[])                                                                                   \
    {                                                                                                                  \
        QCoreApplication app(argc, argv);                                                                              \
        const int deathResult = DeathTest::runRequestedCase(argc, argv);                                               \
        if (deathResult >= 0)                                                                                          \
            return deathResult;                                                                                        \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }

#endif // DEATHTEST_H

// SPDX-License-Identifier: GPL-3.0-or-later
#include "windowbench.h"

#include "controls/kelstatusfield.h"
#include "evmsimprocess.h"
#include "mainwindow.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>

#include <sys/resource.h>

double processCpuSeconds()
{
    rusage usage{};
    // User and system time are added field by field, and the summed microseconds are divided
    // afterwards.
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void runEventLoop(int milliseconds)
{
    QEventLoop loop;
    // The timer lives in the loop, so exec() returns after `milliseconds` having served events
    // throughout.
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitFor(const std::function<bool()>& condition, qint64 timeoutMs, int pollMs)
{
    QElapsedTimer clock;
    clock.start();
    // A condition already true returns at once without serving events. The timeout is checked only
    // between turns, so a wait can run past timeoutMs by one pollMs turn plus the condition's own
    // time.
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        runEventLoop(pollMs);
    }
    return true;
}

bool startNimbusC(EvmSimProcess& simulator, int packetIntervalUs, const char* bench)
{
    // The arguments select the NimbusC device type and the link model's packet interval.
    if (simulator.start({QStringLiteral("--device-type"), QStringLiteral("c"), QStringLiteral("--packet-interval-us"),
                         QString::number(packetIntervalUs)}))
        return true;
    std::fprintf(stderr, "%s: the simulator did not get ready\n", bench);
    return false;
}

bool waitForNimbusC(MainWindow& window, int timeoutMs)
{
    auto* deviceType = window.findChild<KelStatusField*>(QStringLiteral("sfDeviceType"));
    return waitFor([&] { return deviceType->text() == QLatin1String("NimbusC"); }, timeoutMs);
}

bool stopAndCompareResults(EvmSimProcess& simulator, long long decoded)
{
    // QMap::value yields 0 for a key the simulator never answered, so zero decoded frames then
    // compare equal.
    const QMap<int, qulonglong> answered = simulator.stop();
    std::printf("simulator %s\n", simulator.answeredLine().constData());
    const qulonglong results = answered.value(0x0F);
    std::printf("results frames decoded %lld, answered by the simulator %llu: %s\n", decoded, results,
                qulonglong(decoded) == results ? "equal" : "DIFFERENT");
    // Both counts are printed before this, even when they differ.
    return qulonglong(decoded) == results && simulator.endedCleanly();
}

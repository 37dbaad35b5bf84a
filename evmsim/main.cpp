// SPDX-License-Identifier: GPL-3.0-or-later
// nimbus-evm-sim: the simulated evaluation module as a process of its own.

#include "evmsimulator.h"
#include "simoptions.h"

#include <QCoreApplication>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <sys/signalfd.h>
#include <unistd.h>

int main(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    EvmSim::SimOptions options;
    QString error;
    if (!options.parse(arguments, &error)) {
        std::fprintf(stderr, "nimbus-evm-sim: %s\nTry 'nimbus-evm-sim --help'.\n", qPrintable(error));
        return 2;
    }
    if (options.helpRequested) {
        std::fputs(qPrintable(EvmSim::SimOptions::helpText()), stdout);
        return 0;
    }

    // Signals are taken through a descriptor; blocked before any thread
    // starts, so that no interface thread is interrupted by them. SIGINT and
    // SIGTERM stop, SIGUSR1 unplugs and SIGUSR2 plugs in again.
    sigset_t handled;
    sigemptyset(&handled);
    sigaddset(&handled, SIGINT);
    sigaddset(&handled, SIGTERM);
    sigaddset(&handled, SIGUSR1);
    sigaddset(&handled, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &handled, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    const int signalFd = signalfd(-1, &handled, SFD_CLOEXEC);
    if (signalFd < 0) {
        std::perror("nimbus-evm-sim: signalfd");
        return 1;
    }

    QCoreApplication application(argc, argv);
    int status = 0;
    {
        EvmSim::EvmSimulator simulator(options);
        if (!simulator.start(&error)) {
            std::fprintf(stderr, "nimbus-evm-sim: %s\n", qPrintable(error));
            status = 1;
        } else {
            std::printf("nimbus-evm-sim: pid %lld, serial %s, device type %c, packet interval %d us: ready\n",
                        static_cast<long long>(::getpid()), qPrintable(simulator.serial()), options.deviceType,
                        options.packetIntervalUs);
            std::fflush(stdout);
            simulator.setPlugHandler([](bool pluggedIn) {
                std::printf("nimbus-evm-sim: %s\n", pluggedIn ? "plugged in" : "unplugged");
                std::fflush(stdout);
            });
            simulator.exec(signalFd);
            simulator.stop();
            std::printf("%s\n", qPrintable(simulator.answers().summary()));
            std::fflush(stdout);
        }
    }
    ::close(signalFd);
    return status;
}

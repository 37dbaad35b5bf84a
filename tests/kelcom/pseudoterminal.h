// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef PSEUDOTERMINAL_H
#define PSEUDOTERMINAL_H

// A pseudo-terminal standing in for a device's serial port: the test holds
// the master side, the driver opens the port (the slave device). The test
// also keeps the slave open itself, so the master sees no hang-up while the
// driver has the port closed. Closing the master is an unplug.

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

class PseudoTerminal
{
public:
    PseudoTerminal()
    {
        itsMaster = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (itsMaster < 0 || ::grantpt(itsMaster) != 0 || ::unlockpt(itsMaster) != 0)
            return;
        const char* name = ::ptsname(itsMaster);
        if (!name)
            return;
        itsPath = QString::fromLocal8Bit(name);
        itsSlave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios raw{};
        if (::tcgetattr(itsMaster, &raw) == 0) {
            ::cfmakeraw(&raw);
            ::tcsetattr(itsMaster, TCSANOW, &raw);
        }
        ::fcntl(itsMaster, F_SETFL, ::fcntl(itsMaster, F_GETFL) | O_NONBLOCK);
    }
    ~PseudoTerminal() { unplug(); }

    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool isValid() const { return itsMaster >= 0 && itsSlave >= 0 && !itsPath.isEmpty(); }
    QString path() const { return itsPath; }

    bool write(const QByteArray& bytes)
    {
        return ::write(itsMaster, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }

    // What the port's user sent, until `count` bytes came or the time is up.
    QByteArray read(int count, int timeoutMs = 2000)
    {
        QByteArray bytes;
        QElapsedTimer clock;
        clock.start();
        while (bytes.size() < count && clock.elapsed() < timeoutMs) {
            pollfd p{itsMaster, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            char chunk[4096];
            const ssize_t n = ::read(itsMaster, chunk, sizeof(chunk));
            if (n > 0)
                bytes.append(chunk, int(n));
        }
        return bytes;
    }

    // As if the device went away: the port's user gets a hang-up.
    void unplug()
    {
        if (itsSlave >= 0)
            ::close(itsSlave);
        if (itsMaster >= 0)
            ::close(itsMaster);
        itsSlave = itsMaster = -1;
    }

private:
    int itsMaster = -1;
    int itsSlave = -1;
    QString itsPath;
};

#endif // PSEUDOTERMINAL_H

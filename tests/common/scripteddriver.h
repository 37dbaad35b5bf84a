// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef SCRIPTEDDRIVER_H
#define SCRIPTEDDRIVER_H

// A driver double: records every txBuffer call and answers rxBuffer from a
// script of bytes. Failures can be switched on per operation.

#include "Communication/comdriver.h"
#include "Communication/icommunicationnode.h"
#include "kelerrorsupport.h"

#include <QByteArray>
#include <QList>

#include <cstring>

class ScriptedDriver : public KelCore::Communication::ComDriver,
                       public virtual KelCore::Communication::ICommunicationNode
{
public:
    // Five-byte answer header (protocol, unused, status, BE16 length) and payload.
    // A negative `announced` announces the payload's own length.
    static QByteArray response(quint8 protocolByte, quint8 status, const QByteArray& payload, int announced = -1)
    {
        // An announced length is written as given, so a header can claim more or fewer bytes than
        // follow; for example, response(1, 0, "ab") gives 01 00 00 00 02 'a' 'b', and announced =
        // 300 gives the length bytes 01 2C.
        const int length = announced < 0 ? payload.size() : announced;
        QByteArray bytes;
        bytes.append(char(protocolByte)).append(char(0)).append(char(status));
        bytes.append(char((length >> 8) & 0xFF)).append(char(length & 0xFF));
        return bytes + payload;
    }

    bool open() override
    {
        KelErrorGuard guard(errorCache());
        ++openCalls;
        // A failed open leaves the open flag as it was.
        if (!openSucceeds)
            guard.setError(KEL_PREDEFINED_ERROR(errorCache(), ChannelNotOpen, QStringLiteral("scripted open failure")));
        else
            setOpenFlag(true);
        return guard.ok();
    }

    bool close() override
    {
        ++closeCalls;
        // The flag is cleared even when close is scripted to fail.
        setOpenFlag(false);
        return closeSucceeds;
    }

    bool isOpen() override { return ComDriver::isOpen(); }
    // The node is ignored; this driver forwards nothing.
    bool setNextNode(KelCore::Communication::ICommunicationNode*) override { return true; }

    bool flush() override
    {
        KelErrorGuard guard(errorCache());
        ++flushCalls;
        if (failFlush)
            guard.setError(
                KEL_PREDEFINED_ERROR(errorCache(), TransmitFailed, QStringLiteral("scripted flush failure")));
        return guard.ok();
    }

    bool txBuffer(unsigned char* buffer, int length) override
    {
        KelErrorGuard guard(errorCache());
        ++txCalls;
        // txCalls counts calls made while closed too, so failTxOnCall numbers every call. A failed
        // send adds nothing to `frames`.
        if (!isOpen())
            guard.setError(KEL_PREDEFINED_ERROR(errorCache(), ChannelNotOpen));
        else if (txCalls == failTxOnCall)
            guard.setError(KEL_PREDEFINED_ERROR(errorCache(), TransmitFailed, QStringLiteral("scripted send failure")));
        else
            frames.append(QByteArray(reinterpret_cast<const char*>(buffer), length));
        return guard.ok();
    }

    bool rxBuffer(unsigned char* buffer, int length) override
    {
        KelErrorGuard guard(errorCache());
        // The requested length is recorded before any check, so failed reads show up as well.
        rxRequests.append(length);
        if (!isOpen())
            guard.setError(KEL_PREDEFINED_ERROR(errorCache(), ChannelNotOpen));
        else if (script.size() - scriptPosition < length)
            guard.setError(KEL_PREDEFINED_ERROR(errorCache(), ReceiveFailed, QStringLiteral("script exhausted")));
        else if (length > 0) {
            std::memcpy(buffer, script.constData() + scriptPosition, size_t(length));
            scriptPosition += length;
        }
        return guard.ok();
    }

    int updateDeviceState() override
    {
        // The device state follows the open flag alone: usable when open, missing when closed.
        setDeviceState(isOpen() ? DeviceUsable : DeviceMissing);
        return deviceState();
    }

    // New bytes go behind the unread ones; bytes already read stay in the script and are not read
    // again.
    void queue(const QByteArray& bytes) { script.append(bytes); }
    int unreadBytes() const { return script.size() - scriptPosition; }

    // Behaviour switches.
    bool openSucceeds = true;
    bool closeSucceeds = true;
    bool failFlush = false;
    int failTxOnCall = 0; // 1-based index of the txBuffer call that fails; 0: none

    // What happened.
    QList<QByteArray> frames;
    QList<int> rxRequests;
    int txCalls = 0;
    int flushCalls = 0;
    int openCalls = 0;
    int closeCalls = 0;

private:
    QByteArray script;
    // Index of the next script byte that rxBuffer hands out.
    int scriptPosition = 0;
};

#endif // SCRIPTEDDRIVER_H

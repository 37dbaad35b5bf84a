// SPDX-License-Identifier: GPL-3.0-or-later
// A trace file from anywhere: the player opens it, seeks its first telegram
// and replays it to the end on a command stream whose driver answers every
// request at once; the file is read whole and loaded as a program, which is
// executed and saved again. The registry knows every command of the EVM stack.

#include "Commands/evmcommandsets.h"
#include "Communication/comdriver.h"
#include "Communication/commandinfo.h"
#include "Communication/commandmanager.h"
#include "Communication/comstream.h"
#include "Communication/icommunicationnode.h"
#include "Tracing/traceplayer.h"
#include "Tracing/traceprogrammer.h"
#include "Tracing/tracer.h"
#include "Tracing/traceviewer.h"
#include "fuzzinput.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>

namespace {

using namespace KelCore::Communication;
using namespace KelCore::Tracing;

// Each call's result is added into this volatile so that every result is used.
volatile uint32_t theSink;

// Answers every request-and-response frame with status 0 and as many zero
// bytes as it expects.
class AnsweringDriver : public ComDriver, public virtual ICommunicationNode
{
public:
    bool open() override
    {
        setOpenFlag(true);
        return true;
    }
    bool close() override
    {
        setOpenFlag(false);
        return true;
    }
    bool isOpen() override { return ComDriver::isOpen(); }
    bool setNextNode(ICommunicationNode*) override { return true; }
    bool flush() override { return true; }
    // Prepares the reply to a frame that rxBuffer later hands out. Bytes 0, 3 and 4 of the frame
    // are copied into the reply, and every other reply byte is zero.
    bool txBuffer(unsigned char* buffer, int length) override
    {
        // A frame shorter than a header, or one whose first byte has bit 7 set, leaves the
        // prepared reply as it was.
        if (length < ComStream::HeaderSize || (buffer[0] & 0x80))
            return true;
        // The expected payload length is big-endian in bytes 3 and 4. For example, 0x01 0x02 gives
        // 258, so the reply is HeaderSize + 258 bytes long.
        const int expected = (buffer[3] << 8) | buffer[4];
        std::memset(itsAnswer, 0, sizeof itsAnswer);
        itsAnswer[0] = buffer[0];
        itsAnswer[3] = buffer[3];
        itsAnswer[4] = buffer[4];
        itsLength = ComStream::HeaderSize + expected;
        // Starting at 0 means the next rxBuffer reads from the start of this reply.
        itsPosition = 0;
        return true;
    }
    bool rxBuffer(unsigned char* buffer, int length) override
    {
        // A request fails if it asks for more than remains or has a negative length. For example,
        // with a length of 10 and a position of 6, asking for 5 bytes fails.
        if (length < 0 || itsLength - itsPosition < length)
            return false;
        std::memcpy(buffer, itsAnswer + itsPosition, size_t(length));
        itsPosition += length;
        return true;
    }
    // The device always reports itself usable.
    int updateDeviceState() override
    {
        setDeviceState(DeviceUsable);
        return deviceState();
    }

private:
    unsigned char itsAnswer[ComStream::HeaderSize + ComStream::PayloadCapacity] = {};
    int itsLength = 0;
    int itsPosition = 0;
};

// Because it is static, the registration, the opened stream and the tracer links are made once and
// kept across inputs.
struct Session
{
    Session()
    {
        KelRasPi::Commands::registerEvmCommandSets();
        stream.open();
        // The links go both ways: the stream gets the tracer, and the tracer executes through the
        // stream.
        stream.setTracer(&tracer);
        tracer.setComExecutor(&stream);
    }
    QTemporaryDir dir;
    AnsweringDriver driver;
    // Members are built in declaration order, so the driver exists before the stream that uses it
    // and is destroyed after it.
    ComStream stream{&driver, ComStream::theImmediateFlushPolicy};
    Tracer tracer;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Session session;
    const QString file = session.dir.filePath(QStringLiteral("input.xml"));
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        out.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    // Clearing the viewer keeps what earlier inputs traced from piling up.
    session.tracer.viewer()->clear();

    TracePlayer* player = session.tracer.player();
    if (player->open(file)) {
        // The file is replayed only if a first telegram was found.
        if (player->seekFirstTelegram() != TracePlayer::TelegramSeekStatusUnknown)
            theSink = theSink + uint32_t(player->playToEnd());
        theSink = theSink + uint32_t(player->reset()) + uint32_t(player->isEndOfFile());
        player->close();
    }

    QList<QString> telegrams;
    theSink = theSink + uint32_t(TracePlayer::readTelegrams(file, &telegrams)) + uint32_t(telegrams.size());

    TraceProgrammer* programmer = session.tracer.programmer();
    if (programmer->loadProgram(file)) {
        theSink = theSink + uint32_t(programmer->execute(0, -1));
        theSink = theSink + uint32_t(programmer->saveProgram(session.dir.filePath(QStringLiteral("saved.xml"))));
        // Deleting the commands means the programmer holds none into the next input.
        programmer->deleteCommands(0, -1);
    }
    return 0;
}

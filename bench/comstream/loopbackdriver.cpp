// SPDX-License-Identifier: GPL-3.0-or-later
#include "loopbackdriver.h"

#include <cstring>

namespace {
const int HeaderSize = 5;
// Largest frame txBuffer accepts: the 5-byte header plus 1088 payload bytes. Both buffers are this
// size.
const int MaxFrame = 5 + 1088;
} // namespace

LoopbackDriver::LoopbackDriver()
    : itsTransmit(MaxFrame),
      itsAnswer(MaxFrame),
      itsAnswerLength(0),
      itsReadPosition(0)
{
    // Fills the payload part of the answer once with a fixed pattern, each byte being i*7
    // truncated to a byte (index 40 gives 280, stored as 24). txBuffer rewrites only the 5 header
    // bytes per request, so every answer reuses these bytes.
    for (int i = HeaderSize; i < MaxFrame; ++i)
        itsAnswer[size_t(i)] = static_cast<unsigned char>(i * 7);
}

bool LoopbackDriver::open()
{
    setOpenFlag(true);
    return true;
}

bool LoopbackDriver::close()
{
    setOpenFlag(false);
    return true;
}

bool LoopbackDriver::isOpen()
{
    return ComDriver::isOpen();
}

bool LoopbackDriver::setNextNode(KelCore::Communication::ICommunicationNode*)
{
    return true;
}

bool LoopbackDriver::flush()
{
    return isOpen();
}

bool LoopbackDriver::txBuffer(unsigned char* buffer, int length)
{
    if (!isOpen() || length < HeaderSize || length > MaxFrame)
        return false;
    std::memcpy(itsTransmit.data(), buffer, size_t(length));
    // A frame with the top bit of its first byte set gets no answer, and the previous answer and
    // read position are left as they were.
    if (buffer[0] & 0x80)
        return true; // fire-and-forget: no answer
    // The payload length asked for is read big-endian from header bytes 3 and 4. For example 0x02
    // 0xF1 gives 753, so the answer is 758 bytes long.
    const int expected = (buffer[3] << 8) | buffer[4];
    itsAnswer[0] = buffer[0];
    itsAnswer[1] = 0;
    itsAnswer[2] = 0;
    itsAnswer[3] = buffer[3];
    itsAnswer[4] = buffer[4];
    itsAnswerLength = HeaderSize + expected;
    // Each new request restarts reading at the answer's first header byte.
    itsReadPosition = 0;
    return true;
}

bool LoopbackDriver::rxBuffer(unsigned char* buffer, int length)
{
    // Fails instead of reading short when fewer than length bytes remain. Successive calls consume
    // the answer in order, e.g. 5 then 753 bytes of a 758-byte answer.
    if (!isOpen() || length < 0 || itsAnswerLength - itsReadPosition < length)
        return false;
    std::memcpy(buffer, itsAnswer.data() + itsReadPosition, size_t(length));
    itsReadPosition += length;
    return true;
}

int LoopbackDriver::updateDeviceState()
{
    setDeviceState(isOpen() ? DeviceUsable : DeviceMissing);
    return deviceState();
}

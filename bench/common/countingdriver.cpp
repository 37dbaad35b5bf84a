// SPDX-License-Identifier: GPL-3.0-or-later
#include "countingdriver.h"

CountingDriver::CountingDriver(KelCore::Communication::IComDriver* inner)
    : itsInner(inner)
{
}

// These members forward to the inner driver unchanged. Only the transfers are counted.
KelErrorCache* CountingDriver::errorCache()
{
    return itsInner->errorCache();
}

KelError CountingDriver::error()
{
    return itsInner->error();
}

bool CountingDriver::open()
{
    return itsInner->open();
}

bool CountingDriver::close()
{
    return itsInner->close();
}

bool CountingDriver::isOpen()
{
    return itsInner->isOpen();
}

bool CountingDriver::flush()
{
    // Message bytes accumulate across txBuffer calls and become packets only at flush. A message
    // written as 20 + 20 bytes counts as ceil(40/61) = 1 packet, not 2.
    itsPackets += packetsFor(itsPendingTx);
    itsPendingTx = 0;
    return itsInner->flush();
}

bool CountingDriver::txBuffer(unsigned char* buffer, int length)
{
    itsPendingTx += length;
    return itsInner->txBuffer(buffer, length);
}

bool CountingDriver::rxBuffer(unsigned char* buffer, int length)
{
    // The payload check comes first, so a payload of exactly 5 bytes is not taken for a header.
    // With bytes 3 and 4 at 0x01 and 0x2C, the payload is 300, and 305 bytes give 5 packets.
    const bool ok = itsInner->rxBuffer(buffer, length);
    // The stream reads every answer as its five-byte header, then the payload the header announces.
    if (itsAnnouncedPayload >= 0 && length == itsAnnouncedPayload) {
        itsAnnouncedPayload = -1;
    } else if (ok && length == FrameHeader) {
        itsAnnouncedPayload = (int(buffer[3]) << 8) | buffer[4];
        itsPackets += packetsFor(FrameHeader + itsAnnouncedPayload);
    }
    return ok;
}

int CountingDriver::updateDeviceState()
{
    // The state depends only on whether the inner driver is open.
    return itsInner->isOpen() ? DeviceUsable : DeviceMissing;
}

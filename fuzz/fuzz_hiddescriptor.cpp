// HID report descriptors as the kernel hands them over from a device.

#include "HidDevice/linux/hidreportdescriptor.h"

#include <QByteArray>

#include <cstdint>

namespace {
volatile int theSink;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray descriptor(reinterpret_cast<const char*>(data), int(size));
    KelHid::HidReportDescriptor parsed;
    parsed.parse(descriptor);
    theSink = parsed.inputReportLength() + parsed.outputReportLength() + parsed.usesReportIds() + parsed.usagePage() +
              parsed.usage();
    // A parser reused for a second descriptor must not carry state over.
    parsed.parse(descriptor.left(int(size / 2)));
    return 0;
}

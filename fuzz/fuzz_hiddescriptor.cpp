// SPDX-License-Identifier: GPL-3.0-or-later
// HID report descriptors as the kernel hands them over from a device.

#include "HidDevice/linux/hidreportdescriptor.h"
#include "fuzzcheck.h"

#include <QByteArray>

#include <cstdint>

namespace {

volatile int theSink;

struct Summary
{
    int inputReportLength;
    int outputReportLength;
    bool usesReportIds;
    int usagePage;
    int usage;

    explicit Summary(const KelHid::HidReportDescriptor& d)
        : inputReportLength(int(d.inputReportLength())),
          outputReportLength(int(d.outputReportLength())),
          usesReportIds(d.usesReportIds()),
          usagePage(int(d.usagePage())),
          usage(int(d.usage()))
    {
    }
    bool operator==(const Summary& o) const
    {
        return inputReportLength == o.inputReportLength && outputReportLength == o.outputReportLength
               && usesReportIds == o.usesReportIds && usagePage == o.usagePage && usage == o.usage;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray descriptor(reinterpret_cast<const char*>(data), int(size));
    KelHid::HidReportDescriptor parsed;
    const bool accepted = parsed.parse(descriptor);
    const Summary first(parsed);
    theSink = first.inputReportLength + first.outputReportLength + first.usesReportIds + first.usagePage + first.usage;

    // A parser reused for a second descriptor carries no state over: it
    // reads it exactly as a fresh one does.
    const QByteArray second = descriptor.left(int(size / 2));
    const bool reusedAccepted = parsed.parse(second);
    KelHid::HidReportDescriptor fresh;
    const bool freshAccepted = fresh.parse(second);
    KEL_FUZZ_CHECK(reusedAccepted == freshAccepted && Summary(parsed) == Summary(fresh),
                   "a reused parser differs from a fresh one");

    // And parsing is repeatable.
    KelHid::HidReportDescriptor again;
    KEL_FUZZ_CHECK(again.parse(descriptor) == accepted && Summary(again) == first,
                   "the same descriptor parsed twice gives two results");
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef HIDREPORTDESCRIPTOR_H
#define HIDREPORTDESCRIPTOR_H

#include <QByteArray>

namespace KelHid {

// What the HID layer needs from a report descriptor: the top-level usage and
// the longest input and output report. Lengths count the report id byte even
// for interfaces without report ids, so that every interface is handled alike.
class HidReportDescriptor
{
public:
    HidReportDescriptor();

    // False for a malformed descriptor; the results are then all empty.
    bool parse(const QByteArray& descriptor);

    int inputReportLength() const { return itsInputReportLength; }
    int outputReportLength() const { return itsOutputReportLength; }
    bool usesReportIds() const { return itsUsesReportIds; }
    // Of the first top-level collection; -1 when there is none.
    int usagePage() const { return itsUsagePage; }
    int usage() const { return itsUsage; }

private:
    void reset();

    int itsInputReportLength;
    int itsOutputReportLength;
    bool itsUsesReportIds;
    int itsUsagePage;
    int itsUsage;
};

} // namespace KelHid

#endif // HIDREPORTDESCRIPTOR_H

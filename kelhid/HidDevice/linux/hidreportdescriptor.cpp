// SPDX-License-Identifier: GPL-3.0-or-later
#include "hidreportdescriptor.h"

#include <QMap>
#include <QVector>

namespace KelHid {

namespace {

// The global items the parser tracks. Push saves a copy on a stack and Pop restores it. Report id
// 0 stands for reports declared before any Report ID item.
struct GlobalState
{
    quint32 usagePage = 0;
    quint32 reportSize = 0;
    quint32 reportCount = 0;
    quint32 reportId = 0;
};

// Item tags with their type bits, as they appear in the prefix byte.
constexpr quint8 MainInput = 0x80;
constexpr quint8 MainOutput = 0x90;
constexpr quint8 MainCollection = 0xA0;
constexpr quint8 MainEndCollection = 0xC0;
constexpr quint8 GlobalUsagePage = 0x04;
constexpr quint8 GlobalReportSize = 0x74;
constexpr quint8 GlobalReportId = 0x84;
constexpr quint8 GlobalReportCount = 0x94;
constexpr quint8 GlobalPush = 0xA4;
constexpr quint8 GlobalPop = 0xB4;
constexpr quint8 LocalUsage = 0x08;
constexpr quint8 LongItemPrefix = 0xFE;

// A Push deeper than this makes the descriptor malformed, which bounds the stack.
constexpr int MaxPushDepth = 16;
// Larger reports do not exist on any platform we serve.
constexpr quint64 MaxReportBits = 4096 * 8;

// Returns the longest report over all report ids, rounded up to whole bytes, plus one byte for the
// id. For example, 61 bits under id 1 and 512 under id 2 give (512 + 7) / 8 + 1 = 65. No reports
// at all give 0, not 1.
int bytesWithId(const QMap<quint32, quint64>& bits)
{
    quint64 longest = 0;
    for (quint64 b : bits)
        longest = qMax(longest, b);
    if (longest == 0)
        return 0;
    return int((longest + 7) / 8) + 1;
}

} // namespace

HidReportDescriptor::HidReportDescriptor()
{
    reset();
}

void HidReportDescriptor::reset()
{
    itsInputReportLength = 0;
    itsOutputReportLength = 0;
    itsUsesReportIds = false;
    // -1 marks usage page and usage as not found.
    itsUsagePage = -1;
    itsUsage = -1;
}

// Walks the items once, summing report bits per report id separately for input and output, and
// notes the usage of the first top-level collection. Members are written only after the whole walk
// succeeds, so every early return leaves the values from reset().
bool HidReportDescriptor::parse(const QByteArray& descriptor)
{
    reset();
    const auto* data = reinterpret_cast<const quint8*>(descriptor.constData());
    const int size = descriptor.size();
    GlobalState global;
    QVector<GlobalState> stack;
    QMap<quint32, quint64> inputBits;
    QMap<quint32, quint64> outputBits;
    quint32 firstUsage = 0;
    bool haveUsage = false;
    int depth = 0;
    bool usesIds = false;
    int topUsagePage = -1;
    int topUsage = -1;

    int pos = 0;
    while (pos < size) {
        const quint8 prefix = data[pos];
        // A long item is its prefix, a data size byte and a tag byte followed by the data, so it
        // spans 3 + length bytes.
        if (prefix == LongItemPrefix) {
            // Long items carry vendor data only; skip them whole.
            if (pos + 2 >= size)
                return false;
            const int length = data[pos + 1];
            pos += 3 + length;
            if (pos > size)
                return false;
            continue;
        }
        // The two low prefix bits give the data size, with 3 meaning 4 bytes. The data bytes are
        // little-endian and are assembled below.
        const int length = (prefix & 3) == 3 ? 4 : (prefix & 3);
        if (pos + 1 + length > size)
            return false;
        quint32 value = 0;
        for (int i = 0; i < length; ++i)
            value |= quint32(data[pos + 1 + i]) << (8 * i);
        // Clearing the size bits leaves tag and type, the form the constants use.
        const quint8 tag = prefix & 0xFC;
        pos += 1 + length;

        switch (tag) {
        case GlobalUsagePage:
            global.usagePage = value;
            break;
        case GlobalReportSize:
            global.reportSize = value;
            break;
        case GlobalReportCount:
            global.reportCount = value;
            break;
        case GlobalReportId:
            // Id 0 already marks reports without an id in the bit maps, so it is refused here, as
            // are ids that do not fit one byte.
            if (value == 0 || value > 255)
                return false;
            global.reportId = value;
            usesIds = true;
            break;
        case GlobalPush:
            if (stack.size() >= MaxPushDepth)
                return false;
            stack.append(global);
            break;
        case GlobalPop:
            if (stack.isEmpty())
                return false;
            global = stack.takeLast();
            break;
        case LocalUsage:
            // Only the first Usage since the last main item counts. A 1- or 2-byte usage takes its
            // page from the current Usage Page: page 1 with usage 6 gives 0x00010006.
            if (!haveUsage) {
                // A four-byte usage names its own page in the upper half.
                firstUsage = length == 4 ? value : ((global.usagePage & 0xFFFF) << 16) | (value & 0xFFFF);
                haveUsage = true;
            }
            break;
        case MainInput:
        case MainOutput: {
            QMap<quint32, quint64>& bits = tag == MainInput ? inputBits : outputBits;
            // Each report id keeps its own total. Items before any Report ID add up under id 0.
            quint64& total = bits[global.reportId];
            total += quint64(global.reportSize) * quint64(global.reportCount);
            if (total > MaxReportBits)
                return false;
            haveUsage = false;
            break;
        }
        case MainCollection:
            // Only a collection at depth 0 that has a usage, and that comes before any other such
            // collection, sets the top-level usage. Later top-level collections never overwrite
            // it.
            if (depth == 0 && topUsage < 0 && haveUsage) {
                topUsagePage = int(firstUsage >> 16);
                topUsage = int(firstUsage & 0xFFFF);
            }
            ++depth;
            haveUsage = false;
            break;
        case MainEndCollection:
            if (depth == 0)
                return false;
            --depth;
            haveUsage = false;
            break;
        default:
            // Feature reports and the remaining local and global items do not matter here.
            if ((prefix & 0x0C) == 0)
                haveUsage = false; // any other main item ends the local state
            break;
        }
    }
    // Unbalanced collections make the descriptor malformed.
    if (depth != 0)
        return false;

    itsInputReportLength = bytesWithId(inputBits);
    itsOutputReportLength = bytesWithId(outputBits);
    itsUsesReportIds = usesIds;
    itsUsagePage = topUsagePage;
    itsUsage = topUsage;
    return true;
}

} // namespace KelHid

// SPDX-License-Identifier: GPL-3.0-or-later
#include "tracepattern.h"

#include <QXmlStreamReader>

namespace KelCore {
namespace Tracing {

// Stops at the first start element in the text and returns from it: a later "Telegram" element, or
// a "Trace" on a child, is never looked at.
bool TracePattern::read(const QString& telegram, unsigned int* pattern)
{
    QXmlStreamReader reader(telegram);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.name() != QLatin1String("Telegram"))
            return false;
        bool ok = false;
        // The attribute is read in base 16, so Trace="0000000A" gives 10. A missing or empty
        // attribute gives an empty value, toUInt fails and ok stays false.
        const unsigned int value = reader.attributes().value(QLatin1String("Trace")).toUInt(&ok, 16);
        if (ok && pattern)
            *pattern = value;
        return ok;
    }
    return false;
}

bool TracePattern::matches(const QString& telegram, unsigned int mask, unsigned int negativeMask)
{
    unsigned int pattern = 0;
    // For example, pattern 0x6, mask 0x2 and negative mask 0x4 gives false: the pattern shares bit
    // 0x2 with the mask but also bit 0x4 with the negative mask.
    return read(telegram, &pattern) && (pattern & mask) != 0 && (pattern & negativeMask) == 0;
}

} // namespace Tracing
} // namespace KelCore

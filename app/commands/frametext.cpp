// SPDX-License-Identifier: GPL-3.0-or-later
#include "frametext.h"

#include "getresultscommand.h"

namespace {

using ZoneValue = int (*)(const GetResultsCommand&, uint8_t);

struct Block
{
    const char* title;
    ZoneValue value;
};

// The blocks in the order they are written; the titles name the values as the
// "#OBJ" header does.
const Block Blocks[] = {
    {"Object0 Distance (mm)", [](const GetResultsCommand& r, uint8_t zone) { return int(r.object0Distance(zone)); }},
    {"Object0 Confidence", [](const GetResultsCommand& r, uint8_t zone) { return int(r.object0Confidence(zone)); }},
    {"Object1 Distance (mm)", [](const GetResultsCommand& r, uint8_t zone) { return int(r.object1Distance(zone)); }},
    {"Object1 Confidence", [](const GetResultsCommand& r, uint8_t zone) { return int(r.object1Confidence(zone)); }},
};

} // namespace

QString FrameText::zoneTable(const GetResultsCommand& results)
{
    // The 2D grid's layout: a line per zone column, the zone rows across.
    const int lines = results.zoneColumns();
    const int cells = results.zoneRows();
    // A reset before a failed exchange leaves the command valid but without
    // sub-frames: zeros that no sensor measured.
    const bool decoded = results.isResultValid() && results.subFrameCount() > 0;
    if (!decoded || lines <= 0 || cells <= 0 || lines * cells > GetResultsCommand::SlotCount)
        return QString();

    QString text;
    for (const Block& block : Blocks) {
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += QLatin1String(block.title) + QLatin1Char('\n');
        for (int line = 0; line < lines; ++line) {
            for (int cell = 0; cell < cells; ++cell) {
                if (cell > 0)
                    text += QLatin1Char('\t');
                text += QString::number(block.value(results, uint8_t(line * cells + cell)));
            }
            text += QLatin1Char('\n');
        }
    }
    return text;
}

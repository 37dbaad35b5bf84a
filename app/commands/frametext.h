// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef FRAMETEXT_H
#define FRAMETEXT_H

#include <QString>

class GetResultsCommand;

// A frame's zone distances and confidences as tab-separated text, the way a
// spreadsheet takes it from the clipboard ("Copy Frame"): four blocks, each a title line and then the zones laid out
// like the 2D grid of the frame's zone mode,
//
//   Object0 Distance (mm)   Object0 Confidence   Object1 Distance (mm)   Object1 Confidence
//
// one after the other, separated by an empty line. The grid has one line per
// zone column and the zone rows across (zone = line * rows + cell), as
// ZoneMode states for the 2D grid. Lines end in "\n".
class FrameText
{
public:
    // Empty without a decoded, valid frame (none yet, the last cycle failed,
    // a repeat gone stale) or with an unknown zone mode: nothing the views show.
    static QString zoneTable(const GetResultsCommand& results);
};

#endif // FRAMETEXT_H

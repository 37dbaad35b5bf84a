// SPDX-License-Identifier: GPL-3.0-or-later
#include "progressline.h"

#include <unistd.h>

// A null stream turns the line off, so no later call writes to it.
ProgressLine::ProgressLine(std::FILE* out, bool enabled)
    : itsOut(out),
      itsEnabled(enabled && out),
      itsDrawn(false),
      itsLastLength(0)
{
}

bool ProgressLine::isTerminal(std::FILE* out)
{
    // isatty answers 1 only for a terminal. A null stream counts as no terminal.
    return out && ::isatty(::fileno(out)) == 1;
}

void ProgressLine::start()
{
    itsSinceStart.start();
    itsSinceRedraw.start();
}

void ProgressLine::update(qint64 frames, qint64 errors)
{
    // Calls before start are ignored, because the timers are still invalid. Later calls draw at
    // most once every 250 ms.
    if (!itsEnabled || !itsSinceStart.isValid() || itsSinceRedraw.elapsed() < RedrawMs)
        return;
    itsSinceRedraw.start();
    draw(frames, errors);
}

void ProgressLine::finish(qint64 frames, qint64 errors)
{
    if (!itsEnabled || !itsSinceStart.isValid())
        return;
    // The final counts are drawn even if less than 250 ms have passed since the last redraw.
    draw(frames, errors);
    std::fputc('\n', itsOut);
    std::fflush(itsOut);
    itsDrawn = false;
}

QString ProgressLine::text(qint64 frames, double framesPerSecond, qint64 errors)
{
    // The rate has one decimal: 1234 frames at 30.04 frames/s give "1234 frames  30.0 frames/s  0
    // errors".
    return QStringLiteral("%1 frames  %2 frames/s  %3 errors").arg(frames).arg(framesPerSecond, 0, 'f', 1).arg(errors);
}

void ProgressLine::draw(qint64 frames, qint64 errors)
{
    const qint64 elapsed = itsSinceStart.elapsed();
    // For example, 300 frames after 10000 ms give 30.0. An elapsed time of 0 gives 0.0 instead of
    // a division by zero.
    const double rate = elapsed > 0 ? frames * 1000.0 / elapsed : 0.0;
    const QByteArray line = text(frames, rate, errors).toLocal8Bit();
    // Spaces over the rest of a longer earlier line.
    const int padding = qMax(0, itsLastLength - line.size());
    std::fprintf(itsOut, "\r%s%*s", line.constData(), padding, "");
    std::fflush(itsOut);
    itsLastLength = line.size();
    itsDrawn = true;
}

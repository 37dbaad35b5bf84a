// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef PROGRESSLINE_H
#define PROGRESSLINE_H

#include <QElapsedTimer>
#include <QString>

#include <cstdio>

// The recorder's one-line progress display: frames, frames per second and
// errors, redrawn in place with a carriage return, at most a few times a
// second. Only on a terminal: on a pipe or in a file the line would be
// clutter between the messages a script reads.
class ProgressLine
{
public:
    static constexpr int RedrawMs = 250;

    // `out` is not owned; enabled is whether it is a terminal.
    ProgressLine(std::FILE* out, bool enabled);
    // Whether standard error is a terminal.
    static bool isTerminal(std::FILE* out);

    bool isEnabled() const { return itsEnabled; }
    // The rate counts from here.
    void start();
    // Redraws when RedrawMs have passed since the last redraw.
    void update(qint64 frames, qint64 errors);
    // The last state, then a line end, so later messages start on a line of their own.
    void finish(qint64 frames, qint64 errors);

    // "1234 frames  30.0 frames/s  0 errors".
    static QString text(qint64 frames, double framesPerSecond, qint64 errors);

private:
    void draw(qint64 frames, qint64 errors);

    std::FILE* itsOut;
    bool itsEnabled;
    bool itsDrawn;
    QElapsedTimer itsSinceStart;
    QElapsedTimer itsSinceRedraw;
    int itsLastLength;
};

#endif // PROGRESSLINE_H

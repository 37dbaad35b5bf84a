// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef AUTOMATIONPARSER_H
#define AUTOMATIONPARSER_H

#include "automationcommand.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// Turns the bytes an automation client sends, read by read, into commands.
// Text outside parentheses is ignored; a command may be split over any
// number of reads. Each read counts only up to its first NUL byte and is
// trimmed of white space at both ends before it is parsed.
//
// Limits that keep a client from harming the program:
// - a command longer than MaximumCommandLength characters is dropped and
//   the command left (it yields one Invalid command): an endless command
//   cannot make the accumulator grow without bound;
// - a connection that begins like an HTTP request (a method name and a
//   space, as a web browser sends when a web page posts to this port) is
//   never parsed: isHttpRequest() turns true and nothing of it, nor of
//   anything after it, becomes a command. The first bytes of a connection
//   that could still be such a start wait until they cannot.
//
// One parser serves one connection; reset() starts a new one, so that a
// fragment of one client never reaches the next.
class AutomationParser
{
public:
    static constexpr int MaximumCommandLength = 256;

    // The commands completed by these bytes, in order.
    QVector<AutomationCommand> feed(const QByteArray& bytes);

    bool isHttpRequest() const { return itsHttpRequest; }
    // For the tests and the fuzz harness: what the parser holds.
    bool isInCommand() const { return itsInCommand; }
    int pendingLength() const { return itsAccumulator.size(); }

    void reset();

private:
    // False while the connection's first bytes could still begin an HTTP request.
    bool passedHttpCheck(QByteArray& bytes);

    QString itsAccumulator;
    bool itsInCommand = false;
    bool itsCheckingStart = true;
    bool itsHttpRequest = false;
    QByteArray itsStart;
};

#endif // AUTOMATIONPARSER_H

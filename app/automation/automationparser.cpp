// SPDX-License-Identifier: GPL-3.0-or-later
#include "automationparser.h"

namespace {

// Request lines of HTTP begin with one of these; browsers send them in upper case.
const char* const HttpMethods[] = {"GET ",     "POST ",  "PUT ",     "HEAD ", "DELETE ",
                                   "OPTIONS ", "PATCH ", "CONNECT ", "TRACE "};

} // namespace

// Returns to the state of a new connection, so the HTTP check applies again to the next client's
// first bytes.
void AutomationParser::reset()
{
    itsAccumulator.clear();
    itsInCommand = false;
    itsCheckingStart = true;
    itsHttpRequest = false;
    itsStart.clear();
}

// Bytes are held in itsStart across reads while they could begin a method name, matched
// case-sensitively. Example: "GE" waits; "GET /" marks the connection as HTTP; "(M1)" fits no
// method and is handed back in bytes, together with anything held.
bool AutomationParser::passedHttpCheck(QByteArray& bytes)
{
    if (!itsCheckingStart)
        return true;
    itsStart += bytes;
    bool couldStillBe = false;
    for (const char* method : HttpMethods) {
        const QByteArray name(method);
        if (itsStart.startsWith(name)) {
            itsHttpRequest = true;
            itsStart.clear();
            return false;
        }
        if (name.startsWith(itsStart))
            couldStillBe = true;
    }
    if (couldStillBe)
        return false;
    itsCheckingStart = false;
    bytes = itsStart;
    itsStart.clear();
    return true;
}

QVector<AutomationCommand> AutomationParser::feed(const QByteArray& bytes)
{
    QVector<AutomationCommand> commands;
    if (itsHttpRequest)
        return commands;
    // An empty remainder, as for a read that starts with NUL, changes nothing.
    const int nul = bytes.indexOf('\0');
    QByteArray kept = nul >= 0 ? bytes.left(nul) : bytes;
    if (kept.isEmpty() || !passedHttpCheck(kept))
        return commands;

    // Trimming is per read, so a space that falls at the edge of a read inside a command is lost.
    const QString text = QString::fromLatin1(kept).trimmed();
    // Outside a command only "(" counts; inside one, a further "(" is kept as text.
    for (const QChar c : text) {
        if (!itsInCommand) {
            if (c == QLatin1Char('('))
                itsInCommand = true;
            continue;
        }
        if (c == QLatin1Char(')')) {
            commands << AutomationCommand::fromText(itsAccumulator);
            itsAccumulator.clear();
            itsInCommand = false;
        } else if (itsAccumulator.size() >= MaximumCommandLength) {
            // Dropped: the rest of this command, up to the next "(", is ignored.
            commands << AutomationCommand();
            itsAccumulator.clear();
            itsInCommand = false;
        } else {
            itsAccumulator += c;
        }
    }
    return commands;
}

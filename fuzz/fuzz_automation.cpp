// SPDX-License-Identifier: GPL-3.0-or-later
// What an automation client may send: byte 0 seeds the split points, the
// rest is cut into reads of 1 to 32 bytes (each piece's length from the
// seed and the bytes before it) and fed to the parser as the server would.

#include "automationparser.h"
#include "fuzzcheck.h"
#include "fuzzinput.h"

#include <QByteArray>
#include <QVector>

namespace {

QVector<AutomationCommand> feedInPieces(AutomationParser& parser, const QByteArray& data, uint8_t seed)
{
    QVector<AutomationCommand> all;
    int position = 0;
    uint32_t state = seed;
    while (position < data.size()) {
        state = state * 1103515245u + 12345u + uint8_t(data.at(position));
        const int length = 1 + int((state >> 16) % 32);
        const QVector<AutomationCommand> commands = parser.feed(data.mid(position, length));
        KEL_FUZZ_CHECK(parser.pendingLength() <= AutomationParser::MaximumCommandLength, "accumulator bounded");
        KEL_FUZZ_CHECK(!parser.isHttpRequest() || commands.isEmpty(), "nothing of an HTTP request is executed");
        for (const AutomationCommand& command : commands) {
            switch (command.kind) {
            case AutomationCommand::Calibrate:
            case AutomationCommand::ZoneMode:
            case AutomationCommand::SpadMap:
            case AutomationCommand::Histograms:
                KEL_FUZZ_CHECK(command.value >= 0 && command.value <= 255, "byte arguments");
                break;
            case AutomationCommand::ShortRange:
                KEL_FUZZ_CHECK(command.value == 0 || command.value == 1, "switch argument");
                break;
            default:
                break;
            }
        }
        all += commands;
        position += length;
    }
    return all;
}

bool sameCommands(const QVector<AutomationCommand>& a, const QVector<AutomationCommand>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a.at(i).kind != b.at(i).kind || a.at(i).value != b.at(i).value)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t seed = input.takeByte();
    unsigned int length = 0;
    const std::unique_ptr<uint8_t[]> rest = input.takeRest(&length);
    const QByteArray bytes(reinterpret_cast<const char*>(rest.get()), int(length));

    AutomationParser parser;
    feedInPieces(parser, bytes, seed);

    // A parser reset after one connection serves the next like a new one.
    parser.reset();
    AutomationParser fresh;
    KEL_FUZZ_CHECK(sameCommands(feedInPieces(parser, bytes, seed), feedInPieces(fresh, bytes, seed)),
                   "reset parser equals a new one");

    // Reads are trimmed and end at a NUL byte; without those bytes, where a
    // command is split makes no difference.
    QByteArray plain;
    for (const char c : bytes) {
        if (c != '\0' && !QChar::isSpace(uchar(c)))
            plain += c;
    }
    AutomationParser whole;
    AutomationParser pieces;
    KEL_FUZZ_CHECK(sameCommands(whole.feed(plain), feedInPieces(pieces, plain, seed)), "split points do not matter");
    return 0;
}

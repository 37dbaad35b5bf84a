// SPDX-License-Identifier: GPL-3.0-or-later
#include "automationcommand.h"

namespace {

// How the rest of the text becomes value: Signed keeps toInt's result, 0 for text that is not a
// number; Byte keeps the low 8 bits of toUInt; IsOne gives 1 only for exactly 1; Ignored leaves 0.
enum class Argument { Signed, Byte, IsOne, Ignored };

struct Letter
{
    char letter;
    AutomationCommand::Kind kind;
    Argument argument;
};

const Letter Letters[] = {
    {'I', AutomationCommand::Iterations, Argument::Signed},  {'T', AutomationCommand::Threshold, Argument::Signed},
    {'M', AutomationCommand::Measure, Argument::Ignored},    {'C', AutomationCommand::Calibrate, Argument::Byte},
    {'P', AutomationCommand::ZoneMode, Argument::Byte},      {'S', AutomationCommand::SpadMap, Argument::Byte},
    {'H', AutomationCommand::Histograms, Argument::Byte},    {'R', AutomationCommand::ShortRange, Argument::IsOne},
    {'L', AutomationCommand::LinkStatus, Argument::Ignored},
};

} // namespace

QByteArray AutomationCommand::invalidReply()
{
    return QByteArrayLiteral("#ERR;;Invalid command.\r\n");
}

AutomationCommand AutomationCommand::fromText(const QString& text)
{
    AutomationCommand command;
    // A lone letter such as "M" stays Invalid.
    if (text.size() < 2)
        return command;
    // Case is folded here, so "m1" and "M1" both measure.
    const QChar letter = text.at(0).toUpper();
    const QString argument = text.mid(1);
    for (const Letter& entry : Letters) {
        if (letter != QLatin1Char(entry.letter))
            continue;
        command.kind = entry.kind;
        switch (entry.argument) {
        case Argument::Signed:
            command.value = argument.toInt();
            break;
        case Argument::Byte:
            // Example: "C300" gives 300 & 0xff = 44; "C-1" fails toUInt and gives 0.
            command.value = int(argument.toUInt() & 0xffu);
            break;
        case Argument::IsOne:
            command.value = argument.toUInt() == 1 ? 1 : 0;
            break;
        case Argument::Ignored:
            break;
        }
        return command;
    }
    // An unknown letter, as in "X1", leaves the command Invalid.
    return command;
}

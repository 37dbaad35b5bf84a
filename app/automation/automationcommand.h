// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef AUTOMATIONCOMMAND_H
#define AUTOMATIONCOMMAND_H

#include <QMetaType>
#include <QString>

#include <cstdint>

// One command of the automation language: the text between "(" and ")",
// whose first character (either case) selects the command and whose rest is
// the argument. Every command needs at least one argument character, also
// those that ignore it.
struct AutomationCommand
{
    enum Kind {
        Invalid,
        Iterations, // I: signed decimal, invalid text gives 0
        Threshold,  // T: signed decimal
        Measure,    // M: argument ignored
        Calibrate,  // C: operation, low 8 bits of an unsigned decimal
        ZoneMode,   // P: zone mode index, low 8 bits
        SpadMap,    // S: SPAD map index, low 8 bits
        Histograms, // H: bit 0 reference, bit 1 long range
        ShortRange, // R: on only for exactly 1
        LinkStatus, // L: argument ignored; answered with one "#LINK" record
    };

    Kind kind = Invalid;
    int value = 0;

    // The reply to an invalid command; there is no positive acknowledgement.
    static QByteArray invalidReply();

    static AutomationCommand fromText(const QString& text);
};

Q_DECLARE_METATYPE(AutomationCommand)

#endif // AUTOMATIONCOMMAND_H

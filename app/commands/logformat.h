// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LOGFORMAT_H
#define LOGFORMAT_H

#include <QString>

// The measurement log: semicolon-separated lines ended by "\r\n", a header
// block naming the columns of every record kind, then one record per line.
// The sensor commands build their own records; this class holds the shared
// field rules, the complete header block and the settings record.
class LogFormat
{
public:
    static QString lineEnd();
    // A text as the log writes it: every line break "\r\n", ending in one.
    static QString withLineEnds(QString text);
    static QString separatorHint();

    // The program's own version as it appears in "#VER" records.
    static QString programVersion();

    // Text that did not come from the program itself (device answers, widget
    // texts) must never break a line into extra fields or lines: ";" and
    // control characters become "_".
    static QString sanitizedText(const QString& text);

    // Appends ";" and two hex digits per byte.
    static void appendHexFields(QString& line, const unsigned char* data, unsigned int length, bool upperCase);
    // ";Bin0" ... ";Bin<count - 1>".
    static QString binColumns(int count);

    // Every header line in the order a log starts with: "sep=;", "#VER",
    // "#CAL", the histogram lines, "#STATISTIC", "#OBJ", "#LIGHT", "#TMP",
    // "#RES", "#ITT".
    static QString headerBlock();

    // "#ITT": the measurement settings in force.
    static QString settingsHeader();
    static QString settingsRecord(int iterations, int threshold, unsigned char spadMapId, const QString& range,
                                  const QString& zoneMode, bool descatteringEnabled, bool shortRangeEnabled);
};

#endif // LOGFORMAT_H

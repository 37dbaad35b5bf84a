// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorderoptions.h"

#include "logformat.h"

#include <QCommandLineParser>

#include <cmath>
#include <limits>

namespace {

const char* const ProgramName = "nimbus-evm-record";

// One row per exit code, with its meaning. The help text lists them in this order.
struct ExitCodeRow
{
    int code;
    const char* meaning;
};

// clang-format off
const ExitCodeRow ExitCodes[] = {
    {RecorderOptions::Done,       "the recording ended as asked: the frames or the seconds were reached, or "
                                  "Ctrl-C or SIGTERM stopped it; the log is complete"},
    {RecorderOptions::BadOption,  "a bad option or value, an existing output file without --overwrite, "
                                  "several modules without --serial, or a setting the module does not offer"},
    {RecorderOptions::NoModule,   "no module was found (or it did not identify itself) within --wait seconds, "
                                  "or Ctrl-C or SIGTERM came before the recording began"},
    {RecorderOptions::ModuleLost, "the module went away during the recording; the log up to then is complete"},
    {RecorderOptions::WriteError, "the log could not be opened or written (full disk, closed pipe); the lines "
                                  "written before are whole"},
};
// clang-format on

// "8x8" or "8 x 8" (the window's text) to the window's text.
QString zoneModeText(QString value)
{
    // For example, "8 X 8" becomes "8X8", then "8x8", and is returned as "8 x 8".
    value.remove(QLatin1Char(' '));
    value = value.toLower();
    const int x = value.indexOf(QLatin1Char('x'));
    // No "x", an "x" in first place, or more than one "x" gives an empty result. A trailing "x",
    // as in "3x", still gives "3 x ".
    if (x <= 0 || x != value.lastIndexOf(QLatin1Char('x')))
        return QString();
    return value.left(x) + QStringLiteral(" x ") + value.mid(x + 1);
}

// Accepts base 10 only, with surrounding spaces allowed, so "0x10" is refused. The value is
// written only on success, so the caller's default survives a failure. For example, "256" with
// maximum 255 fails.
bool parseInteger(const QString& text, qint64 minimum, qint64 maximum, qint64* value)
{
    bool ok = false;
    const qint64 number = text.trimmed().toLongLong(&ok, 10);
    if (!ok || number < minimum || number > maximum)
        return false;
    *value = number;
    return true;
}

// Refuses text that is not a number, NaN, infinity, zero, negative values and anything above 366
// days (31,622,400 seconds). Like parseInteger, it writes only on success.
bool parseSeconds(const QString& text, double* value)
{
    bool ok = false;
    const double number = text.trimmed().toDouble(&ok);
    // A year is more than any recording; beyond it the timers overflow.
    if (!ok || !std::isfinite(number) || number <= 0.0 || number > 366.0 * 24 * 3600)
        return false;
    *value = number;
    return true;
}

// The identifiers of the mode's SPAD maps joined by ", ". It is used both in the help text and in
// the --spad-map error.
QString spadMapList(const ZoneMode& mode)
{
    QStringList ids;
    for (int i = 0; i < mode.spadMapCount; ++i)
        ids << QString::number(mode.spadMaps[i].id);
    return ids.join(QStringLiteral(", "));
}

// Built from ZoneMode::all and the ExitCodes table on each parse, so the help always lists the
// modes' SPAD maps and the exit codes these tables hold.
QString description()
{
    QString text = QStringLiteral(
        "Records the measurements of a NIMBUS time-of-flight sensor on its evaluation module into a measurement "
        "log, without a window: the same measurement cycle every 33 ms and the same records as the NIMBUS EVM "
        "program (docs/log-format.md), starting with the header block, the module's identification (#VER), the "
        "settings (#ITT) and the calibration read-back (#CAL).\n\n"
        "SPAD maps by zone mode:");
    for (const ZoneMode* mode : ZoneMode::all())
        text += QStringLiteral("\n  %1: %2").arg(QLatin1String(mode->text), spadMapList(*mode));
    text += QStringLiteral("\n\nOn a terminal a progress line on standard error shows the frames, frames per "
                           "second and errors; on a pipe nothing but the log and error messages is written. "
                           "Ctrl-C or SIGTERM stops the recording cleanly (a second one ends it at once).\n\n"
                           "Exit codes:");
    for (const ExitCodeRow& row : ExitCodes)
        text += QStringLiteral("\n  %1  %2").arg(row.code).arg(QLatin1String(row.meaning));
    return text;
}

} // namespace

QString RecorderOptions::versionText()
{
    return QStringLiteral("%1 %2\n").arg(QLatin1String(ProgramName), LogFormat::programVersion());
}

// The calibration histograms are always requested. Long-range histograms and statistics follow the
// command line.
MeasurementCycle::Options RecorderOptions::cycleOptions() const
{
    MeasurementCycle::Options options;
    options.settings = itsSettings;
    options.longRange = itsLongRange;
    options.calibrationHistograms = true;
    options.statistics = itsStatistics;
    return options;
}

void RecorderOptions::fail(const QString& what)
{
    // The program name appears twice: as the prefix of the message and in the hint to --help.
    itsErrorText = QStringLiteral("%1: %2\nTry '%1 --help' for the options.\n").arg(QLatin1String(ProgramName), what);
}

RecorderOptions::Action RecorderOptions::parse(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(description());
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    // With its default value "3x3", value(mode) gives "3x3" when -m is not given.
    const QCommandLineOption mode({QStringLiteral("m"), QStringLiteral("mode")},
                                  QStringLiteral("Zone mode: 3x3 (default), 4x4, 3x6 or 8x8, as the module offers."),
                                  QStringLiteral("mode"), QStringLiteral("3x3"));
    const QCommandLineOption iterations(
        QStringLiteral("iterations"),
        QStringLiteral("Iterations in thousands, up to 65535 (default 550; in 8x8 at least and by default 125)."),
        QStringLiteral("k"));
    const QCommandLineOption threshold(QStringLiteral("threshold"),
                                       QStringLiteral("Object detection threshold 0 to 255 (default 6)."),
                                       QStringLiteral("n"));
    const QCommandLineOption spadMap(QStringLiteral("spad-map"),
                                     QStringLiteral("SPAD map identifier (default: the zone mode's first, see above)."),
                                     QStringLiteral("id"));
    const QCommandLineOption range(QStringLiteral("range"), QStringLiteral("Range 2.5 or 5.0 m (default 5.0)."),
                                   QStringLiteral("metres"));
    const QCommandLineOption shortRange(QStringLiteral("short-range"),
                                        QStringLiteral("Short-range mode (modules with that capability)."));
    const QCommandLineOption histograms(
        QStringLiteral("histograms"),
        QStringLiteral("Histograms the sensor computes, comma-separated: long-range (also logged every cycle), "
                       "reference, or none (default). Not in 8x8. The reference and electrical calibration "
                       "histograms are logged in every mode but 8x8, as by the program."),
        QStringLiteral("list"));
    const QCommandLineOption statistics(QStringLiteral("statistics"),
                                        QStringLiteral("Also log the sensor's statistics every cycle."));
    const QCommandLineOption descattering(QStringLiteral("descattering"),
                                          QStringLiteral("Apply the de-scattering filter to every frame."));
    const QCommandLineOption coefficient(QStringLiteral("descattering-coefficient"),
                                         QStringLiteral("De-scattering coefficient 1 to 20 % (default 5)."),
                                         QStringLiteral("percent"));
    const QCommandLineOption frames({QStringLiteral("n"), QStringLiteral("frames")},
                                    QStringLiteral("Stop after this many new frames."), QStringLiteral("count"));
    const QCommandLineOption seconds({QStringLiteral("s"), QStringLiteral("seconds")},
                                     QStringLiteral("Stop after this many seconds of measuring (decimals allowed)."),
                                     QStringLiteral("seconds"));
    const QCommandLineOption wait(QStringLiteral("wait"),
                                  QStringLiteral("Wait this long for a module before giving up (default 3)."),
                                  QStringLiteral("seconds"));
    const QCommandLineOption serial(QStringLiteral("serial"),
                                    QStringLiteral("The module with this USB serial number; needed when several are "
                                                   "attached."),
                                    QStringLiteral("text"));
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("The log file (required); - for standard output."),
                                    QStringLiteral("file"));
    const QCommandLineOption overwrite(QStringLiteral("overwrite"),
                                       QStringLiteral("Replace an existing log file instead of refusing."));
    // All options are added in one loop, and the help lists them in this order.
    for (const QCommandLineOption& option :
         {mode, iterations, threshold, spadMap, range, shortRange, histograms, statistics, descattering, coefficient,
          frames, seconds, wait, serial, output, overwrite})
        parser.addOption(option);

    // parse rather than process, so that every mistake comes back through refuse with this
    // program's name and exit code.
    const bool parsed = parser.parse(arguments);
    itsHelpText = parser.helpText();
    // Help and version win over mistakes elsewhere on the line.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all")))
        return Action::ShowHelp;
    if (parser.isSet(version))
        return Action::ShowVersion;
    // Sets the error text and gives Fail, so that each check below can end the parse in one
    // statement.
    auto refuse = [this](const QString& what) {
        fail(what);
        return Action::Fail;
    };
    if (!parsed)
        return refuse(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return refuse(QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments().first()));
    // An option given twice would leave the user guessing which one counts.
    for (const QString& name : parser.optionNames()) {
        // optionNames holds one entry per occurrence, as typed, so a name counted twice was given
        // twice, for example "--range 2.5 --range 5.0".
        if (parser.optionNames().count(name) > 1)
            return refuse(QStringLiteral("Option '%1' given more than once").arg(name));
    }

    // The mode text is normalised first, so "4X4" and "4 x 4" both find the same mode.
    const ZoneMode& zoneMode = ZoneMode::fromText(zoneModeText(parser.value(mode)));
    if (!zoneMode.isKnown())
        return refuse(QStringLiteral("Unknown zone mode '%1' (3x3, 4x4, 3x6 or 8x8)").arg(parser.value(mode)));
    // Starts from default settings, so that a second parse keeps nothing from the first.
    itsSettings = SensorSettings();
    itsSettings.zoneModeText = QLatin1String(zoneMode.text);

    qint64 number = 0;
    // Modes with iteration presets start at DefaultIterations, the others at their own minimum.
    // The lower bound for --iterations is always the mode's minimum.
    itsSettings.iterations = zoneMode.iterationPresets ? DefaultIterations : zoneMode.minimumIterations;
    if (parser.isSet(iterations)) {
        if (!parseInteger(parser.value(iterations), zoneMode.minimumIterations, MaximumIterations, &number))
            return refuse(QStringLiteral("--iterations must be a whole number from %1 to %2 in the %3 mode")
                              .arg(zoneMode.minimumIterations)
                              .arg(MaximumIterations)
                              .arg(QLatin1String(zoneMode.text)));
        itsSettings.iterations = int(number);
    }
    itsSettings.threshold = DefaultThreshold;
    if (parser.isSet(threshold)) {
        if (!parseInteger(parser.value(threshold), 0, 255, &number))
            return refuse(QStringLiteral("--threshold must be a whole number from 0 to 255"));
        itsSettings.threshold = int(number);
    }
    // The default SPAD map is the mode's first. A given identifier is checked against 0 to 255
    // first, so the uint8_t cast below keeps its value, and then against the mode's list.
    itsSettings.spadMapId = zoneMode.spadMaps[0].id;
    if (parser.isSet(spadMap)) {
        bool offered = false;
        if (parseInteger(parser.value(spadMap), 0, 255, &number)) {
            for (int i = 0; i < zoneMode.spadMapCount; ++i)
                offered = offered || zoneMode.spadMaps[i].id == number;
        }
        if (!offered)
            return refuse(QStringLiteral("--spad-map must be one of %1 in the %2 mode")
                              .arg(spadMapList(zoneMode), QLatin1String(zoneMode.text)));
        itsSettings.spadMapId = uint8_t(number);
    }
    // The window's range box: index 0 "2.5 m", 1 "5.0 m" (its default).
    const QString rangeValue = parser.isSet(range) ? parser.value(range).trimmed() : QStringLiteral("5.0");
    // Only the exact texts "2.5", "5.0" and "5" are accepted, so "2.50" is refused. The index and
    // the text match the window's range box.
    if (rangeValue == QLatin1String("2.5")) {
        itsSettings.rangeIndex = 0;
        itsSettings.rangeText = QStringLiteral("2.5 m");
    } else if (rangeValue == QLatin1String("5.0") || rangeValue == QLatin1String("5")) {
        itsSettings.rangeIndex = 1;
        itsSettings.rangeText = QStringLiteral("5.0 m");
    } else {
        return refuse(QStringLiteral("--range must be 2.5 or 5.0"));
    }
    itsSettings.shortRange = parser.isSet(shortRange);

    itsLongRange = false;
    bool reference = false;
    if (parser.isSet(histograms)) {
        // "long-range,reference" sets both. "none" is accepted only alone, so "none,reference" is
        // refused. An empty item, as in "reference,", is refused too.
        const QStringList kinds = parser.value(histograms).split(QLatin1Char(','));
        for (const QString& kind : kinds) {
            const QString name = kind.trimmed();
            if (name == QLatin1String("long-range"))
                itsLongRange = true;
            else if (name == QLatin1String("reference"))
                reference = true;
            else if (name != QLatin1String("none") || kinds.size() > 1)
                return refuse(QStringLiteral("--histograms takes long-range, reference (comma-separated) or none"));
        }
        // In a mode without histograms, any requested kind is refused, while "none" passes in
        // every mode.
        if ((itsLongRange || reference) && !zoneMode.histograms)
            return refuse(QStringLiteral("The %1 mode has no histograms").arg(QLatin1String(zoneMode.text)));
    }
    // The sensor computes histograms if either kind was asked for. Only long-range also becomes a
    // cycle option, through itsLongRange.
    itsSettings.histograms = itsLongRange || reference;
    itsStatistics = parser.isSet(statistics);

    itsSettings.descattering = parser.isSet(descattering);
    itsDescatteringCoefficient = DefaultDescatteringCoefficient;
    // A coefficient without --descattering is refused rather than ignored. Without the option, the
    // default coefficient is kept.
    if (parser.isSet(coefficient)) {
        if (!itsSettings.descattering)
            return refuse(QStringLiteral("--descattering-coefficient needs --descattering"));
        if (!parseInteger(parser.value(coefficient), 1, 20, &number))
            return refuse(QStringLiteral("--descattering-coefficient must be a whole number from 1 to 20"));
        itsDescatteringCoefficient = int(number);
    }

    // 0 means no frame limit, since the recorder stops on frames only when frames() is above 0.
    // The same holds for itsSeconds below.
    itsFrames = 0;
    if (parser.isSet(frames) && !parseInteger(parser.value(frames), 1, std::numeric_limits<qint64>::max(), &itsFrames))
        return refuse(QStringLiteral("--frames must be a whole number of at least 1"));
    itsSeconds = 0.0;
    if (parser.isSet(seconds) && !parseSeconds(parser.value(seconds), &itsSeconds))
        return refuse(QStringLiteral("--seconds must be a number of seconds above 0"));
    itsWaitSeconds = DefaultWaitSeconds;
    if (parser.isSet(wait) && !parseSeconds(parser.value(wait), &itsWaitSeconds))
        return refuse(QStringLiteral("--wait must be a number of seconds above 0"));

    // A serial number of spaces only is refused. An unset serial number leaves the choice of
    // module to the recorder.
    itsSerialNumber = parser.value(serial).trimmed();
    if (parser.isSet(serial) && itsSerialNumber.isEmpty())
        return refuse(QStringLiteral("--serial needs a serial number"));
    itsOutput = parser.value(output);
    // An unset --output gives an empty value and is refused. "-" passes here and stands for
    // standard output.
    if (itsOutput.isEmpty())
        return refuse(QStringLiteral("--output is required (a file name, or - for standard output)"));
    // Without --overwrite, the recorder refuses an existing file.
    itsOverwrite = parser.isSet(overwrite);
    return Action::Run;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef RECORDEROPTIONS_H
#define RECORDEROPTIONS_H

#include "measurementcycle.h"
#include "sensorsettings.h"

#include <QString>
#include <QStringList>

// The command line of nimbus-evm-record: what the sensor is told, what each
// cycle fetches, when the recording ends, which module and where the log
// goes. Parsing checks every value against the zone mode's own limits (the
// same table the window's controls follow), so a recording never starts with
// a setting the window could not have made.
class RecorderOptions
{
public:
    enum class Action { Run, ShowHelp, ShowVersion, Fail };

    // The recorder's exit codes; --help and docs/recording.md list them.
    enum ExitCode {
        Done = 0,
        BadOption = 2,
        NoModule = 3,
        ModuleLost = 4,
        WriteError = 5,
    };

    static constexpr int DefaultThreshold = 6;
    static constexpr int DefaultIterations = 550; // modes with iteration presets
    static constexpr int MaximumIterations = 65535;
    static constexpr int DefaultDescatteringCoefficient = 5;
    static constexpr double DefaultWaitSeconds = 3.0;

    // arguments: as QCoreApplication::arguments(), the program first.
    Action parse(const QStringList& arguments);

    // Valid after parse.
    QString helpText() const { return itsHelpText; }
    static QString versionText();
    // Why the arguments were refused, with the hint to --help.
    QString errorText() const { return itsErrorText; }

    // Valid after parse returned Run.
    const ZoneMode& zoneMode() const { return itsSettings.zoneMode(); }
    // The target configuration and the "#ITT" record.
    const SensorSettings& sensorSettings() const { return itsSettings; }
    // What each cycle fetches: with the log always written, also the
    // electrical calibration histograms, as in the window while it logs.
    MeasurementCycle::Options cycleOptions() const;
    int descatteringCoefficient() const { return itsDescatteringCoefficient; }
    // 0: no limit.
    qint64 frames() const { return itsFrames; }
    double seconds() const { return itsSeconds; }
    // How long to wait for a module before giving up.
    double waitSeconds() const { return itsWaitSeconds; }
    // Empty: the only module attached.
    QString serialNumber() const { return itsSerialNumber; }
    // "-" for standard output.
    QString output() const { return itsOutput; }
    bool toStandardOutput() const { return itsOutput == QLatin1String("-"); }
    bool overwrite() const { return itsOverwrite; }

private:
    void fail(const QString& what);

    SensorSettings itsSettings;
    bool itsLongRange = false;
    bool itsStatistics = false;
    int itsDescatteringCoefficient = DefaultDescatteringCoefficient;
    qint64 itsFrames = 0;
    double itsSeconds = 0.0;
    double itsWaitSeconds = DefaultWaitSeconds;
    QString itsSerialNumber;
    QString itsOutput;
    bool itsOverwrite = false;
    QString itsHelpText;
    QString itsErrorText;
};

#endif // RECORDEROPTIONS_H

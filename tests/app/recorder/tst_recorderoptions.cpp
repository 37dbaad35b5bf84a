// SPDX-License-Identifier: GPL-3.0-or-later
// The recorder's command line: what a good line makes of the sensor settings
// and the cycle, and that every bad one is refused with a reason, before any
// module or file is touched.

#include "recorderoptions.h"

#include <QTest>

class TestRecorderOptions : public QObject
{
    Q_OBJECT

private:
    // Prepends the program's name as the first element, because parse() takes a whole command line
    // with the name first. For example, {"-o", "f"} becomes the name followed by "-o" and "f", so
    // each test lists only its options.
    static QStringList line(const QStringList& arguments)
    {
        return QStringList{QStringLiteral("nimbus-evm-record")} + arguments;
    }

private slots:
    // Each row holds the arguments and the value expected for every setting. goodLines reads these
    // values with QTEST by column name, so every name here must match the string used there.
    void goodLines_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("zoneMode");
        QTest::addColumn<int>("iterations");
        QTest::addColumn<int>("threshold");
        QTest::addColumn<int>("spadMap");
        QTest::addColumn<QString>("range");
        QTest::addColumn<bool>("sensorHistograms");
        QTest::addColumn<bool>("longRange");
        QTest::addColumn<bool>("descattering");
        QTest::addColumn<qlonglong>("frames");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("output");

        // Every good line carries an output, because a line without one fails with "--output is
        // required" (see the "no output" row in badLines_data).
        const QStringList out{QStringLiteral("-o"), QStringLiteral("f.csv")};
        // The defaults of the window's controls: 3 x 3, the first SPAD map,
        // 550 k iterations, threshold 6, range 5.0 m.
        QTest::newRow("defaults") << out << "3 x 3" << 550 << 6 << 1 << "5.0 m" << false << false << false
                                  << qlonglong(0) << 0.0 << "f.csv";
        // 8 x 8 forces its minimum of 125 k iterations, and its only map.
        QTest::newRow("8x8 defaults") << (QStringList{"--mode", "8x8", "--output", "f.csv"}) << "8 x 8" << 125 << 6
                                      << 15 << "5.0 m" << false << false << false << qlonglong(0) << 0.0 << "f.csv";
        // The mode also takes the spaced form that the window shows, such as "3 x 6". Without
        // --spad-map, 3 x 6 takes map 10.
        QTest::newRow("window's text") << (QStringList{"--mode", "3 x 6"} + out) << "3 x 6" << 550 << 6 << 10 << "5.0 m"
                                       << false << false << false << qlonglong(0) << 0.0 << "f.csv";
        // An upper-case X is accepted, and the text is rewritten into the spaced lower-case form
        // "4 x 4". That mode's default map is 7.
        QTest::newRow("upper-case X") << (QStringList{"-m", "4X4"} + out) << "4 x 4" << 550 << 6 << 7 << "5.0 m"
                                      << false << false << false << qlonglong(0) << 0.0 << "f.csv";
        // Uses the --name=value form for the mode. The list "long-range,reference" turns on both
        // the sensor's histograms and the cycle's longRange. The coefficient 20 is the top of its
        // 1 to 20 range, and "-o -" chooses standard output.
        QTest::newRow("everything") << (QStringList{"--mode=4x4",
                                                    "--iterations",
                                                    "4000",
                                                    "--threshold",
                                                    "0",
                                                    "--spad-map",
                                                    "13",
                                                    "--range",
                                                    "2.5",
                                                    "--histograms",
                                                    "long-range,reference",
                                                    "--descattering",
                                                    "--descattering-coefficient",
                                                    "20",
                                                    "--frames",
                                                    "1000",
                                                    "--seconds",
                                                    "2.5",
                                                    "-o",
                                                    "-"})
                                    << "4 x 4" << 4000 << 0 << 13 << "2.5 m" << true << true << true << qlonglong(1000)
                                    << 2.5 << "-";
        // With only "reference" listed, the sensor's histograms are on but the cycle's longRange
        // stays off. So longRange follows the "long-range" entry alone.
        QTest::newRow("reference only") << (QStringList{"--histograms", "reference"} + out) << "3 x 3" << 550 << 6 << 1
                                        << "5.0 m" << true << false << false << qlonglong(0) << 0.0 << "f.csv";
        // "none" is accepted in 8 x 8, while "long-range" in that mode fails with "The 8 x 8 mode
        // has no histograms".
        QTest::newRow("histograms none in 8x8")
            << (QStringList{"--mode", "8x8", "--histograms", "none"} + out) << "8 x 8" << 125 << 6 << 15 << "5.0 m"
            << false << false << false << qlonglong(0) << 0.0 << "f.csv";
        // Each value is the last one accepted, one step inside a refused value in badLines_data:
        // 65535 against 65536, 255 against 256, 1 frame against 0, and 0.001 s against 0.
        QTest::newRow("limits of the ranges")
            << (QStringList{"--iterations", "65535", "--threshold", "255", "-n", "1", "-s", "0.001"} + out) << "3 x 3"
            << 65535 << 255 << 1 << "5.0 m" << false << false << false << qlonglong(1) << 0.001 << "f.csv";
        // 125 is exactly the 8 x 8 minimum. The "iterations below 8x8 minimum" row shows that 124
        // is refused.
        QTest::newRow("8x8 minimum iterations")
            << (QStringList{"--mode", "8x8", "--iterations", "125"} + out) << "8 x 8" << 125 << 6 << 15 << "5.0 m"
            << false << false << false << qlonglong(0) << 0.0 << "f.csv";
    }

    // A good line must return Run and leave errorText() empty. QVERIFY2 prints the text if it is
    // not empty, so a wrongly refused row shows its reason.
    void goodLines()
    {
        QFETCH(QStringList, arguments);
        RecorderOptions options;
        QCOMPARE(options.parse(line(arguments)), RecorderOptions::Action::Run);
        QVERIFY2(options.errorText().isEmpty(), qPrintable(options.errorText()));
        const SensorSettings& settings = options.sensorSettings();
        QTEST(settings.zoneModeText, "zoneMode");
        QTEST(settings.iterations, "iterations");
        QTEST(settings.threshold, "threshold");
        // The spadMap column is an int. QTEST needs the column's type, so the map ID is cast to
        // match.
        QTEST(int(settings.spadMapId), "spadMap");
        QTEST(settings.rangeText, "range");
        QTEST(settings.histograms, "sensorHistograms");
        QTEST(settings.descattering, "descattering");
        // Cast for the same reason: the frames column is qlonglong.
        QTEST(qlonglong(options.frames()), "frames");
        QTEST(options.seconds(), "seconds");
        QTEST(options.output(), "output");
        // The cycle options are built from the parsed line. They carry their own copy of the
        // sensor settings, which is compared just below.
        const MeasurementCycle::Options cycle = options.cycleOptions();
        QTEST(cycle.longRange, "longRange");
        // The log is always written: the window fetches these while it logs.
        QVERIFY(cycle.calibrationHistograms);
        QCOMPARE(cycle.settings.zoneModeText, settings.zoneModeText);
        // zoneMode() must agree with the settings' text, so the mode object and the text cannot
        // drift apart.
        QCOMPARE(options.zoneMode().text, settings.zoneModeText);
    }

    // --range 2.5 gives index 0, and the default of 5.0 m gives index 1. The second parse reuses
    // the same object, which shows that a later line without --range falls back to index 1 rather
    // than keeping the earlier 0.
    void rangeIndexFollowsTheWindowsBox()
    {
        RecorderOptions options;
        QCOMPARE(options.parse(line({"--range", "2.5", "-o", "f"})), RecorderOptions::Action::Run);
        QCOMPARE(options.sensorSettings().rangeIndex, 0);
        QCOMPARE(options.parse(line({"-o", "f"})), RecorderOptions::Action::Run);
        QCOMPARE(options.sensorSettings().rangeIndex, 1);
    }

    // The first parse checks the defaults: no serial number, a 3.0 s wait, no overwrite, and a
    // named file. The second parse on the same object turns each of them on. "-o -" sets
    // toStandardOutput(), --statistics reaches the cycle options, and --short-range reaches the
    // sensor settings.
    void serialWaitAndOverwrite()
    {
        RecorderOptions options;
        QCOMPARE(options.parse(line({"-o", "f"})), RecorderOptions::Action::Run);
        QVERIFY(options.serialNumber().isEmpty());
        QCOMPARE(options.waitSeconds(), 3.0);
        QVERIFY(!options.overwrite());
        QVERIFY(!options.toStandardOutput());
        QCOMPARE(options.parse(line({"-o", "-", "--serial", "NIMBUS-SIM-0007", "--wait", "10", "--overwrite",
                                     "--statistics", "--short-range"})),
                 RecorderOptions::Action::Run);
        QCOMPARE(options.serialNumber(), QStringLiteral("NIMBUS-SIM-0007"));
        QCOMPARE(options.waitSeconds(), 10.0);
        QVERIFY(options.overwrite());
        QVERIFY(options.toStandardOutput());
        QVERIFY(options.cycleOptions().statistics);
        QVERIFY(options.sensorSettings().shortRange);
    }

    // The reason column is a substring that errorText() must contain. Many rows give only the
    // message's opening, such as "--iterations must be", so the exact range wording is checked
    // only where the mode changes it.
    void badLines_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("reason");

        const QStringList out{QStringLiteral("-o"), QStringLiteral("f.csv")};
        // Even an empty list still gets the program name from line(). The output is the first
        // thing found missing.
        QTest::newRow("no output") << QStringList{} << "--output is required";
        // An empty value counts the same as no --output at all.
        QTest::newRow("empty output") << QStringList{"--output", ""} << "--output is required";
        QTest::newRow("unknown option") << (QStringList{"--colour"} + out) << "Unknown option 'colour'";
        // "-o" is the last argument, so its value is missing. The message quotes the option
        // exactly as it was typed.
        QTest::newRow("value missing") << QStringList{"-o"} << "Missing value after '-o'";
        QTest::newRow("positional") << (QStringList{"extra"} + out) << "Unexpected argument: extra";
        QTest::newRow("unknown mode") << (QStringList{"--mode", "5x5"} + out) << "Unknown zone mode '5x5'";
        // The mode must have exactly one x between its two numbers. "8" has none and "8x8x8" has
        // two, and both are refused.
        QTest::newRow("mode without x") << (QStringList{"--mode", "8"} + out) << "Unknown zone mode '8'";
        QTest::newRow("mode twice x") << (QStringList{"--mode", "8x8x8"} + out) << "Unknown zone mode";
        QTest::newRow("iterations zero") << (QStringList{"--iterations", "0"} + out) << "--iterations must be";
        QTest::newRow("iterations too many") << (QStringList{"--iterations", "65536"} + out) << "--iterations must be";
        // The message gives the range of the chosen mode, 125 to 65535, not the general lower
        // bound.
        QTest::newRow("iterations below 8x8 minimum")
            << (QStringList{"--mode", "8x8", "--iterations", "124"} + out) << "from 125 to 65535 in the 8 x 8 mode";
        QTest::newRow("iterations not a number")
            << (QStringList{"--iterations", "12k"} + out) << "--iterations must be";
        // The threshold must stay within 0 to 255, so both -1 and 256 are refused.
        QTest::newRow("threshold negative") << (QStringList{"--threshold", "-1"} + out) << "--threshold must be";
        QTest::newRow("threshold 256") << (QStringList{"--threshold", "256"} + out) << "--threshold must be";
        // Map 15 belongs to 8 x 8, not to 3 x 3.
        QTest::newRow("map of another mode") << (QStringList{"--spad-map", "15"} + out)
                                             << "--spad-map must be one of 1, 2, 3, 6, 11, 12 in the 3 x 3 mode";
        // A map ID that is not a number fails with the same opening as a map of the wrong mode.
        QTest::newRow("map not a number") << (QStringList{"--spad-map", "x"} + out) << "--spad-map must be";
        // Only the two range values are accepted. A number in between, such as 4, is refused.
        QTest::newRow("range") << (QStringList{"--range", "4"} + out) << "--range must be 2.5 or 5.0";
        QTest::newRow("histograms unknown") << (QStringList{"--histograms", "all"} + out) << "--histograms takes";
        // "none" cannot be combined with other kinds of histogram.
        QTest::newRow("histograms none and more")
            << (QStringList{"--histograms", "none,reference"} + out) << "--histograms takes";
        QTest::newRow("histograms in 8x8")
            << (QStringList{"--mode", "8x8", "--histograms", "long-range"} + out) << "The 8 x 8 mode has no histograms";
        // A coefficient is refused unless --descattering is also given, even when its value is
        // within range.
        QTest::newRow("coefficient alone") << (QStringList{"--descattering-coefficient", "5"} + out)
                                           << "--descattering-coefficient needs --descattering";
        // 0 and 21 sit just outside the coefficient's 1 to 20 range.
        QTest::newRow("coefficient 0") << (QStringList{"--descattering", "--descattering-coefficient", "0"} + out)
                                       << "from 1 to 20";
        QTest::newRow("coefficient 21") << (QStringList{"--descattering", "--descattering-coefficient", "21"} + out)
                                        << "from 1 to 20";
        // The frame count must be at least 1. Both 0 and negative counts are refused.
        QTest::newRow("frames zero") << (QStringList{"--frames", "0"} + out) << "--frames must be";
        QTest::newRow("frames negative") << (QStringList{"--frames", "-5"} + out) << "--frames must be";
        // The time must be a finite positive number. Zero, "nan", "inf" and words are all refused,
        // although "nan" and "inf" could otherwise be read as doubles.
        QTest::newRow("seconds zero") << (QStringList{"--seconds", "0"} + out) << "--seconds must be";
        QTest::newRow("seconds nan") << (QStringList{"--seconds", "nan"} + out) << "--seconds must be";
        QTest::newRow("seconds inf") << (QStringList{"--seconds", "inf"} + out) << "--seconds must be";
        QTest::newRow("seconds text") << (QStringList{"--seconds", "five"} + out) << "--seconds must be";
        // A negative wait is refused. A wait of zero is not tested here.
        QTest::newRow("wait negative") << (QStringList{"--wait", "-1"} + out) << "--wait must be";
        // A serial number of only a blank counts as empty.
        QTest::newRow("serial empty") << (QStringList{"--serial", " "} + out) << "--serial needs";
        // Giving an option twice is refused even when both values would be valid on their own.
        QTest::newRow("option twice") << (QStringList{"--mode", "3x3", "--mode", "8x8"} + out)
                                      << "Option 'mode' given more than once";
    }

    // Every refusal returns Fail. Its text starts with the program name and a colon, and ends with
    // the hint to run --help plus a newline, so the message is ready to print as it is.
    void badLines()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, reason);
        RecorderOptions options;
        QCOMPARE(options.parse(line(arguments)), RecorderOptions::Action::Fail);
        QVERIFY2(options.errorText().contains(reason), qPrintable(options.errorText()));
        QVERIFY(options.errorText().startsWith(QLatin1String("nimbus-evm-record: ")));
        QVERIFY(options.errorText().endsWith(QLatin1String("Try 'nimbus-evm-record --help' for the options.\n")));
    }

    // --help comes after an unknown mode here, yet it still wins.
    void helpWinsAndListsTheExitCodes()
    {
        RecorderOptions options;
        // Help is answered also on a line with mistakes.
        QCOMPARE(options.parse(line({"--mode", "5x5", "--help"})), RecorderOptions::Action::ShowHelp);
        const QString help = options.helpText();
        // The help must name each option, and must list exit codes 0, 2, 3, 4 and 5 each at the
        // start of an indented line. It must also list the maps of each mode, shown by "8 x 8:
        // 15".
        for (const char* expected : {"--mode", "--iterations", "--threshold", "--spad-map", "--short-range",
                                     "--histograms", "--descattering", "--frames", "--seconds", "--serial", "--output",
                                     "Exit codes:", "\n  0  ", "\n  2  ", "\n  3  ", "\n  4  ", "\n  5  ", "8 x 8: 15"})
            QVERIFY2(help.contains(QLatin1String(expected)), expected);
        QCOMPARE(options.parse(line({"--version"})), RecorderOptions::Action::ShowVersion);
        // versionText() is static. It starts with the program name and major version 4.
        QVERIFY(RecorderOptions::versionText().startsWith(QLatin1String("nimbus-evm-record 4.")));
    }

    void exitCodesAreDistinct()
    {
        // Scripts tell the failures apart by these numbers (docs/recording.md).
        QCOMPARE(int(RecorderOptions::Done), 0);
        // The values are 0, 2, 3, 4 and 5. The help test looks for the same numbers in the help
        // text.
        QCOMPARE(int(RecorderOptions::BadOption), 2);
        QCOMPARE(int(RecorderOptions::NoModule), 3);
        QCOMPARE(int(RecorderOptions::ModuleLost), 4);
        QCOMPARE(int(RecorderOptions::WriteError), 5);
    }
};

// The tests run without a GUI application, because the parser needs only the core event loop.
QTEST_GUILESS_MAIN(TestRecorderOptions)
#include "tst_recorderoptions.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// The program's command line: what each argument list does, and what the
// update check's settings become.

#include "programoptions.h"

#include <QtTest>

// Registers ProgramOptions::Action with Qt's metatype system, so QTest::addColumn and QFETCH can
// carry it as a data column.
Q_DECLARE_METATYPE(ProgramOptions::Action)

class TestProgramOptions : public QObject
{
    Q_OBJECT

private slots:
    // Each row holds the arguments after the program name and the action parse must return. For
    // rows that do not fail, it also holds the enabled flag and page address that applyTo yields
    // from default settings; for Fail rows only the error fragment is checked.
    void arguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<ProgramOptions::Action>("action");
        QTest::addColumn<bool>("enabled"); // with the user's settings enabled, page empty
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("error"); // contained in the error text

        using A = ProgramOptions::Action;
        QTest::newRow("none") << QStringList{} << A::Run << true << ""
                              << "";
        QTest::newRow("no update check") << QStringList{"--no-update-check"} << A::Run << false << ""
                                         << "";
        QTest::newRow("page") << QStringList{"--update-page-address", "http://mirror.lab/evm.html"} << A::Run << true
                              << "http://mirror.lab/evm.html"
                              << "";
        QTest::newRow("page with =") << QStringList{"--update-page-address=https://m/x"} << A::Run << true
                                     << "https://m/x"
                                     << "";
        // Both options combine in one run: the check is switched off and the page is still taken
        // over.
        QTest::newRow("both") << QStringList{"--no-update-check", "--update-page-address", "http://m/"} << A::Run
                              << false << "http://m/"
                              << "";
        QTest::newRow("help") << QStringList{"--help"} << A::ShowHelp << true << ""
                              << "";
        QTest::newRow("-h") << QStringList{"-h"} << A::ShowHelp << true << ""
                            << "";
        // A help request wins over an unknown option placed before it: the row expects ShowHelp,
        // not Fail.
        QTest::newRow("help beside a mistake") << QStringList{"--bogus", "--help"} << A::ShowHelp << true << ""
                                               << "";
        QTest::newRow("version") << QStringList{"--version"} << A::ShowVersion << true << ""
                                 << "";
        QTest::newRow("-v") << QStringList{"-v"} << A::ShowVersion << true << ""
                            << "";
        // The reported option loses its leading dashes ("--bogus" becomes 'bogus') and is prefixed
        // with the program name.
        QTest::newRow("unknown option") << QStringList{"--bogus"} << A::Fail << true << ""
                                        << "nimbus-evm: Unknown option 'bogus'.";
        QTest::newRow("page without address") << QStringList{"--update-page-address"} << A::Fail << true << ""
                                              << "Missing value after '--update-page-address'.";
        // An address of only a space counts as no address. Its error text is the one failure that
        // the test lets go without the "--help" hint.
        QTest::newRow("empty address") << QStringList{"--update-page-address", " "} << A::Fail << true << ""
                                       << "--update-page-address needs an address";
        // A positional argument is not accepted; it is quoted back in the error.
        QTest::newRow("stray argument") << QStringList{"file.ini"} << A::Fail << true << ""
                                        << "Unexpected argument: file.ini";
    }

    void arguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(ProgramOptions::Action, action);
        QFETCH(bool, enabled);
        QFETCH(QString, page);
        QFETCH(QString, error);

        ProgramOptions options;
        // parse is given the whole argument vector, so "nimbus-evm" is put in front as the program
        // name.
        QCOMPARE(options.parse(QStringList{"nimbus-evm"} + arguments), action);
        if (action == ProgramOptions::Action::Fail) {
            // The full error text doubles as the failure message, so a mismatch shows what parse
            // really said.
            QVERIFY2(options.errorText().contains(error), qPrintable(options.errorText()));
            // Every failure text except the empty-address one must end by pointing at "nimbus-evm
            // --help".
            QVERIFY(options.errorText().contains("Try 'nimbus-evm --help'") || error.contains("needs an address"));
            return;
        }
        // Starting from default-constructed Settings isolates what the command line alone changes.
        const UpdateCheck::Settings settings = options.applyTo(UpdateCheck::Settings());
        QCOMPARE(settings.enabled, enabled);
        QCOMPARE(settings.pageAddress, page);
    }

    // applyTo layers the command line over the settings read from the user's file: with no options
    // the user's page and flag come through unchanged.
    void commandLineOverridesTheUsersSettings()
    {
        UpdateCheck::Settings user;
        user.enabled = true;
        user.pageAddress = QStringLiteral("http://user.page/");
        ProgramOptions none;
        QCOMPARE(none.parse({"nimbus-evm"}), ProgramOptions::Action::Run);
        QCOMPARE(none.applyTo(user).pageAddress, QStringLiteral("http://user.page/"));
        QVERIFY(none.applyTo(user).enabled);

        // Switched off by the user: the command line cannot switch it on, only name a page.
        user.enabled = false;
        // Naming a page while the user has switched the check off changes only the page; enabled
        // stays false.
        ProgramOptions page;
        QCOMPARE(page.parse({"nimbus-evm", "--update-page-address", "http://cli.page/"}), ProgramOptions::Action::Run);
        QCOMPARE(page.applyTo(user).pageAddress, QStringLiteral("http://cli.page/"));
        QVERIFY(!page.applyTo(user).enabled);
    }

    // The help text must name every option and the [UpdateCheck] keys that the user's file can
    // hold.
    void helpNamesTheOptionsAndTheSettings()
    {
        ProgramOptions options;
        QCOMPARE(options.parse({"nimbus-evm", "--help"}), ProgramOptions::Action::ShowHelp);
        const QString help = options.helpText();
        for (const char* part : {"--no-update-check", "--update-page-address <url>", "--help", "--version",
                                 "[UpdateCheck]", "Enabled=false", "PageAddress=URL"})
            QVERIFY2(help.contains(QLatin1String(part)), part);
        // versionText is static and needs no parse; its text ends in a newline so it can be
        // printed as is.
        QCOMPARE(ProgramOptions::versionText(), QStringLiteral("nimbus-evm 4.7.3.0\n"));
    }

    // asksForText works on raw argc/argv before any parsing. It answers true only for an exact
    // --help, -h, --version or -v that comes before a "--".
    void textRequestsAreFoundWithoutParsing_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("asks");
        QTest::newRow("none") << QStringList{} << false;
        QTest::newRow("help") << QStringList{"--help"} << true;
        // Qt's own options such as "-platform offscreen" in front do not hide the request.
        QTest::newRow("-h among others") << QStringList{"-platform", "offscreen", "-h"} << true;
        QTest::newRow("version") << QStringList{"--version"} << true;
        QTest::newRow("-v") << QStringList{"-v"} << true;
        // After "--" nothing counts as an option, so the "--help" behind it is not a request.
        QTest::newRow("after --") << QStringList{"--", "--help"} << false;
        // Only exact matches count: a longer word beginning with "--help" does not.
        QTest::newRow("as a value's look-alike") << QStringList{"--helpful"} << false;
        QTest::newRow("options") << QStringList{"--no-update-check"} << false;
    }

    void textRequestsAreFoundWithoutParsing()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, asks);
        // storage owns the bytes that argv points into, and it must outlive the call to
        // asksForText.
        QList<QByteArray> storage{"nimbus-evm"};
        for (const QString& argument : arguments)
            storage << argument.toLocal8Bit();
        QVector<char*> argv;
        // The loop takes each element by reference, so data() points into the list's own arrays; a
        // copy per iteration would leave argv with dangling pointers.
        for (QByteArray& argument : storage)
            argv << argument.data();
        QCOMPARE(ProgramOptions::asksForText(argv.size(), argv.data()), asks);
    }
};

// Runs with a QCoreApplication only, since parsing needs no windows.
QTEST_GUILESS_MAIN(TestProgramOptions)

#include "tst_programoptions.moc"

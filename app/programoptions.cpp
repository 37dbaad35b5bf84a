// SPDX-License-Identifier: GPL-3.0-or-later
#include "programoptions.h"

#include "logformat.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstring>

namespace {
// The program's name, which begins the version line and every error message, so that both read as
// coming from nimbus-evm.
const char* const ProgramName = "nimbus-evm";
} // namespace

// Scans the raw arguments before any application object exists, and returns true at the first
// argument that exactly matches one of the help or version flags. Everything after "--" is
// positional, so "nimbus-evm -- -h" gives false.
bool ProgramOptions::asksForText(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (std::strcmp(argument, "--") == 0)
            return false;
        for (const char* option : {"-h", "--help", "-?", "--help-all", "-v", "--version"}) {
            if (std::strcmp(argument, option) == 0)
                return true;
        }
    }
    return false;
}

// The program name and LogFormat's version on one line, ending in a newline so that the caller can
// write it straight to a stream.
QString ProgramOptions::versionText()
{
    return QStringLiteral("%1 %2\n").arg(QLatin1String(ProgramName), LogFormat::programVersion());
}

ProgramOptions::Action ProgramOptions::parse(const QStringList& arguments)
{
    // A fresh parser on each call, so no option or error is carried over from an earlier parse.
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Evaluation program for the NIMBUS time-of-flight sensors (NimbusA, NimbusB, NimbusC) on their evaluation "
        "module.\n\nOn the first activation of a sensor module the program looks for newer EVM software on the "
        "sensor's product web page. The user's configuration file can switch this off or name another page: "
        "group [UpdateCheck], keys Enabled=false and PageAddress=URL. The options below override both for one "
        "run."));
    // addHelpOption also accepts --help-all, which is why the help test below asks for "help-all"
    // by name as well.
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption noUpdateCheck(QStringLiteral("no-update-check"),
                                           QStringLiteral("Do not look for newer EVM software in this run."));
    const QCommandLineOption updatePage(QStringLiteral("update-page-address"),
                                        QStringLiteral("Look for newer EVM software on the page at <url> (http or "
                                                       "https, for example a local mirror) instead of the sensor's "
                                                       "product page."),
                                        QStringLiteral("url"));
    parser.addOption(noUpdateCheck);
    parser.addOption(updatePage);

    // parse rather than process: on an unknown option it returns false instead of printing and
    // exiting, so the caller decides where the text goes and which exit code follows.
    const bool parsed = parser.parse(arguments);
    // Taken after all options are added, so the help lists both update-check options.
    itsHelpText = parser.helpText();
    // Help and version win over mistakes elsewhere on the line.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all")))
        return Action::ShowHelp;
    if (parser.isSet(version))
        return Action::ShowVersion;
    // A line that parses cleanly can still carry a stray word. For example, "nimbus-evm foo" is
    // refused with "Unexpected argument: foo".
    if (!parsed || !parser.positionalArguments().isEmpty()) {
        const QString what = parsed
                                 ? QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments().first())
                                 : parser.errorText();
        itsErrorText =
            QStringLiteral("%1: %2\nTry '%1 --help' for the options.\n").arg(QLatin1String(ProgramName), what);
        return Action::Fail;
    }
    itsNoUpdateCheck = parser.isSet(noUpdateCheck);
    // An option that is not set gives an empty value. Trimming makes an address of spaces only
    // count as empty.
    itsUpdatePageAddress = parser.value(updatePage).trimmed();
    // For example, "--update-page-address ' '" is set but trims to nothing, so it fails here
    // instead of silently keeping the user's page.
    if (parser.isSet(updatePage) && itsUpdatePageAddress.isEmpty()) {
        itsErrorText = QStringLiteral("%1: --update-page-address needs an address\n").arg(QLatin1String(ProgramName));
        return Action::Fail;
    }
    return Action::Run;
}

// Works on a copy and changes only what this command line set. --no-update-check can only switch
// the check off, never on, and an empty address leaves the configured page in place.
UpdateCheck::Settings ProgramOptions::applyTo(UpdateCheck::Settings settings) const
{
    if (itsNoUpdateCheck)
        settings.enabled = false;
    if (!itsUpdatePageAddress.isEmpty())
        settings.pageAddress = itsUpdatePageAddress;
    return settings;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef PROGRAMOPTIONS_H
#define PROGRAMOPTIONS_H

#include "updatecheck.h"

#include <QString>
#include <QStringList>

// The program's command line (Qt's own options, such as -platform, are taken
// by the application object before):
//   --no-update-check             no update check in this run
//   --update-page-address URL     the update check reads this page
//   -h, --help, -v, --version
class ProgramOptions
{
public:
    enum class Action { Run, ShowHelp, ShowVersion, Fail };

    // arguments: as QCoreApplication::arguments(), the program first.
    Action parse(const QStringList& arguments);

    // Whether help or the version was asked for: answered before the
    // application object exists, so that no display is needed for it.
    static bool asksForText(int argc, char** argv);

    // Valid after parse.
    QString helpText() const { return itsHelpText; }
    static QString versionText();
    // Why the arguments were refused, with the hint to --help.
    QString errorText() const { return itsErrorText; }

    // The user's settings with this command line's overrides.
    UpdateCheck::Settings applyTo(UpdateCheck::Settings settings) const;

private:
    bool itsNoUpdateCheck = false;
    QString itsUpdatePageAddress;
    QString itsHelpText;
    QString itsErrorText;
};

#endif // PROGRAMOPTIONS_H

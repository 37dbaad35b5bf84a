// SPDX-License-Identifier: GPL-3.0-or-later
#include "instanceguard.h"
#include "kelapplication.h"
#include "programoptions.h"
#include "startup.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    // Help and version need neither a display nor the instance.
    if (ProgramOptions::asksForText(argc, argv)) {
        QCoreApplication core(argc, argv);
        ProgramOptions options;
        const bool help = options.parse(QCoreApplication::arguments()) == ProgramOptions::Action::ShowHelp;
        std::fputs(qPrintable(help ? options.helpText() : ProgramOptions::versionText()), stdout);
        return 0;
    }

    // One program per user: a second copy would open the module the first holds.
    InstanceGuard guard(InstanceGuard::userKey(InstanceGuard::ProgramKey));
    const bool anotherInstanceRunning = !guard.tryClaimInstance();

    KelGui::KelApplication application(argc, argv, 0);
    ProgramOptions options;
    if (options.parse(QCoreApplication::arguments()) == ProgramOptions::Action::Fail) {
        std::fputs(qPrintable(options.errorText()), stderr);
        return 1;
    }
    return Startup::run(application, anotherInstanceRunning, options);
}

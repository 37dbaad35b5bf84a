// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorder.h"
#include "recorderoptions.h"
#include "terminationsignals.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    // Built before parsing, because QCoreApplication::arguments reads from the application object.
    QCoreApplication application(argc, argv);
    RecorderOptions options;
    // Help and version go to standard output and exit with Done. A refused line goes to standard
    // error and exits with BadOption.
    switch (options.parse(QCoreApplication::arguments())) {
    case RecorderOptions::Action::ShowHelp:
        std::fputs(qPrintable(options.helpText()), stdout);
        return RecorderOptions::Done;
    case RecorderOptions::Action::ShowVersion:
        std::fputs(qPrintable(RecorderOptions::versionText()), stdout);
        return RecorderOptions::Done;
    case RecorderOptions::Action::Fail:
        std::fputs(qPrintable(options.errorText()), stderr);
        return RecorderOptions::BadOption;
    case RecorderOptions::Action::Run:
        break;
    }

    // Before the module is opened: a Ctrl-C while waiting for it ends cleanly too.
    TerminationSignals terminations;
    Recorder recorder(options);
    int exitCode = RecorderOptions::Done;
    // Stores the code for the return below. QCoreApplication::exit only stops an event loop that
    // is already running.
    QObject::connect(&recorder, &Recorder::finished, &application, [&exitCode](int code, const QString& message) {
        exitCode = code;
        if (!message.isEmpty())
            std::fprintf(stderr, "nimbus-evm-record: %s\n", qPrintable(message));
        QCoreApplication::exit(code);
    });
    // A termination signal asks the recorder to stop.
    QObject::connect(&terminations, &TerminationSignals::received, &recorder, &Recorder::stop);
    recorder.start();
    // start can already have finished, for example when the output file exists. exec is then
    // skipped, because the earlier exit call would not end it and it would wait forever.
    if (!recorder.isFinished())
        application.exec();
    return exitCode;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "logwindow.h"

#include "ui_logwindow.h"

LogWindow::LogWindow()
    : QWidget(nullptr),
      itsUi(new Ui::LogWindow)
{
    // setupUi connects on_pbClearErrorLog_clicked by name.
    itsUi->setupUi(this);
    // Once the document holds more than MaximumLines blocks, it drops the oldest. Each append adds
    // at least one block, so older messages disappear first.
    itsUi->teErrorLog->document()->setMaximumBlockCount(MaximumLines);
}

LogWindow::~LogWindow() = default;

void LogWindow::appendMessage(const QString& message)
{
    itsUi->teErrorLog->append(message);
}

void LogWindow::appendReport(QString report)
{
    // CRLF is turned into LF first, so the trimming loops below only see single characters. For
    // example, "\r\nabc\r\n" becomes "\nabc\n" and then "abc"; line breaks inside the report stay.
    report.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    while (report.endsWith(QLatin1Char('\n')) || report.endsWith(QLatin1Char('\r')))
        report.chop(1);
    while (report.startsWith(QLatin1Char('\n')) || report.startsWith(QLatin1Char('\r')))
        report.remove(0, 1);
    appendMessage(report);
}

QString LogWindow::text() const
{
    return itsUi->teErrorLog->toPlainText();
}

QTextEdit* LogWindow::textView() const
{
    return itsUi->teErrorLog;
}

void LogWindow::on_pbClearErrorLog_clicked()
{
    // Clearing removes all text, while the block limit set in the constructor stays in force.
    itsUi->teErrorLog->clear();
}

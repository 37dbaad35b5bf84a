#include "logwindow.h"

#include "ui_logwindow.h"

LogWindow::LogWindow()
    : QWidget(nullptr)
    , itsUi(new Ui::LogWindow)
{
    // setupUi connects on_pbClearErrorLog_clicked by name.
    itsUi->setupUi(this);
    itsUi->teErrorLog->document()->setMaximumBlockCount(MaximumLines);
}

LogWindow::~LogWindow() = default;

void LogWindow::appendMessage(const QString& message)
{
    itsUi->teErrorLog->append(message);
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
    itsUi->teErrorLog->clear();
}

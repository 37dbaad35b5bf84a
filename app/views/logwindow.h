// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LOGWINDOW_H
#define LOGWINDOW_H

#include <QWidget>

#include <memory>

class QTextEdit;

namespace Ui {
class LogWindow;
}

// Top-level window collecting the program's diagnostic lines; keeps the last
// 1000 and can be cleared. Closing it only hides it.
class LogWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int MaximumLines = 1000;

    LogWindow();
    ~LogWindow() override;

    void appendMessage(const QString& message);
    // A report as it would go to the log file: shown without the line ends
    // around it, so that it makes no empty lines.
    void appendReport(QString report);
    QString text() const;
    QTextEdit* textView() const;

public slots:
    void on_pbClearErrorLog_clicked();

private:
    std::unique_ptr<Ui::LogWindow> itsUi;
};

#endif

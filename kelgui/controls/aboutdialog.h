// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef KELGUI_CONTROLS_ABOUTDIALOG_H
#define KELGUI_CONTROLS_ABOUTDIALOG_H

#include <QDialog>
#include <QString>

namespace KelGui {
namespace Controls {

namespace Ui {
class AboutDialog;
}

// Product name and version (from the process-wide version information), the Qt
// version, the libraries the program uses with their licences, and on request
// the build information, which is also copied to the clipboard.
class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AboutDialog(QWidget* parent = nullptr);
    ~AboutDialog() override;

    // Repository hashes shown in the build information; empty (not shown)
    // unless a program sets them, once, before the dialog is used.
    static void setRepositoryHashes(QString projectHash, QString frameworkHash);

    // The build information as shown (rich text) and as copied (plain text).
    static QString buildInformation();
    static QString plainText(QString richText);

private slots:
    void on_pbShowDetailInfo_clicked();

private:
    Ui::AboutDialog* itsUi;
};

} // namespace Controls
} // namespace KelGui

#endif

// SPDX-License-Identifier: GPL-3.0-or-later
#include "userdialogs.h"

#include <QFileDialog>
#include <QMessageBox>

void UserDialogs::information(QWidget* parent, const QString& title, const QString& text)
{
    // The box has a single Ok button, so there is no answer to return.
    QMessageBox::information(parent, title, text, QMessageBox::Ok);
}

void UserDialogs::warning(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::warning(parent, title, text, QMessageBox::Ok);
}

bool UserDialogs::question(QWidget* parent, const QString& title, const QString& text)
{
    // NoButton as the default leaves both buttons undecided. Closing the box with Escape or the
    // close button does not return Yes, so it counts as false.
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton)
           == QMessageBox::Yes;
}

QString UserDialogs::openFileName(QWidget* parent, const QString& caption, const QString& directory,
                                  const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, directory, filter);
}

QString UserDialogs::saveFileName(QWidget* parent, const QString& caption, const QString& directory,
                                  const QString& filter, const QString& defaultSuffix)
{
    // A dialog object is used, not the static helper, because only the object can set a default
    // suffix.
    QFileDialog dialog(parent, caption, directory, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    // A cancelled dialog, or an accepted one with no selection, gives an empty name, the same as a
    // cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

QString UserDialogs::fileFilter(const QString& description, const QString& extension)
{
    // The extension is listed both lowered and uppered. For example, ("Trace Files", "Trc") gives
    // "Trace Files (*.trc *.TRC)".
    return QStringLiteral("%1 (*.%2 *.%3)").arg(description, extension.toLower(), extension.toUpper());
}

// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef USERDIALOGS_H
#define USERDIALOGS_H

#include <QString>

class QWidget;

// The program's questions and notices to the user: message boxes and file
// dialogs. Everything that asks or tells the user goes through one of these,
// so that a test can answer in place of the user (derive and override)
// instead of being blocked by a modal box.
class UserDialogs
{
public:
    virtual ~UserDialogs() = default;

    virtual void information(QWidget* parent, const QString& title, const QString& text);
    virtual void warning(QWidget* parent, const QString& title, const QString& text);
    // Yes and No, neither the default; true for Yes.
    virtual bool question(QWidget* parent, const QString& title, const QString& text);

    // The chosen file, or empty when the user cancelled.
    virtual QString openFileName(QWidget* parent, const QString& caption, const QString& directory,
                                 const QString& filter);
    // A name typed without an extension gets `defaultSuffix`; the dialog asks
    // before a file is replaced.
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& directory,
                                 const QString& filter, const QString& defaultSuffix);

    // A file-dialog filter that matches the extension in lower and upper case
    // ("Configuration Files (*.ini *.INI)"): the file system is case
    // sensitive here, and files from other systems often end in ".INI".
    static QString fileFilter(const QString& description, const QString& extension);
};

#endif // USERDIALOGS_H

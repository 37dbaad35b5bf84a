// SPDX-License-Identifier: GPL-3.0-or-later
#include "recentfilesmenu.h"

#include "configurationcommands.h"

#include <QDir>

RecentFilesMenu::RecentFilesMenu(ConfigurationCommands* commands, QWidget* parent)
    : QMenu(tr("Recent Configurations"), parent),
      itsCommands(commands)
{
    // The entries are rebuilt each time the menu opens, so they always match the store at that
    // moment without listening for changes.
    connect(this, &QMenu::aboutToShow, this, &RecentFilesMenu::fill);
    refresh();
}

void RecentFilesMenu::refresh()
{
    // Disabling menuAction greys out the submenu's entry in its parent menu.
    menuAction()->setEnabled(!itsCommands->isLocked() && !itsCommands->store().recentFiles().isEmpty());
}

void RecentFilesMenu::fill()
{
    // Removes the entries of the previous opening, which would otherwise pile up.
    clear();
    const QStringList files = itsCommands->store().recentFiles();
    for (int i = 0; i < files.size(); ++i) {
        const QString path = files.at(i);
        // An "&" in a file name would otherwise become a mnemonic and vanish.
        QString text = QDir::toNativeSeparators(path);
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // The "&" before the number makes the digit the entry's keyboard mnemonic, for example "&1
        // /home/a.cfg" for the newest file.
        QAction* action = addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(text));
        action->setToolTip(QDir::toNativeSeparators(path));
        // The path is captured by value, so each entry keeps its own file even though `files` goes
        // away when fill returns.
        connect(action, &QAction::triggered, itsCommands, [this, path] { itsCommands->openRecent(path); });
    }
    addSeparator();
    connect(addAction(tr("Clear Recent Files")), &QAction::triggered, this, [this] {
        itsCommands->clearRecentFiles();
        // The list is now empty, so the menu becomes unavailable.
        refresh();
    });
}

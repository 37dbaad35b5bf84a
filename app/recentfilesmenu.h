// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef RECENTFILESMENU_H
#define RECENTFILESMENU_H

#include <QMenu>

class ConfigurationCommands;

// "Recent Configurations" in the File menu: the files the configuration was
// last saved to or loaded from, newest first, then "Clear Recent Files".
// Filled each time it opens; unavailable while the list is empty or the
// configuration is locked. Its entries are files, not commands, so it is an
// ordinary menu rather than intents.
class RecentFilesMenu : public QMenu
{
    Q_OBJECT

public:
    RecentFilesMenu(ConfigurationCommands* commands, QWidget* parent);

    // Enables or disables the menu for the current list and lock.
    void refresh();

private:
    void fill();

    ConfigurationCommands* itsCommands;
};

#endif // RECENTFILESMENU_H

// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef CONFIGURATIONCOMMANDS_H
#define CONFIGURATIONCOMMANDS_H

#include "configurationstore.h"
#include "userdialogs.h"

#include <QObject>

namespace KelGui {
namespace Intents {
class IntentUpdateParameter;
}
} // namespace KelGui

// The menu's configuration commands: save and load the user's configuration,
// save it as and open it from a file of the user's choice, and the recently
// used files. Each tells the user how it went: "Configuration saved." or
// "Configuration loaded." only when it really happened, otherwise a warning
// that names the file and the reason.
class ConfigurationCommands : public QObject
{
    Q_OBJECT

public:
    // window: the parent of the boxes and dialogs.
    ConfigurationCommands(ConfigurationStore::Widgets widgets, QWidget* window);

    ConfigurationStore& store() { return itsStore; }

    // Who asks and tells the user; by default Qt's boxes and file dialogs.
    // Not owned; null brings the default back.
    void setDialogs(UserDialogs* dialogs);
    UserDialogs* dialogs() const { return itsDialogs; }

    void save();
    void load();
    void saveAs();
    void open();
    // A file of the recent list; one that is gone leaves the list.
    void openRecent(const QString& path);
    void clearRecentFiles() { itsStore.clearRecentFiles(); }

    // While locked nothing is saved or loaded, and the configuration intents
    // are disabled (an automation client owns the settings while it is
    // connected). Updates the intents.
    void setLocked(bool locked);
    bool isLocked() const { return itsLocked; }
    // What the configuration intents' "_update" slots answer.
    void updateIntent(KelGui::Intents::IntentUpdateParameter* parameter) const;

    // "Configuration Files (*.ini *.INI)".
    static QString fileFilter();

private:
    bool loadFile(const QString& path);
    void reportSave(const ConfigurationStore::Result& result);
    bool reportLoad(const ConfigurationStore::Result& result);
    QString title() const;
    QString startFolder() const;

    ConfigurationStore itsStore;
    QWidget* itsWindow;
    UserDialogs itsDefaultDialogs;
    UserDialogs* itsDialogs;
    bool itsLocked;
};

#endif // CONFIGURATIONCOMMANDS_H

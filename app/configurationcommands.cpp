// SPDX-License-Identifier: GPL-3.0-or-later
#include "configurationcommands.h"

#include "Tools/versioninfo.h"
#include "intents/intentmanager.h"
#include "intents/intentupdateparameter.h"

#include <QDir>
#include <QFileInfo>

// The store's organisation and application come from the version info's company and product names,
// and these name the user's own QSettings file; the dialogs start as the default instance this
// object owns.
ConfigurationCommands::ConfigurationCommands(ConfigurationStore::Widgets widgets, QWidget* window)
    : QObject(nullptr),
      itsStore(std::move(widgets), KelCore::Tools::VersionInfo::global().companyNameString(),
               KelCore::Tools::VersionInfo::global().productNameString()),
      itsWindow(window),
      itsDialogs(&itsDefaultDialogs),
      itsLocked(false)
{
}

void ConfigurationCommands::setDialogs(UserDialogs* dialogs)
{
    // Null falls back to the owned default, so itsDialogs is never null and the commands below can
    // call it without checking.
    itsDialogs = dialogs ? dialogs : &itsDefaultDialogs;
}

QString ConfigurationCommands::fileFilter()
{
    return UserDialogs::fileFilter(tr("Configuration Files"), QStringLiteral("ini"));
}

QString ConfigurationCommands::title() const
{
    return KelCore::Tools::VersionInfo::global().productNameString();
}

QString ConfigurationCommands::startFolder() const
{
    // Recent files come newest first, so the folder of the newest file whose folder still exists
    // wins; if none of them qualifies, or the list is empty, the home folder is used.
    for (const QString& file : itsStore.recentFiles()) {
        const QString folder = QFileInfo(file).absolutePath();
        if (QFileInfo(folder).isDir())
            return folder;
    }
    return QDir::homePath();
}

void ConfigurationCommands::save()
{
    // While locked, the command does nothing and shows no dialog at all, neither success nor
    // warning.
    if (itsLocked)
        return;
    reportSave(itsStore.save());
}

void ConfigurationCommands::load()
{
    if (itsLocked)
        return;
    reportLoad(itsStore.load());
}

void ConfigurationCommands::saveAs()
{
    if (itsLocked)
        return;
    const QString path = itsDialogs->saveFileName(itsWindow, tr("Save Configuration As"), startFolder(), fileFilter(),
                                                  QStringLiteral("ini"));
    // An empty path means the user cancelled the dialog, which is neither saved nor reported.
    if (path.isEmpty())
        return;
    const ConfigurationStore::Result result = itsStore.saveTo(path);
    // Only a save that reached the disk joins the recent list; a failed one is still reported as a
    // warning.
    if (result.ok)
        itsStore.addRecentFile(path);
    reportSave(result);
}

void ConfigurationCommands::open()
{
    if (itsLocked)
        return;
    const QString path = itsDialogs->openFileName(itsWindow, tr("Open Configuration"), startFolder(), fileFilter());
    if (!path.isEmpty())
        loadFile(path);
}

void ConfigurationCommands::openRecent(const QString& path)
{
    if (itsLocked)
        return;
    if (!QFileInfo::exists(path)) {
        itsStore.removeRecentFile(path);
        // A default Result has ok false, so reportLoad shows it as a load warning naming the
        // vanished file.
        ConfigurationStore::Result gone;
        gone.fileName = path;
        gone.reason = tr("The file does not exist any more; it has been removed from the recent files.");
        reportLoad(gone);
        return;
    }
    loadFile(path);
}

bool ConfigurationCommands::loadFile(const QString& path)
{
    // The file joins the recent list only after it has been applied; the return value tells the
    // caller whether loading worked.
    if (!reportLoad(itsStore.loadFrom(path)))
        return false;
    itsStore.addRecentFile(path);
    return true;
}

void ConfigurationCommands::reportSave(const ConfigurationStore::Result& result)
{
    if (result.ok)
        itsDialogs->information(itsWindow, title(), tr("Configuration saved."));
    else
        itsDialogs->warning(itsWindow, title(),
                            tr("Could not save the configuration to\n%1\n\n%2")
                                .arg(QDir::toNativeSeparators(result.fileName), result.reason));
}

bool ConfigurationCommands::reportLoad(const ConfigurationStore::Result& result)
{
    if (result.ok)
        itsDialogs->information(itsWindow, title(), tr("Configuration loaded."));
    else
        itsDialogs->warning(itsWindow, title(),
                            tr("Could not load the configuration from\n%1\n\n%2")
                                .arg(QDir::toNativeSeparators(result.fileName), result.reason));
    return result.ok;
}

void ConfigurationCommands::setLocked(bool locked)
{
    // Skipping an unchanged state saves a needless round of intent updates.
    if (itsLocked == locked)
        return;
    itsLocked = locked;
    KelGui::Intents::IntentManager::instance()->updateIntents();
}

void ConfigurationCommands::updateIntent(KelGui::Intents::IntentUpdateParameter* parameter) const
{
    // The answer can only narrow: a disable already set stays, and locking adds one.
    parameter->setEnabled(parameter->isEnabled() && !itsLocked);
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "configurationstore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryFile>

#include <algorithm>

namespace {

const QString DataFileKey = QStringLiteral("leDataFile");
const QString RecentFilesKey = QStringLiteral("RecentConfigurations/files");

QString tr(const char* text)
{
    return QCoreApplication::translate("ConfigurationStore", text);
}

ConfigurationStore::Result failure(const QString& fileName, const QString& reason)
{
    ConfigurationStore::Result result;
    result.fileName = fileName;
    result.reason = reason;
    return result;
}

ConfigurationStore::Result success(const QString& fileName)
{
    ConfigurationStore::Result result;
    result.ok = true;
    result.fileName = fileName;
    return result;
}

// QSettings only says that writing failed; the user needs to know what to change.
QString writeFailure(const QString& path)
{
    const QFileInfo file(path);
    if (file.isDir())
        return tr("A folder has this name.");
    QString folder = file.absolutePath();
    while (!QFileInfo::exists(folder) && !QDir(folder).isRoot())
        folder = QFileInfo(folder).absolutePath();
    const QFileInfo existing(folder);
    if (!existing.isDir())
        return tr("%1 is a file, not a folder.").arg(QDir::toNativeSeparators(folder));
    if (!existing.isWritable())
        return tr("There is no permission to write in %1.").arg(QDir::toNativeSeparators(folder));
    if (file.exists() && !file.isWritable())
        return tr("The file is write-protected.");
    return tr("The file could not be written.");
}

} // namespace

ConfigurationStore::ConfigurationStore(Widgets widgets, QString organisation, QString application)
    : itsWidgets(std::move(widgets)),
      itsOrganisation(std::move(organisation)),
      itsApplication(std::move(application))
{
}

ConfigurationStore::~ConfigurationStore() = default;

std::unique_ptr<QSettings> ConfigurationStore::openUserFile() const
{
    // A new object for every use: QSettings keeps the first error it met for
    // its whole life, so a long-lived one would report a fixed problem forever.
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, itsOrganisation, itsApplication);
}

QString ConfigurationStore::fileName() const
{
    return openUserFile()->fileName();
}

bool ConfigurationStore::isUserFile(const QString& path) const
{
    return QFileInfo(path).absoluteFilePath() == QFileInfo(fileName()).absoluteFilePath();
}

ConfigurationStore::Result ConfigurationStore::save() const
{
    std::unique_ptr<QSettings> settings = openUserFile();
    write(*settings);
    return finishWriting(*settings);
}

ConfigurationStore::Result ConfigurationStore::saveTo(const QString& path) const
{
    // The user's own file also holds the recent files, which clearing would lose.
    if (isUserFile(path))
        return save();
    QSettings settings(path, QSettings::IniFormat);
    settings.clear();
    write(settings);
    return finishWriting(settings);
}

void ConfigurationStore::write(QSettings& settings) const
{
    for (const QComboBox* box : itsWidgets.comboBoxes)
        settings.setValue(box->objectName(), box->currentIndex());
    for (const QSpinBox* box : itsWidgets.spinBoxes)
        settings.setValue(box->objectName(), box->value());
    for (const QCheckBox* box : itsWidgets.checkBoxes)
        settings.setValue(box->objectName(), box->checkState() == Qt::Checked);
    if (itsWidgets.dataFile)
        settings.setValue(DataFileKey, itsWidgets.dataFile->text());
}

ConfigurationStore::Result ConfigurationStore::finishWriting(QSettings& settings) const
{
    // Only what reached the disk counts as saved.
    settings.sync();
    if (settings.status() == QSettings::NoError)
        return success(settings.fileName());
    return failure(settings.fileName(), writeFailure(settings.fileName()));
}

ConfigurationStore::Result ConfigurationStore::load()
{
    const QString path = fileName();
    const Result result = loadFrom(path);
    // The file may also exist for the recent files alone.
    if (!QFileInfo::exists(path) || result.reason == noConfiguration())
        return failure(path, tr("No configuration has been saved yet."));
    return result;
}

ConfigurationStore::Result ConfigurationStore::loadFrom(const QString& path)
{
    const QFileInfo file(path);
    if (!file.exists())
        return failure(path, tr("The file does not exist."));
    if (file.isDir())
        return failure(path, tr("It is a folder, not a file."));
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        return failure(path, tr("The file could not be read: %1").arg(source.errorString()));
    // QSettings keeps every file it has parsed, by path, and parses it again
    // only when its size changed; it reports a format error only the first
    // time. A private copy is always parsed afresh.
    QTemporaryFile copy(QDir(QDir::tempPath()).filePath(QStringLiteral("configuration-XXXXXX.ini")));
    if (!copy.open() || copy.write(source.readAll()) != source.size() || !copy.flush())
        return failure(path, tr("The file could not be read: %1").arg(copy.errorString()));
    copy.close();
    QSettings settings(copy.fileName(), QSettings::IniFormat);
    // Reading every key parses the whole file; only then does status() tell.
    (void)settings.allKeys();
    if (settings.status() != QSettings::NoError)
        return failure(path, tr("The file is not in INI format."));
    // A file of something else would reset every widget to nothing.
    if (!holdsConfiguration(settings))
        return failure(path, noConfiguration());
    apply(settings);
    return success(path);
}

QString ConfigurationStore::noConfiguration()
{
    return tr("The file holds no configuration of this program.");
}

bool ConfigurationStore::holdsConfiguration(const QSettings& settings) const
{
    if (settings.contains(DataFileKey))
        return true;
    QList<const QWidget*> widgets;
    for (const QComboBox* box : itsWidgets.comboBoxes)
        widgets << box;
    for (const QSpinBox* box : itsWidgets.spinBoxes)
        widgets << box;
    for (const QCheckBox* box : itsWidgets.checkBoxes)
        widgets << box;
    return std::any_of(widgets.begin(), widgets.end(),
                       [&](const QWidget* widget) { return settings.contains(widget->objectName()); });
}

void ConfigurationStore::apply(const QSettings& settings)
{
    // A missing key gives an empty text, index 0, value 0 (the spin box's
    // minimum) or unchecked.
    if (itsWidgets.dataFile)
        itsWidgets.dataFile->setText(settings.value(DataFileKey).toString());
    for (QComboBox* box : itsWidgets.comboBoxes) {
        // An index beyond the items offered now (a stored 8 x 8 before a
        // module is there) would leave the box without a current item.
        if (box->count() > 0)
            box->setCurrentIndex(qBound(0, settings.value(box->objectName()).toInt(), box->count() - 1));
    }
    for (QSpinBox* box : itsWidgets.spinBoxes)
        box->setValue(settings.value(box->objectName()).toInt());
    for (QCheckBox* box : itsWidgets.checkBoxes) {
        if (!box->isEnabled() && itsWidgets.keptWhileDisabled.contains(box))
            continue;
        box->setChecked(settings.value(box->objectName()).toBool());
    }
}

QStringList ConfigurationStore::recentFiles() const
{
    return openUserFile()->value(RecentFilesKey).toStringList().mid(0, MaximumRecentFiles);
}

void ConfigurationStore::addRecentFile(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList files = recentFiles();
    files.removeAll(absolute);
    files.prepend(absolute);
    storeRecentFiles(files.mid(0, MaximumRecentFiles));
}

void ConfigurationStore::removeRecentFile(const QString& path)
{
    QStringList files = recentFiles();
    files.removeAll(QFileInfo(path).absoluteFilePath());
    storeRecentFiles(files);
}

void ConfigurationStore::clearRecentFiles()
{
    storeRecentFiles({});
}

void ConfigurationStore::storeRecentFiles(const QStringList& files)
{
    // A convenience: when the user's file cannot be written, the list is
    // simply not remembered (saving the configuration itself reports why).
    std::unique_ptr<QSettings> settings = openUserFile();
    if (files.isEmpty())
        settings->remove(RecentFilesKey);
    else
        settings->setValue(RecentFilesKey, files);
    settings->sync();
}

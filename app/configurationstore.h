// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef CONFIGURATIONSTORE_H
#define CONFIGURATIONSTORE_H

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSettings;
class QSpinBox;
class QWidget;

// The control panel as a configuration: an INI file with one key per widget
// (the widget's object name) in one flat group, kept in the user's own
// configuration file (QSettings, user scope) or in a file the user picks.
// Loading sets the widgets without blocking their signals, so every change
// runs its handler, in the order of the lists: the zone mode before the
// iterations it would otherwise override.
class ConfigurationStore
{
public:
    // The widgets of a configuration, in the order they are written and applied.
    struct Widgets
    {
        QList<QComboBox*> comboBoxes;  // current index
        QList<QSpinBox*> spinBoxes;    // value
        QList<QCheckBox*> checkBoxes;  // checked
        QLineEdit* dataFile = nullptr; // text, key "leDataFile"
        // Left alone by a load while disabled: their state then belongs to
        // someone else (the log file of a connected automation client).
        QList<QWidget*> keptWhileDisabled;
    };

    struct Result
    {
        bool ok = false;
        QString fileName;
        // Why it failed, as a sentence for the user.
        QString reason;
    };

    static constexpr int MaximumRecentFiles = 8;

    // organisation and application name the user's file (QSettings user scope).
    ConfigurationStore(Widgets widgets, QString organisation, QString application);
    ~ConfigurationStore();

    // The user's own configuration file.
    QString fileName() const;

    // Writes the widgets to the user's file and waits until it is on disk.
    Result save() const;
    // Applies the user's file; a missing, unreadable or foreign file changes nothing.
    Result load();
    // The same content in a file of the user's choice; saving replaces what
    // the file held.
    Result saveTo(const QString& path) const;
    Result loadFrom(const QString& path);

    // Files saved to or loaded from, newest first, at most MaximumRecentFiles;
    // kept in the user's file.
    QStringList recentFiles() const;
    void addRecentFile(const QString& path);
    void removeRecentFile(const QString& path);
    void clearRecentFiles();

private:
    std::unique_ptr<QSettings> openUserFile() const;
    bool isUserFile(const QString& path) const;
    void write(QSettings& settings) const;
    Result finishWriting(QSettings& settings) const;
    static QString noConfiguration();
    bool holdsConfiguration(const QSettings& settings) const;
    void apply(const QSettings& settings);
    void storeRecentFiles(const QStringList& files);

    Widgets itsWidgets;
    QString itsOrganisation;
    QString itsApplication;
};

#endif // CONFIGURATIONSTORE_H

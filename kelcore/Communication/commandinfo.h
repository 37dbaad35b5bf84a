// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef COMMANDINFO_H
#define COMMANDINFO_H

#include "Tools/delegate.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace KelCore {
namespace Communication {

// A command as a flat list of named text properties that a user can inspect
// and edit, and from which the command registry rebuilds the telegram and
// the com object (CommandManager::convertToComObject).
//
// Each property has a value and a type text ("hex" for a hexadecimal
// number, "text", or whatever the command writes); out-properties are the
// values the device returns.
class CommandInfo
{
public:
    explicit CommandInfo(const QString& name);
    // Copies name, comment and properties; the copy has no validator.
    CommandInfo(const CommandInfo& other);
    CommandInfo& operator=(const CommandInfo&) = delete;
    virtual ~CommandInfo();

    // The command's name: the element its telegram names it by.
    QString name;
    QString comment;

    // Sets value and type (adding or replacing); an out-property's name is
    // also appended to outPropertyNames(), even when it is there already.
    void addProperty(const QString& propertyName, const QString& value, const QString& type, bool outProperty);
    bool containsProperty(const QString& propertyName) const;
    // Empty for a name that is no property.
    QString getPropertyValue(const QString& propertyName) const;
    QString getPropertyType(const QString& propertyName) const;
    // False, changing nothing, for a name that is no property. With
    // `validate` the validator decides at once: without one, or when it says
    // no, the old value is put back and the result is false.
    bool trySetPropertyValue(const QString& propertyName, const QString& value, bool validate);
    // The name also leaves the out-property names when it is no property.
    void removeProperty(const QString& propertyName);

    QMap<QString, QString> properties() const;
    QMap<QString, QString> propertyTypes() const;
    QStringList outPropertyNames() const;

    // Same name, comment, properties with their types, and out-property
    // names in any order; false for null.
    bool equals(const CommandInfo* other) const;

private:
    QMap<QString, QString> itsPropertyValues;
    QMap<QString, QString> itsPropertyTypes;
    QStringList itsOutPropertyNames;

public:
    // When set, a slot bool f(KelCore::Communication::CommandInfo*) that
    // says whether the info still makes a valid command.
    Tools::Delegate validator;
};

} // namespace Communication
} // namespace KelCore

#endif // COMMANDINFO_H

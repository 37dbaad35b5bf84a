// SPDX-License-Identifier: GPL-3.0-or-later
#include "commandinfo.h"

namespace KelCore {
namespace Communication {

// Keeps a command's editable properties in two maps keyed by property name, one for the value text
// and one for the type text, plus a list of out-property names. addProperty and removeProperty
// change both maps together, so containsProperty can require the name in both. trySetPropertyValue
// changes only the value map and can undo the change when validation rejects it. equals compares
// name, comment, sizes and then every entry.
CommandInfo::CommandInfo(const QString& name)
    : name(name)
{
}

CommandInfo::CommandInfo(const CommandInfo& other)
    : name(other.name),
      comment(other.comment),
      itsPropertyValues(other.itsPropertyValues),
      itsPropertyTypes(other.itsPropertyTypes),
      itsOutPropertyNames(other.itsOutPropertyNames)
{
}

CommandInfo::~CommandInfo() = default;

void CommandInfo::addProperty(const QString& propertyName, const QString& value, const QString& type, bool outProperty)
{
    // QMap::insert replaces an existing entry, so re-adding a name overwrites both its value and
    // its type.
    itsPropertyValues.insert(propertyName, value);
    itsPropertyTypes.insert(propertyName, type);
    if (outProperty)
        itsOutPropertyNames.append(propertyName);
}

bool CommandInfo::containsProperty(const QString& propertyName) const
{
    return itsPropertyValues.contains(propertyName) && itsPropertyTypes.contains(propertyName);
}

QString CommandInfo::getPropertyValue(const QString& propertyName) const
{
    return containsProperty(propertyName) ? itsPropertyValues.value(propertyName) : QString();
}

QString CommandInfo::getPropertyType(const QString& propertyName) const
{
    return containsProperty(propertyName) ? itsPropertyTypes.value(propertyName) : QString();
}

bool CommandInfo::trySetPropertyValue(const QString& propertyName, const QString& value, bool validate)
{
    if (!containsProperty(propertyName))
        return false;
    // The old value is kept so that a rejected validation can restore it.
    const QString oldValue = itsPropertyValues.value(propertyName);
    itsPropertyValues.insert(propertyName, value);
    if (!validate)
        return true;
    bool valid = false;
    // The value is already stored, so the validator judges the info as it would be after the
    // change. Both the invocation succeeding and the slot returning true are needed; a failed
    // invocation counts as a rejection.
    if (validator.invoke(Q_RETURN_ARG(bool, valid), Q_ARG(KelCore::Communication::CommandInfo*, this)) && valid)
        return true;
    // Undo: the info is left as it was before the call.
    itsPropertyValues.insert(propertyName, oldValue);
    return false;
}

void CommandInfo::removeProperty(const QString& propertyName)
{
    if (containsProperty(propertyName)) {
        itsPropertyValues.remove(propertyName);
        itsPropertyTypes.remove(propertyName);
    }
    itsOutPropertyNames.removeAll(propertyName);
}

QMap<QString, QString> CommandInfo::properties() const
{
    return itsPropertyValues;
}

QMap<QString, QString> CommandInfo::propertyTypes() const
{
    return itsPropertyTypes;
}

QStringList CommandInfo::outPropertyNames() const
{
    return itsOutPropertyNames;
}

bool CommandInfo::equals(const CommandInfo* other) const
{
    if (!other)
        return false;
    if (name != other->name || comment != other->comment)
        return false;
    // Unequal counts end the comparison early, before any per-entry lookup.
    if (itsPropertyValues.size() != other->itsPropertyValues.size()
        || itsPropertyTypes.size() != other->itsPropertyTypes.size()
        || itsOutPropertyNames.size() != other->itsOutPropertyNames.size())
        return false;
    // Each of the other info's names is looked up in this one through the getters, so a name
    // missing here reads as an empty value.
    for (auto it = other->itsPropertyValues.constBegin(); it != other->itsPropertyValues.constEnd(); ++it)
        if (getPropertyValue(it.key()) != other->getPropertyValue(it.key()))
            return false;
    for (auto it = other->itsPropertyTypes.constBegin(); it != other->itsPropertyTypes.constEnd(); ++it)
        if (getPropertyType(it.key()) != other->getPropertyType(it.key()))
            return false;
    // Only membership is checked, so the order of the out-property names does not matter.
    for (const QString& outName : other->itsOutPropertyNames)
        if (!itsOutPropertyNames.contains(outName))
            return false;
    return true;
}

} // namespace Communication
} // namespace KelCore

// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef COMMANDSET_H
#define COMMANDSET_H

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace KelCore {
namespace Communication {

class IComObject;

// Prototypes of commands by name, plus further sets. A derived set adds its
// prototypes in its constructor and nothing else, so that a copy of it (a
// plain CommandSet) holds the same commands.
//
// The set owns its prototypes and subsets; it stores clones and copies of
// what it is given, so callers keep their objects.
class CommandSet
{
public:
    CommandSet();
    // Deep: clones of the prototypes, copies of the subsets.
    CommandSet(const CommandSet& other);
    CommandSet& operator=(const CommandSet&) = delete;
    virtual ~CommandSet();

    // Stores a clone under the name, replacing an entry of that name. A null
    // command is fatal.
    void addCommand(const QString& name, IComObject* command);
    // Appends a copy of the set; a null set is fatal.
    void addSet(CommandSet* set);

    // A new clone of the prototype of that name, or null; the caller owns it.
    // The set's own prototypes win over its subsets', earlier subsets over
    // later ones.
    IComObject* createObject(const QString& name) const;
    // The set's own names in ascending order, then those of each subset in
    // the order of addition; a name known to several sets appears each time.
    QStringList commandNames() const;
    void clear();

private:
    QMap<QString, IComObject*> itsPrototypes;
    QList<CommandSet*> itsSubsets;
};

} // namespace Communication
} // namespace KelCore

#endif // COMMANDSET_H

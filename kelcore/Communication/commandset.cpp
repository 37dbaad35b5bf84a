// SPDX-License-Identifier: GPL-3.0-or-later
#include "commandset.h"

#include "icomobject.h"
#include "kelassert.h"

namespace KelCore {
namespace Communication {

// Owns prototype com objects by name and nested subsets, storing clones and copies so that nothing
// a caller passes in is kept. createObject looks in the set's own map first and then searches the
// subsets depth-first, handing out a fresh clone each time.
CommandSet::CommandSet() = default;

CommandSet::CommandSet(const CommandSet& other)
{
    for (auto it = other.itsPrototypes.constBegin(); it != other.itsPrototypes.constEnd(); ++it) {
        // A prototype whose clone fails is left out of the copy.
        if (IComObject* copy = it.value()->clone())
            itsPrototypes.insert(it.key(), copy);
    }
    for (CommandSet* subset : other.itsSubsets)
        addSet(subset);
}

CommandSet::~CommandSet()
{
    clear();
}

void CommandSet::addCommand(const QString& name, IComObject* command)
{
    KEL_ASSERT_NOT_NULL(command);
    // The old prototype of that name is freed first; if the clone below then fails, the name is
    // gone from the set.
    delete itsPrototypes.take(name);
    // A command that cannot copy itself cannot serve as a prototype.
    if (IComObject* prototype = command->clone())
        itsPrototypes.insert(name, prototype);
}

void CommandSet::addSet(CommandSet* set)
{
    KEL_ASSERT_NOT_NULL(set);
    itsSubsets.append(new CommandSet(*set));
}

IComObject* CommandSet::createObject(const QString& name) const
{
    if (IComObject* prototype = itsPrototypes.value(name)) {
        // A failing clone falls through to the subsets instead of returning null at once.
        if (IComObject* object = prototype->clone())
            return object;
    }
    for (const CommandSet* subset : itsSubsets) {
        if (IComObject* object = subset->createObject(name))
            return object;
    }
    return nullptr;
}

QStringList CommandSet::commandNames() const
{
    QStringList names = itsPrototypes.keys();
    for (const CommandSet* subset : itsSubsets)
        names += subset->commandNames();
    return names;
}

void CommandSet::clear()
{
    // Deleting and then clearing leaves no dangling pointers, so clear can be called again, as the
    // destructor does.
    qDeleteAll(itsPrototypes);
    itsPrototypes.clear();
    qDeleteAll(itsSubsets);
    itsSubsets.clear();
}

} // namespace Communication
} // namespace KelCore

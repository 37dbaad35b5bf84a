// SPDX-License-Identifier: GPL-3.0-or-later
#include "traceprogrammer.h"

#include "Communication/commandinfo.h"
#include "Communication/commandmanager.h"
#include "Communication/icomobject.h"
#include "kelassert.h"
#include "traceplayer.h"
#include "tracerecorder.h"

#include <memory>

using KelCore::Communication::CommandInfo;
using KelCore::Communication::CommandManager;
using KelCore::Communication::IComObject;

namespace KelCore {
namespace Tracing {

namespace {
// A command info whose property has the value "Response" is treated as a response.
const QString TelegramTypeProperty = QStringLiteral("TelegramType");
}

TraceProgrammer::TraceProgrammer(QObject* parent)
    : QObject(parent),
      itsPlayer(nullptr),
      itsRecorder(nullptr),
      itsIsExecuting(false)
{
}

// The program owns its infos; they are deleted with the programmer.
TraceProgrammer::~TraceProgrammer()
{
    qDeleteAll(itsProgram);
}

void TraceProgrammer::setPlayer(TracePlayer* player)
{
    itsPlayer = player;
}

TracePlayer* TraceProgrammer::player() const
{
    return itsPlayer;
}

void TraceProgrammer::setRecorder(TraceRecorder* recorder)
{
    itsRecorder = recorder;
}

TraceRecorder* TraceProgrammer::recorder() const
{
    return itsRecorder;
}

CommandInfo* TraceProgrammer::createCommand(QString name)
{
    CommandInfo* info = CommandManager::instance()->createCommand(name);
    // The validator is set at once, so edits made before the command joins the program are already
    // checked.
    if (info)
        info->validator.set(this, SLOT(validateCommand(KelCore::Communication::CommandInfo*)));
    return info;
}

bool TraceProgrammer::addCommand(CommandInfo* command)
{
    // A position equal to the size appends at the end.
    return insertCommand(itsProgram.size(), command);
}

bool TraceProgrammer::insertCommand(int position, CommandInfo* command)
{
    KEL_ASSERT_NOT_NULL(command);
    return insertCommands(position, {command});
}

bool TraceProgrammer::insertCommands(int position, QList<CommandInfo*> commands)
{
    KEL_ASSERT(!commands.contains(nullptr), "List of commands must not contain NULL pointers.");
    // A position outside the program puts the commands at its nearer end.
    position = qBound(0, position, itsProgram.size());
    // All commands are inserted at the same position from the last to the first, which keeps their
    // order. For example, [a, b] at 1 into [x, y]: b gives [x, b, y], then a gives [x, a, b, y].
    for (int i = commands.size() - 1; i >= 0; --i) {
        CommandInfo* command = commands.at(i);
        // A response is turned into a request before it joins the program.
        filterAndTransform(command);
        // The validator is set again, so infos made elsewhere also carry it.
        command->validator.set(this, SLOT(validateCommand(KelCore::Communication::CommandInfo*)));
        itsProgram.insert(position, command);
    }
    if (!commands.isEmpty())
        emit commandsInserted(commands, position);
    return true;
}

bool TraceProgrammer::deleteCommand(int position)
{
    return deleteCommands(position, 1);
}

bool TraceProgrammer::deleteCommands(int position, int count)
{
    KEL_ASSERT(position >= 0, "Position out of range.");
    // A count of 0 succeeds even for a position beyond the end.
    if (count == 0)
        return true;
    if (position >= itsProgram.size())
        return false;
    // For example, size 5, position 3: count 10 deletes 2, and count -1 also deletes 2.
    const int deleted = count < 0 ? itsProgram.size() - position : qMin(count, itsProgram.size() - position);
    for (int i = 0; i < deleted; ++i)
        delete itsProgram.takeAt(position);
    emit commandsDeleted(position, deleted);
    return true;
}

QList<CommandInfo*> TraceProgrammer::getAllCommands() const
{
    // The list shares the program's pointers; the caller must not delete them.
    return itsProgram;
}

QList<CommandInfo*> TraceProgrammer::exportCommands(int position, int count) const
{
    KEL_ASSERT(position >= 0, "Position out of range.");
    QList<CommandInfo*> copies;
    // The sum is taken in qint64, so a count such as INT_MAX cannot overflow. A position beyond
    // the end gives an end below it, and the copy is empty.
    const int end = count < 0 ? itsProgram.size() : int(qMin<qint64>(itsProgram.size(), qint64(position) + count));
    for (int i = position; i < end; ++i)
        copies.append(new CommandInfo(*itsProgram.at(i)));
    return copies;
}

bool TraceProgrammer::isExecuting() const
{
    return itsIsExecuting;
}

bool TraceProgrammer::execute(int position, int count)
{
    // A slot reacting to the player that calls execute again gets false instead of starting a
    // nested run.
    if (itsIsExecuting)
        return false;
    KEL_ASSERT(position >= 0, "Position out of range.");
    if (count == 0)
        return true;
    if (position >= itsProgram.size() || !itsPlayer)
        return false;

    itsIsExecuting = true;
    emit executionStateChanged(true);
    const int end = count < 0 ? itsProgram.size() : int(qMin<qint64>(itsProgram.size(), qint64(position) + count));
    // A copy: a slot connected to the player may change the program meanwhile.
    const QList<CommandInfo*> program = itsProgram.mid(position, end - position);
    bool result = true;
    for (CommandInfo* command : program) {
        // A command removed from the program during the run gives an empty telegram. It is then
        // counted as failed, not played.
        const QString telegram = itsProgram.contains(command) ? requestTelegram(command) : QString();
        // The player is tested again each round, because a slot may have cleared it with
        // setPlayer(nullptr) meanwhile.
        if (telegram.isEmpty() || !itsPlayer || !itsPlayer->playSingleTelegram(telegram))
            result = false;
    }
    itsIsExecuting = false;
    emit executionStateChanged(false);
    return result;
}

bool TraceProgrammer::saveProgram(QString fileName)
{
    if (!itsRecorder)
        return false;
    QList<QString> telegrams;
    for (CommandInfo* command : qAsConst(itsProgram)) {
        const QString telegram = requestTelegram(command);
        // The first command that cannot be made ends the save before any file is written.
        if (telegram.isEmpty())
            return false;
        telegrams.append(telegram);
    }
    // The recorder only needs to be set; the file is written by the static writer.
    return TraceRecorder::writeTelegrams(fileName, telegrams);
}

bool TraceProgrammer::loadProgram(QString fileName)
{
    if (!itsPlayer)
        return false;
    QList<QString> telegrams;
    if (!TracePlayer::readTelegrams(fileName, &telegrams))
        return false;
    QList<CommandInfo*> loaded;
    for (const QString& telegram : qAsConst(telegrams)) {
        std::unique_ptr<CommandInfo> info(CommandManager::instance()->convertToCommandInfo(telegram));
        // Responses in the file are skipped, not turned into requests the way insertCommands turns
        // them. A null info does not skip here, and fails below.
        if (info && info->getPropertyValue(TelegramTypeProperty) == QLatin1String("Response"))
            continue;
        if (!info || !validateCommand(info.get())) {
            // Infos loaded so far are freed, and the program is left untouched.
            qDeleteAll(loaded);
            return false;
        }
        loaded.append(info.release());
    }
    // The old program goes only after the whole file has converted; listeners get commandsDeleted,
    // then commandsInserted.
    deleteCommands(0, itsProgram.size());
    // Inserting gives the loaded requests the programmer's validator.
    insertCommands(0, loaded);
    return true;
}

bool TraceProgrammer::filterAndTransform(CommandInfo* commandInfo)
{
    KEL_ASSERT_NOT_NULL(commandInfo);
    if (commandInfo->getPropertyValue(TelegramTypeProperty) == QLatin1String("Response")) {
        commandInfo->trySetPropertyValue(TelegramTypeProperty, QStringLiteral("Request"), false);
        for (const QString& outName : commandInfo->outPropertyNames())
            commandInfo->removeProperty(outName);
    }
    return true;
}

bool TraceProgrammer::validateCommand(KelCore::Communication::CommandInfo* commandInfo)
{
    if (!commandInfo)
        return false;
    // The command is made only to see whether it can be made, and is deleted at once.
    std::unique_ptr<IComObject> object(CommandManager::instance()->convertToComObject(commandInfo));
    return object != nullptr;
}

QString TraceProgrammer::requestTelegram(CommandInfo* commandInfo)
{
    std::unique_ptr<IComObject> object(CommandManager::instance()->convertToComObject(commandInfo));
    // An info the registry cannot make into a command gives an empty text, which the callers treat
    // as failure.
    return object ? CommandManager::instance()->convertToXml(object.get()) : QString();
}

} // namespace Tracing
} // namespace KelCore

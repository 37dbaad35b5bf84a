// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef TRACEPROGRAMMER_H
#define TRACEPROGRAMMER_H

#include <QList>
#include <QObject>
#include <QString>

namespace KelCore {
namespace Communication {
class CommandInfo;
}

namespace Tracing {

class TracePlayer;
class TraceRecorder;

// An editable list of commands (a program): made from command names or
// taken from a viewer or a trace file, executed through the player, saved
// as a trace file through the recorder.
//
// Every command in the program is a request (a response put in becomes the
// request it answers, without the values the device returned) and carries
// validateCommand as its validator, so that an edit that would make it
// unusable is refused (CommandInfo::trySetPropertyValue with validation).
// The programmer owns the program's infos.
class TraceProgrammer : public QObject
{
    Q_OBJECT

public:
    explicit TraceProgrammer(QObject* parent = nullptr);
    ~TraceProgrammer() override;

    // Neither is owned.
    void setPlayer(TracePlayer* player);
    TracePlayer* player() const;
    void setRecorder(TraceRecorder* recorder);
    TraceRecorder* recorder() const;

    // A fresh command of that name with this programmer's validator, not yet
    // in the program (owned by the caller); null for an unknown name.
    Communication::CommandInfo* createCommand(QString name);
    // The programmer takes the infos over. Null infos are fatal.
    bool addCommand(Communication::CommandInfo* command);
    bool insertCommand(int position, Communication::CommandInfo* command);
    bool insertCommands(int position, QList<Communication::CommandInfo*> commands);
    bool deleteCommand(int position);
    // A negative count: all from position on. False for a position at or
    // beyond the end; a negative position is fatal.
    bool deleteCommands(int position, int count);
    // The program itself (owned by the programmer).
    QList<Communication::CommandInfo*> getAllCommands() const;
    // Copies owned by the caller; a negative count: all from position on.
    QList<Communication::CommandInfo*> exportCommands(int position, int count) const;
    bool isExecuting() const;

    // Plays count commands from position on (a negative count: all to the
    // end) through the player; a command that fails does not stop the run,
    // but makes the result false. False at once while executing, for a
    // position at or beyond the end, or without a player.
    bool execute(int position, int count);
    // The program as a trace file of request telegrams; nothing is written
    // when a command cannot be made. False without a recorder.
    bool saveProgram(QString fileName);
    // Replaces the program with the requests of a trace file. False, leaving
    // the program as it was, without a player, for a file that cannot be
    // read to its end, or when a request cannot be made into a command.
    bool loadProgram(QString fileName);

    // A response becomes a request: "TelegramType" is set to "Request" and
    // the out-properties go. Always true; a null info is fatal.
    static bool filterAndTransform(Communication::CommandInfo* commandInfo);

public slots:
    // Whether the registry makes a command of the info.
    bool validateCommand(KelCore::Communication::CommandInfo* commandInfo);

signals:
    void commandsInserted(QList<KelCore::Communication::CommandInfo*> infos, int position);
    void commandsDeleted(int position, int count);
    void executionStateChanged(bool isExecuting);

private:
    QString requestTelegram(Communication::CommandInfo* commandInfo);

    QList<Communication::CommandInfo*> itsProgram;
    TracePlayer* itsPlayer;
    TraceRecorder* itsRecorder;
    bool itsIsExecuting;
};

} // namespace Tracing
} // namespace KelCore

#endif // TRACEPROGRAMMER_H

// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef TRACEPLAYER_H
#define TRACEPLAYER_H

#include "Tools/delegate.h"

#include <QFile>
#include <QList>
#include <QObject>
#include <QString>
#include <QXmlStreamReader>

namespace KelCore {
namespace Communication {
class IComExecutor;
class IComObject;
} // namespace Communication

namespace Tracing {

// Reads a trace file (TraceRecorder) back and sends its commands again
// through an executor, normally the command stream the file was recorded
// on. Only requests are sent: a response telegram stands for the device's
// answer, which the device gives again.
//
//   player.open(fileName);            // checks the header
//   player.seekFirstTelegram();       // TelegramSeekStatusFound when there is one
//   while (player.playNext()) ...     // one telegram per call, or
//   player.playToEnd();
//
// Commands are made from the telegrams by the command registry
// (CommandManager), so every command of the file must be registered.
// Broken preconditions (playing before seeking, no executor) are fatal;
// everything read from the file only fails the operation.
class TracePlayer : public QObject
{
    Q_OBJECT

public:
    enum TelegramSeekStatus {
        TelegramSeekStatusUnknown = 0,    // not sought since open or reset
        TelegramSeekStatusEndOfInput = 1, // the input ended before a telegram or the end of "LogData"
        TelegramSeekStatusFound = 2,      // the reader stands on the start of a telegram
        TelegramSeekStatusNoTelegram = 3  // "LogData" ended before any telegram
    };

    explicit TracePlayer(QObject* parent = nullptr, Communication::IComExecutor* executor = nullptr);
    // Pending results are finished first (see setComExecutor).
    ~TracePlayer() override;

    // False when a file is open already, this one cannot be read or does not
    // start with an XML declaration of version "1.0".
    bool open(QString fileName);
    void close();
    // Back to the start of the open file (fatal when none); the header
    // check's result.
    bool reset();
    bool isOpen() const;
    QString fileName() const;
    bool isEndOfFile();
    bool isEndOfLogData();
    TelegramSeekStatus seekStatus() const;

    // Moves to the first telegram; the new seek status.
    TelegramSeekStatus seekFirstTelegram();
    // Sends the telegram's command (a request) and flushes. False when no
    // command could be made of it, it cannot be sent, or the executor fails.
    bool playSingleTelegram(QString telegram);
    // Sends the next telegram of the file; false at the end of "LogData",
    // when the file breaks off or playing fails. *skipped (when given) is
    // true when the telegram was read but not sent (a response, or a
    // command that cannot be sent).
    bool playNext(bool* skipped = nullptr);
    // Plays every telegram left; false when one fails or the file breaks off
    // before the end of "LogData" (all complete telegrams are played then).
    bool playToEnd();

    // Not owned. Results still pending on the old executor are finished
    // first. Null detaches the player (playing is then fatal).
    void setComExecutor(Communication::IComExecutor* executor);
    Communication::IComExecutor* comExecutor() const;

    // The file must be open and at its start (fatal otherwise): reads its
    // first token, true when that declares XML version "1.0".
    static bool checkFileHeader(QFile* file, QXmlStreamReader* reader);
    // Moves to the next telegram and copies it into *telegram; false when
    // "LogData" or the input ends first, or the telegram breaks off.
    static bool findNextTelegram(QString* telegram, QXmlStreamReader* reader);
    static bool isEndOfLogDataToken(QXmlStreamReader* reader);
    // The command of a telegram (owned by the caller), or null.
    static Communication::IComObject* tryCreateObject(QString telegram);
    // Appends the text of every telegram of the file; true when the file
    // ended with the end of "LogData".
    static bool readTelegrams(QString fileName, QList<QString>* telegrams);

    // When set, a slot void f(QList<KelCore::Communication::IComObject*>*)
    // that is handed the answered request-and-response commands of a stream
    // before they are deleted. Without it they are simply deleted.
    Tools::Delegate resultsDelegate;

signals:
    void playedSingleTelegram(bool succeeded);
    void playedNext(bool succeeded);
    void playedToEnd(bool succeeded);

private:
    bool playTelegram(QString telegram, bool flush, bool* skipped);
    void finishPendingResults();
    void deletePendingResults();

    QXmlStreamReader itsReader;
    QFile itsFile;
    Communication::IComExecutor* itsComExecutor;
    QList<Communication::IComObject*> itsPendingResults;
    TelegramSeekStatus itsSeekTelegramStatus;
};

} // namespace Tracing
} // namespace KelCore

#endif // TRACEPLAYER_H

// SPDX-License-Identifier: GPL-3.0-or-later
#include "traceplayer.h"
#include "tracerecorder.h"

#include "Communication/commandmanager.h"
#include "Communication/icomexecutor.h"
#include "Communication/icomobject.h"
#include "Communication/icomstream.h"
#include "Communication/iexecutable.h"
#include "kelassert.h"

#include <QFileInfo>
#include <QXmlStreamWriter>

#include <memory>

using KelCore::Communication::CommandManager;
using KelCore::Communication::IComExecutor;
using KelCore::Communication::IComObject;
using KelCore::Communication::IComStream;
using KelCore::Communication::IExecutable;

namespace KelCore {
namespace Tracing {

namespace {
const QString TelegramElement = QStringLiteral("Telegram");

// This test tells the seek and copy loops where a telegram begins; any other element is passed
// over.
bool isTelegramStart(const QXmlStreamReader* reader)
{
    return reader->isStartElement() && reader->name() == TelegramElement;
}

// Only regular files: a device or a pipe could block the reader or never end.
bool openRegularFile(QFile* file)
{
    return QFileInfo(file->fileName()).isFile() && file->open(QIODevice::ReadOnly);
}
} // namespace

// The seek status starts as Unknown, so playNext and playToEnd assert until seekFirstTelegram has
// run.
TracePlayer::TracePlayer(QObject* parent, IComExecutor* executor)
    : QObject(parent),
      itsComExecutor(executor),
      itsSeekTelegramStatus(TelegramSeekStatusUnknown)
{
}

TracePlayer::~TracePlayer()
{
    // Commands a stream still reads answers into are flushed or handed back first, so they are not
    // deleted under it.
    finishPendingResults();
}

bool TracePlayer::open(QString fileName)
{
    // The status is reset before the open-file test, so even a refused second open forces a new
    // seek.
    itsSeekTelegramStatus = TelegramSeekStatusUnknown;
    if (itsFile.isOpen())
        return false;
    itsFile.setFileName(fileName);
    if (!openRegularFile(&itsFile))
        return false;
    // setDevice restarts the reader, so no token from an earlier file carries over.
    itsReader.setDevice(&itsFile);
    if (!checkFileHeader(&itsFile, &itsReader)) {
        // The reader is detached before the file closes, so it keeps no device that can no longer
        // be read.
        itsReader.clear();
        itsFile.close();
        return false;
    }
    return true;
}

void TracePlayer::close()
{
    itsReader.clear();
    itsFile.close();
    // The name is cleared so that fileName() is empty after close.
    itsFile.setFileName(QString());
    itsSeekTelegramStatus = TelegramSeekStatusUnknown;
}

bool TracePlayer::reset()
{
    KEL_ASSERT(itsFile.isOpen(), "File not open.");
    // The seek must come before setDevice and the header check, which asserts the file is at
    // position 0.
    itsFile.seek(0);
    itsReader.setDevice(&itsFile);
    itsSeekTelegramStatus = TelegramSeekStatusUnknown;
    return checkFileHeader(&itsFile, &itsReader);
}

bool TracePlayer::isOpen() const
{
    return itsFile.isOpen();
}

QString TracePlayer::fileName() const
{
    return itsFile.fileName();
}

bool TracePlayer::isEndOfFile()
{
    KEL_ASSERT(itsFile.isOpen(), "File not open.");
    // This is true only after the reader has moved past the document's end. Right after open, the
    // reader stands on StartDocument.
    return itsReader.tokenType() == QXmlStreamReader::EndDocument;
}

bool TracePlayer::isEndOfLogData()
{
    return isEndOfLogDataToken(&itsReader);
}

TracePlayer::TelegramSeekStatus TracePlayer::seekStatus() const
{
    return itsSeekTelegramStatus;
}

TracePlayer::TelegramSeekStatus TracePlayer::seekFirstTelegram()
{
    // Moves to the start of "LogData". When there is none, the reader runs to the end and the
    // status stays EndOfInput.
    while (!itsReader.atEnd() && !(itsReader.isStartElement() && itsReader.name() == LogDataElement))
        itsReader.readNext();
    itsSeekTelegramStatus = TelegramSeekStatusEndOfInput;
    while (!itsReader.atEnd()) {
        // Reads first, because the reader stands on "LogData" itself. On Found, the reader is left
        // on the telegram start that findNextTelegram expects.
        itsReader.readNext();
        if (isTelegramStart(&itsReader)) {
            itsSeekTelegramStatus = TelegramSeekStatusFound;
            break;
        }
        if (isEndOfLogDataToken(&itsReader)) {
            itsSeekTelegramStatus = TelegramSeekStatusNoTelegram;
            break;
        }
    }
    return itsSeekTelegramStatus;
}

bool TracePlayer::playSingleTelegram(QString telegram)
{
    // A flush is requested, so the answer of this one request is read before the call returns.
    const bool result = playTelegram(telegram, true, nullptr);
    emit playedSingleTelegram(result);
    return result;
}

bool TracePlayer::playNext(bool* skipped)
{
    KEL_ASSERT(itsSeekTelegramStatus != TelegramSeekStatusUnknown, "The traceplayer has not seeked for telegrams yet.");
    bool result = false;
    // With no telegram found, nothing is read and the result is false, but playedNext is still
    // emitted.
    if (itsSeekTelegramStatus == TelegramSeekStatusFound) {
        KEL_ASSERT(NULL != itsComExecutor, "ComStream is null. Please set an instance of ComStream.");
        KEL_ASSERT(itsFile.isOpen(), "File not opened.");
        QString telegram;
        // findNextTelegram leaves the reader on the next telegram or on the end of "LogData", so
        // each call moves on by one telegram.
        if (findNextTelegram(&telegram, &itsReader))
            result = playTelegram(telegram, false, skipped);
    }
    emit playedNext(result);
    return result;
}

bool TracePlayer::playToEnd()
{
    KEL_ASSERT(itsSeekTelegramStatus != TelegramSeekStatusUnknown, "The traceplayer has not seeked for telegrams yet.");
    bool result = false;
    // A reader already on the end of "LogData", for example after the last telegram was played,
    // counts as success with nothing left to play.
    if (itsSeekTelegramStatus == TelegramSeekStatusFound || isEndOfLogDataToken(&itsReader)) {
        result = true;
        while (!isEndOfLogDataToken(&itsReader)) {
            // The reader ends here when the file breaks off after its last
            // complete telegram.
            if (itsReader.atEnd() || !playNext()) {
                // A telegram that fails stops the run here; telegrams after it are not played.
                result = false;
                break;
            }
        }
    }
    emit playedToEnd(result);
    return result;
}

void TracePlayer::setComExecutor(IComExecutor* executor)
{
    // Setting the same executor again keeps its pending results; only a change finishes them.
    if (executor != itsComExecutor)
        finishPendingResults();
    itsComExecutor = executor;
}

IComExecutor* TracePlayer::comExecutor() const
{
    return itsComExecutor;
}

bool TracePlayer::playTelegram(QString telegram, bool flush, bool* skipped)
{
    KEL_ASSERT(itsComExecutor != NULL, "itsComExecutor is Null!");
    bool notSent = true;
    // out is the caller's flag or a local one. It is set to true first, so every early return
    // reports the telegram as not sent.
    bool& out = skipped ? *skipped : notSent;
    out = true;
    std::unique_ptr<IComObject> object(tryCreateObject(telegram));
    // The type is read from the text itself, apart from whether a command could be made of it.
    const unsigned char telegramType = CommandManager::getTelegramType(&telegram);
    if (!object)
        return false;

    auto* stream = dynamic_cast<IComStream*>(itsComExecutor);
    // With an executor that is no stream, or an executable command, only requests are executed.
    // Any other telegram returns true and stays marked as skipped.
    if (!stream || dynamic_cast<IExecutable*>(object.get())) {
        bool result = true;
        if (telegramType == CommandManager::RequestTelegram) {
            result = itsComExecutor->execute(object.get());
            out = false;
        }
        return result;
    }

    // A response stands for the device's answer, which the device gives
    // again; a telegram that is neither request nor response is not sent.
    if (telegramType == CommandManager::ResponseTelegram)
        return true;
    if (telegramType != CommandManager::RequestTelegram)
        return false;
    switch (object->callingType()) {
    case IComObject::FireAndForget:
        *stream << *object;
        break;
    case IComObject::RequestAndResponse:
        *stream << *object;
        // Ownership moves to the pending list, because the stream reads the answer into this
        // object later.
        itsPendingResults.append(object.release());
        break;
    // Other calling types are not sent: the result is false, the telegram is marked skipped, and
    // the object is deleted.
    default:
        return false;
    }
    // playNext passes no flush, so its requests may stay queued in the stream until a later flush.
    if (flush)
        stream->flush();
    // A command the stream could not send, or whose answer it could not
    // read, was not played; a device status in the answer was.
    const bool result = !stream->error().isError();
    // Answered commands are kept until the stream has nothing pending. They then go to the
    // delegate, when one is set, and are deleted.
    if (!stream->isResultPending()) {
        if (resultsDelegate.isSet() && !itsPendingResults.isEmpty())
            resultsDelegate.invoke(Q_ARG(QList<KelCore::Communication::IComObject*>*, &itsPendingResults));
        deletePendingResults();
    }
    // A telegram is marked as sent only when it was written to the stream or executed.
    out = false;
    return result;
}

void TracePlayer::finishPendingResults()
{
    // With nothing pending, the executor is never asked.
    if (itsPendingResults.isEmpty())
        return;
    // The stream still reads into commands of its read list: they must not
    // be deleted before their answers came.
    auto* stream = dynamic_cast<IComStream*>(itsComExecutor);
    if (stream && stream->isResultPending()) {
        // The flush gives the stream the chance to read the outstanding answers before anything is
        // deleted.
        stream->flush();
        if (stream->isResultPending()) {
            // The stream could not read them (a failure of its own blocks the
            // flush); it forgets them only when it is reset. Leaving them to
            // it is safe, deleting them is not.
            QList<IComObject*> waiting;
            // Only finished commands stay in the list to be deleted; unfinished ones are dropped
            // from it without being deleted and stay with the stream.
            for (IComObject* object : qAsConst(itsPendingResults))
                if (!object->finished())
                    waiting.append(object);
            for (IComObject* object : waiting)
                itsPendingResults.removeOne(object);
        }
    }
    // Results finished here are deleted without going to resultsDelegate.
    deletePendingResults();
}

void TracePlayer::deletePendingResults()
{
    qDeleteAll(itsPendingResults);
    itsPendingResults.clear();
}

bool TracePlayer::checkFileHeader(QFile* file, QXmlStreamReader* reader)
{
    KEL_ASSERT_NOT_NULL(file);
    KEL_ASSERT_NOT_NULL(reader);
    KEL_ASSERT(file->isOpen(), "File not open.");
    KEL_ASSERT(file->pos() == 0, "File not at position 0.");
    // Exactly one token is read. StartDocument comes only when the file opens with an XML
    // declaration, whose version must be "1.0".
    reader->readNext();
    return reader->isStartDocument() && reader->documentVersion() == QLatin1String("1.0");
}

bool TracePlayer::findNextTelegram(QString* telegram, QXmlStreamReader* reader)
{
    KEL_ASSERT_NOT_NULL(telegram);
    KEL_ASSERT_NOT_NULL(reader);
    // The text is cleared first, so a false return leaves it empty, which tryCreateObject turns
    // into null.
    telegram->clear();
    // Tokens before the telegram, such as whitespace or other elements, are skipped; the end of
    // "LogData" or of the input ends the search.
    while (!isTelegramStart(reader)) {
        if (isEndOfLogDataToken(reader) || reader->atEnd())
            return false;
        reader->readNext();
    }

    // The tokens are written out again with auto-formatting, so the text's layout can differ from
    // the file's bytes.
    QXmlStreamWriter writer(telegram);
    writer.setAutoFormatting(true);
    // depth counts open elements. For <Telegram><A/></Telegram>: Telegram starts (1), A starts
    // (2), A ends (1), Telegram ends (0), and the telegram is complete.
    int depth = 0;
    bool complete = false;
    for (;;) {
        // What follows the telegram's end up to the next telegram is no part of it.
        if (!complete) {
            switch (reader->tokenType()) {
            case QXmlStreamReader::StartElement:
                ++depth;
                writer.writeCurrentToken(*reader);
                break;
            case QXmlStreamReader::EndElement:
                --depth;
                writer.writeCurrentToken(*reader);
                complete = depth == 0;
                break;
            case QXmlStreamReader::Characters:
                // Whitespace-only text between elements is dropped; auto-formatting lays out the
                // copy instead.
                if (!reader->isWhitespace())
                    writer.writeCurrentToken(*reader);
                break;
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::EntityReference:
            case QXmlStreamReader::ProcessingInstruction:
                writer.writeCurrentToken(*reader);
                break;
            // Other tokens, such as a DTD or an Invalid token, are not copied.
            default:
                break;
            }
        }
        // After the end tag, the reader keeps reading to the next telegram or the end of
        // "LogData". That token is where the next call starts.
        reader->readNext();
        if (complete && (isTelegramStart(reader) || isEndOfLogDataToken(reader)))
            return true;
        // A file that breaks off after a complete telegram (a recording that
        // was never closed) still yields it.
        if (reader->atEnd())
            return complete;
    }
}

bool TracePlayer::isEndOfLogDataToken(QXmlStreamReader* reader)
{
    KEL_ASSERT_NOT_NULL(reader);
    // An element with another name, or a start tag, does not end the log data.
    return reader->isEndElement() && reader->name() == LogDataElement;
}

IComObject* TracePlayer::tryCreateObject(QString telegram)
{
    // An empty text gives null without asking the registry.
    if (telegram.isEmpty())
        return nullptr;
    return CommandManager::instance()->convertToComObject(telegram);
}

bool TracePlayer::readTelegrams(QString fileName, QList<QString>* telegrams)
{
    KEL_ASSERT_NOT_NULL(telegrams);
    QFile file(fileName);
    // The local QFile closes itself when the function returns, on every path.
    if (!openRegularFile(&file))
        return false;
    QXmlStreamReader reader(&file);
    if (!checkFileHeader(&file, &reader))
        return false;
    QString telegram;
    // A telegram that breaks off midway is not appended; the loop ends there.
    while (findNextTelegram(&telegram, &reader))
        telegrams->append(telegram);
    // Telegrams already appended are kept even when this returns false, for example when the file
    // ends before the end of "LogData".
    return isEndOfLogDataToken(&reader);
}

} // namespace Tracing
} // namespace KelCore

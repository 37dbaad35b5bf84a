// SPDX-License-Identifier: GPL-3.0-or-later
#include "tracerecorder.h"

#include "kelassert.h"
#include "tracepattern.h"

#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace KelCore {
namespace Tracing {

namespace {

bool isWellFormed(const QString& text)
{
    QXmlStreamReader reader(text);
    while (!reader.atEnd())
        reader.readNext();
    return !reader.hasError();
}
} // namespace

// The filter starts with every bit set, so any pattern matches, while recording stays off until
// open() succeeds.
TraceRecorder::TraceRecorder(QObject* parent)
    : QObject(parent),
      itsFilter(0xFFFFFFFFu),
      itsEnabled(false),
      itsWriteFailed(false)
{
}

TraceRecorder::~TraceRecorder()
{
    // close() writes the end of "LogData" before the file is closed, so a recorder destroyed while
    // still recording leaves a complete document.
    close();
}

bool TraceRecorder::open(QString fileName)
{
    // A second open() during a recording is refused, so the current file is neither truncated nor
    // left without its closing element.
    if (itsFile.isOpen())
        return false;
    itsFile.setFileName(fileName);
    if (!itsFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        itsErrorString = itsFile.errorString();
        return false;
    }
    itsErrorString.clear();
    // Each recording starts with a cleared failure flag, so writeFailed is emitted again for the
    // first failed write of the new file.
    itsWriteFailed = false;
    itsWriter.reset(new QXmlStreamWriter(&itsFile));
    itsWriter->setAutoFormatting(true);
    writeHeaderOpening(itsWriter.get());
    // Flushing right after the header puts it on disk even when nothing is traced before the
    // program ends.
    itsFile.flush();
    checkWritten();
    // This can only succeed now, because setEnabled(true) needs both the open file and the writer
    // created above.
    setEnabled(true);
    return true;
}

bool TraceRecorder::close()
{
    if (itsWriter) {
        // Switched off before the closing element is written, so isTracing() is false and trace()
        // writes nothing after "</LogData>".
        setEnabled(false);
        writeHeaderClosing(itsWriter.get());
        itsWriter.reset();
    }
    // Also cleared when there was no writer; this path emits no enabledChanged.
    itsEnabled = false;
    if (!itsFile.isOpen())
        return false;
    itsFile.close();
    // False when closing reported a device error or when any earlier write of this recording had
    // already failed.
    return checkWritten() && !itsWriteFailed;
}

bool TraceRecorder::isOpen() const
{
    return itsFile.isOpen();
}

QString TraceRecorder::fileName() const
{
    return itsFile.fileName();
}

bool TraceRecorder::flush()
{
    // A closed file gives false at once, without touching the error state.
    return itsFile.isOpen() && itsFile.flush() && checkWritten();
}

bool TraceRecorder::setEnabled(bool enabled)
{
    if (enabled == itsEnabled)
        return true;
    // Example: after close() the writer is gone, so setEnabled(true) returns false and the state
    // stays off; switching off always succeeds.
    if (enabled && !(itsFile.isOpen() && itsWriter))
        return false;
    itsEnabled = enabled;
    emit enabledChanged(enabled);
    return true;
}

bool TraceRecorder::isEnabled() const
{
    return itsEnabled;
}

void TraceRecorder::setFilter(unsigned int pattern)
{
    if (pattern == itsFilter)
        return;
    itsFilter = pattern;
    emit filterChanged(pattern);
}

unsigned int TraceRecorder::filter() const
{
    return itsFilter;
}

bool TraceRecorder::trace(QString telegram)
{
    if (!isTracing())
        return false;
    // A telegram outside the filter is not a failure, so it is skipped with true.
    if (!matchFilter(telegram))
        return true;
    const bool written = writeTelegram(telegram, itsWriter.get());
    // Flushed per telegram so the file holds every traced telegram even without close().
    itsFile.flush();
    // checkWritten runs even when writeTelegram refused the text, so a device error is still
    // reported.
    return checkWritten() && written;
}

bool TraceRecorder::isTracing() const
{
    return itsEnabled && itsWriter && itsFile.isOpen();
}

bool TraceRecorder::matchFilter(QString telegram) const
{
    return TracePattern::matches(telegram, itsFilter);
}

QString TraceRecorder::errorString() const
{
    return itsErrorString;
}

bool TraceRecorder::checkWritten()
{
    // Only the first failure of a recording is reported: itsErrorString and writeFailed keep that
    // reason until open() resets the flag.
    if (itsFile.error() == QFileDevice::NoError)
        return true;
    if (!itsWriteFailed) {
        itsWriteFailed = true;
        itsErrorString = itsFile.errorString();
        emit writeFailed(itsErrorString);
    }
    return false;
}

bool TraceRecorder::writeHeaderOpening(QXmlStreamWriter* writer)
{
    KEL_ASSERT_NOT_NULL(writer);
    // A writer without a device is refused before anything is written.
    if (!writer->device())
        return false;
    writer->setAutoFormatting(true);
    writer->writeStartDocument(QStringLiteral("1.0"));
    writer->writeDTD(QStringLiteral("<!DOCTYPE LogData>"));
    writer->writeStartElement(LogDataElement);
    return true;
}

bool TraceRecorder::writeHeaderClosing(QXmlStreamWriter* writer)
{
    KEL_ASSERT_NOT_NULL(writer);
    if (!writer->device())
        return false;
    // Ends "LogData" and the last line.
    writer->writeEndDocument();
    return true;
}

bool TraceRecorder::writeTelegram(QString telegram, QXmlStreamWriter* writer)
{
    KEL_ASSERT_NOT_NULL(writer);
    // Checked before any token is copied; a telegram broken halfway would otherwise leave an
    // unclosed element inside "LogData".
    if (!isWellFormed(telegram))
        return false;
    QXmlStreamReader reader(telegram);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartDocument:
        case QXmlStreamReader::EndDocument:
        case QXmlStreamReader::DTD: // a document type inside "LogData" would break the file
        case QXmlStreamReader::Invalid:
            break;
        default:
            // Whitespace between elements is dropped; the writer's auto formatting supplies the
            // indentation.
            if (!reader.isWhitespace())
                writer->writeCurrentToken(reader);
        }
    }
    // Reports a device error the writer met while copying the tokens.
    return !writer->hasError();
}

bool TraceRecorder::writeTelegrams(QString fileName, QList<QString> telegrams)
{
    // QSaveFile writes to a temporary file and replaces fileName only on commit(), so an existing
    // file survives any failure below.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QXmlStreamWriter writer(&file);
    // writeHeaderOpening also turns on auto formatting for this local writer.
    bool ok = writeHeaderOpening(&writer);
    for (const QString& telegram : telegrams)
        ok = ok && writeTelegram(telegram, &writer);
    ok = ok && writeHeaderClosing(&writer) && !writer.hasError();
    if (!ok) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace Tracing
} // namespace KelCore

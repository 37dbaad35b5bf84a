// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef TRACERECORDER_H
#define TRACERECORDER_H

#include "Tracing/itracesink.h"

#include <QFile>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class QXmlStreamWriter;

namespace KelCore {
namespace Tracing {

// The root element of a trace file, which the player looks for.
inline const QString LogDataElement = QStringLiteral("LogData");

// Writes the telegrams it is given into a trace file (docs/tracing.md):
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <!DOCTYPE LogData>
//   <LogData>
//       <Telegram ...>...</Telegram>
//       ...
//   </LogData>
//
// It records while a file is open and it is enabled (open() enables it),
// and only telegrams whose trace pattern matches its filter. Each telegram
// reaches the file before trace() returns, so a recording that ends
// without close() (a crash) keeps every telegram; only the end of
// "LogData" is then missing, which the player tolerates.
class TraceRecorder : public QObject, public ITraceSink
{
    Q_OBJECT

public:
    explicit TraceRecorder(QObject* parent = nullptr);
    ~TraceRecorder() override;

    // Creates or truncates the file, writes the header and enables the
    // recorder. False when a file is open already or this one cannot be
    // written (errorString() says why).
    bool open(QString fileName);
    // Writes the end of "LogData" and closes the file. False when no file
    // was open or its contents could not all be written.
    bool close();
    bool isOpen() const;
    QString fileName() const;
    bool flush();

    // Switching on needs an open file.
    bool setEnabled(bool enabled);
    bool isEnabled() const;
    // Telegrams whose pattern has a bit in common with it are recorded;
    // initially 0xFFFFFFFF.
    void setFilter(unsigned int pattern);
    unsigned int filter() const;

    // False when not recording (closed or disabled) or when a matching
    // telegram could not be written; true otherwise, also when the telegram
    // did not match.
    bool trace(QString telegram) override;
    // Open and enabled.
    bool isTracing() const override;
    bool matchFilter(QString telegram) const;

    // Why the last open or write failed.
    QString errorString() const;

    // Declaration, document type and the start of "LogData"; false for a
    // writer without a device.
    static bool writeHeaderOpening(QXmlStreamWriter* writer);
    // The end of "LogData"; false for a writer without a device.
    static bool writeHeaderClosing(QXmlStreamWriter* writer);
    // Copies the telegram's tokens without its document start and end and
    // without whitespace. A telegram that is no well-formed XML is not
    // copied at all (false), so that the file stays readable.
    static bool writeTelegram(QString telegram, QXmlStreamWriter* writer);
    // A complete trace file of the telegrams. The file is replaced only when
    // everything could be written (false otherwise, also for a telegram that
    // is no well-formed XML).
    static bool writeTelegrams(QString fileName, QList<QString> telegrams);

signals:
    void enabledChanged(bool enabled);
    void filterChanged(unsigned int pattern);
    // The first write of a recording that failed (a full disk, a removed
    // medium); later telegrams of that recording are probably lost too.
    void writeFailed(QString reason);

private:
    bool checkWritten();

    unsigned int itsFilter;
    bool itsEnabled;
    QFile itsFile;
    // One per recording: a writer keeps the state of the document it wrote.
    std::unique_ptr<QXmlStreamWriter> itsWriter;
    bool itsWriteFailed;
    QString itsErrorString;
};

} // namespace Tracing
} // namespace KelCore

#endif // TRACERECORDER_H

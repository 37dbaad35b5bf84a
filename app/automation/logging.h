// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LOGGING_H
#define LOGGING_H

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>

class QIODevice;

// Writes the measurement log: each text it is given goes to its file, when
// that is open (in the locale's encoding, as a text stream would write it), and to the automation client's connection,
// when one is attached. Every text is flushed at once.
//
// Write errors are not ignored. The first failure of the file (a full disk,
// a file size limit, a vanished medium) cuts the file back to the last
// whole text written, stops writing to it and is reported once through
// fileWriteFailed; nothing written before is lost. The first failure of the
// connection (refused data, or a client that does not read what it is sent,
// see ClientOutput) detaches it and is reported once through
// socketWriteFailed. Both signals may arrive while log() runs: a receiver
// that deletes the logger must connect them queued.
class Logging : public QObject
{
    Q_OBJECT

public:
    // A logger for the file `fileName`, opened by open().
    Logging(QString fileName, QObject* parent);
    // A logger without a file, for an automation client alone.
    explicit Logging(QObject* parent);
    ~Logging() override;

    // Opens the file for writing; an existing file is truncated.
    bool open();
    // Writes to the process's standard output instead of the file (the
    // recorder's "-"), with the same whole-text writes and failure report;
    // the descriptor stays open when the logger goes.
    bool openStandardOutput();
    bool isFileOpen() const { return itsFile.isOpen(); }
    QString fileName() const { return itsFile.fileName(); }

    // The client's connection; not owned, may go away (then nothing is sent).
    void setSocket(QIODevice* socket);
    QIODevice* socket() const { return itsSocket; }

    void log(const QString& text);

signals:
    void fileWriteFailed(const QString& reason);
    void socketWriteFailed(const QString& reason);

private:
    void writeToFile(const QByteArray& bytes);
    void writeToSocket(const QByteArray& bytes);

    QFile itsFile;
    QPointer<QIODevice> itsSocket;
    // The size of the file after the last text written whole.
    qint64 itsGoodSize;
    bool itsFileFailed;
    // Standard output may be a file opened for appending, with lines of
    // others before ours: it is never cut back.
    bool itsCutsBack;
};

#endif // LOGGING_H

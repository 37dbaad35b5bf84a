// SPDX-License-Identifier: GPL-3.0-or-later
#include "logging.h"

#include "clientoutput.h"

#include <QIODevice>

#include <unistd.h>

Logging::Logging(QString fileName, QObject* parent)
    : QObject(parent),
      itsFile(fileName),
      itsGoodSize(0),
      itsFileFailed(false),
      itsCutsBack(true)
{
}

Logging::Logging(QObject* parent)
    : Logging(QStringLiteral("stdout"), parent)
{
}

Logging::~Logging()
{
    if (itsFile.isOpen())
        itsFile.close();
}

bool Logging::open()
{
    // Unbuffered: every text reaches the file, or fails, while log() runs, so
    // no error is left behind in a buffer for close() to lose.
    const bool opened = itsFile.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Unbuffered);
    itsGoodSize = 0;
    itsFileFailed = false;
    itsCutsBack = true;
    return opened;
}

bool Logging::openStandardOutput()
{
    const bool opened = itsFile.open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Text | QIODevice::Unbuffered,
                                     QFileDevice::DontCloseHandle);
    itsGoodSize = 0;
    itsFileFailed = false;
    itsCutsBack = false;
    return opened;
}

void Logging::setSocket(QIODevice* socket)
{
    itsSocket = socket;
}

void Logging::log(const QString& text)
{
    const bool toFile = itsFile.isOpen() && !itsFileFailed;
    if (!toFile && !itsSocket)
        return;
    // Encoded once for both: a cycle logs several records, some of them long.
    const QByteArray bytes = text.toLocal8Bit();
    if (toFile)
        writeToFile(bytes);
    writeToSocket(bytes);
}

void Logging::writeToFile(const QByteArray& bytes)
{
    // Written directly rather than through a text stream: a stream takes a
    // short write (a file size limit reached in mid-line) for success.
    if (itsFile.write(bytes) == bytes.size() && itsFile.error() == QFileDevice::NoError) {
        itsGoodSize += bytes.size();
        return;
    }
    itsFileFailed = true;
    const QString reason = itsFile.error() != QFileDevice::NoError
                               ? itsFile.errorString()
                               : QStringLiteral("the file took only part of a line");
    // A text written in part would leave a broken last line.
    if (itsCutsBack)
        itsFile.resize(itsGoodSize);
    itsFile.close();
    emit fileWriteFailed(reason);
}

void Logging::writeToSocket(const QByteArray& bytes)
{
    if (!itsSocket)
        return;
    QString reason;
    if (ClientOutput::write(itsSocket, bytes, &reason))
        return;
    itsSocket = nullptr;
    emit socketWriteFailed(reason);
}

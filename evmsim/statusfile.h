// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef STATUSFILE_H
#define STATUSFILE_H

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <mutex>

namespace EvmSim {

// What the module is doing, for whoever drives it from outside (tests): a
// small text file of "key=value" lines in a fixed order. It is written anew
// and renamed into place on every change, so a reader never sees half of
// it. Safe to call from any thread.
class StatusFile
{
public:
    // No file at all with an empty path.
    explicit StatusFile(QString path = QString());

    StatusFile(const StatusFile&) = delete;
    StatusFile& operator=(const StatusFile&) = delete;

    // A key keeps the place of its first setting.
    void set(const QByteArray& key, const QByteArray& value);

private:
    void writeLocked();

    QString itsPath;
    std::mutex itsMutex;
    QList<QPair<QByteArray, QByteArray>> itsValues;
};

} // namespace EvmSim

#endif // STATUSFILE_H

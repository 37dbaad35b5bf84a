// SPDX-License-Identifier: GPL-3.0-or-later
#include "statusfile.h"

#include <QSaveFile>

#include <cstdio>

namespace EvmSim {

StatusFile::StatusFile(QString path)
    : itsPath(std::move(path))
{
}

void StatusFile::set(const QByteArray& key, const QByteArray& value)
{
    // The lock covers both the list and the file rewrite, so two threads never interleave their
    // writes.
    std::lock_guard<std::mutex> lock(itsMutex);
    bool found = false;
    for (auto& entry : itsValues) {
        if (entry.first == key) {
            // An unchanged value returns before writeLocked, so setting the same value again
            // causes no disk write.
            if (entry.second == value)
                return;
            entry.second = value;
            found = true;
            break;
        }
    }
    // A new key goes to the end of the list, which keeps the file's lines in the order of first
    // setting.
    if (!found)
        itsValues.append(qMakePair(key, value));
    writeLocked();
}

void StatusFile::writeLocked()
{
    // Expects itsMutex to be held by the caller; with an empty path the values are kept in memory
    // only.
    if (itsPath.isEmpty())
        return;
    QByteArray text;
    for (const auto& entry : itsValues)
        text += entry.first + '=' + entry.second + '\n';
    QSaveFile file(itsPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        std::fprintf(stderr, "nimbus-evm-sim: cannot write the status file %s\n", qPrintable(itsPath));
}

} // namespace EvmSim

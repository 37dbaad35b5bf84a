// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef MULTITHREADSTORAGE_H
#define MULTITHREADSTORAGE_H

#include "multithreadstoragerepository.h"

#include <QMutex>

namespace KelCore {
namespace Tools {

// Thread-separated storage with its own lock. Callers lock() around each use
// of localValue(), so the reference never outlives the lock.
template <typename T>
class MultiThreadStorage : private MultiThreadStorageRepository<T>
{
public:
    MultiThreadStorage() = default;
    MultiThreadStorage(const MultiThreadStorage&) = delete;
    MultiThreadStorage& operator=(const MultiThreadStorage&) = delete;

    ~MultiThreadStorage() override
    {
        // The destroying thread's entry goes first; the rest goes with the map.
        QMutexLocker locker(&itsMutex);
        this->eraseCurrent();
    }

    QMutex* mutex() { return &itsMutex; }
    T& localValue() { return this->currentValue(); }
    int threadCount() const { return this->valueCount(); }

private:
    QMutex itsMutex;
};

} // namespace Tools
} // namespace KelCore

#endif // MULTITHREADSTORAGE_H

// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef MULTITHREADSTORAGEREPOSITORY_H
#define MULTITHREADSTORAGEREPOSITORY_H

#include <QMap>
#include <QThread>

namespace KelCore {
namespace Tools {

// One value per thread, keyed by the thread's identifier. Not locked: the
// owner serializes access.
template <typename T>
class MultiThreadStorageRepository
{
public:
    virtual ~MultiThreadStorageRepository() = default;

protected:
    // The calling thread's value, default-constructed on first use.
    T& currentValue() { return itsValues[QThread::currentThreadId()]; }
    void eraseCurrent() { itsValues.remove(QThread::currentThreadId()); }
    int valueCount() const { return itsValues.size(); }

private:
    QMap<Qt::HANDLE, T> itsValues;
};

} // namespace Tools
} // namespace KelCore

#endif // MULTITHREADSTORAGEREPOSITORY_H

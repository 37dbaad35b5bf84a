// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelerrorcache.h"

#include "kelassert.h"

// Only PerThreadMode allocates storage. Any other value, SingleMode included, keeps one itsError
// shared by every thread, and isPerThread() reports which.
KelErrorCache::KelErrorCache(int mode)
    : itsStorage(mode == PerThreadMode ? new KelCore::Tools::MultiThreadStorage<KelError>() : nullptr)
{
}

// A copy takes the single-mode error and the defined texts but never per-thread storage, so
// copying a per-thread cache asserts.
KelErrorCache::KelErrorCache(const KelErrorCache& other)
    : itsStorage(nullptr),
      itsError(other.itsError),
      itsPredefinedErrors(other.itsPredefinedErrors)
{
    // Whose thread's error a copy would take is undefined.
    if (other.itsStorage)
        KEL_ASSERT(false, "Not yet implemented.");
}

KelErrorCache::~KelErrorCache()
{
    // Null in single mode, where the delete does nothing.
    delete itsStorage;
}

void KelErrorCache::defineError(int code, QString text)
{
    // Definitions have their own mutex, so defining or looking up texts never waits on the error
    // state.
    QMutexLocker locker(&itsDefinitionMutex);
    // Each code may be defined once; a second definition of the same code asserts instead of
    // overwriting.
    KEL_ASSERT(!itsPredefinedErrors.contains(code), "The error code is already defined");
    itsPredefinedErrors.insert(code, text);
}

void KelErrorCache::defineError(const KelError& error)
{
    defineError(error.errorCode(), error.localMessage());
}

QMap<int, QString> KelErrorCache::definedErrors() const
{
    // Returns a copy and takes no lock.
    return itsPredefinedErrors;
}

KelError KelErrorCache::createPredefinedError(QString className, QString functionName, unsigned int lineNumber,
                                              int code, QString detail)
{
    QMutexLocker locker(&itsDefinitionMutex);
    const auto it = itsPredefinedErrors.constFind(code);
    KEL_ASSERT(it != itsPredefinedErrors.constEnd(), "The error code is not defined");
    // With detail "timeout" and defined text "bus failure" the message is "timeout [bus failure]";
    // an empty detail gives the defined text alone.
    const QString text = detail.isEmpty() ? *it : detail + QStringLiteral(" [") + *it + QStringLiteral("]");
    return KelError(className, functionName, lineNumber, text, code);
}

void KelErrorCache::setError(const KelError& error)
{
    QMutexLocker locker(&itsErrorMutex);
    if (itsStorage) {
        // The cache mutex is always taken before the storage mutex. localValue() is the calling
        // thread's own entry.
        QMutexLocker storageLocker(itsStorage->mutex());
        itsStorage->localValue().setError(error);
    } else {
        itsError.setError(error);
    }
}

bool KelErrorCache::hasError()
{
    QMutexLocker locker(&itsErrorMutex);
    if (itsStorage) {
        QMutexLocker storageLocker(itsStorage->mutex());
        return itsStorage->localValue().isError();
    }
    return itsError.isError();
}

KelError KelErrorCache::error()
{
    // The error is returned as a copy, so changing it leaves the cached record as it was.
    QMutexLocker locker(&itsErrorMutex);
    if (itsStorage) {
        QMutexLocker storageLocker(itsStorage->mutex());
        return itsStorage->localValue();
    }
    return itsError;
}

void KelErrorCache::clear()
{
    QMutexLocker locker(&itsErrorMutex);
    if (itsStorage) {
        QMutexLocker storageLocker(itsStorage->mutex());
        itsStorage->localValue().clearError();
    } else {
        itsError.clearError();
    }
}

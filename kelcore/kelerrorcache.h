// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef KELERRORCACHE_H
#define KELERRORCACHE_H

#include "Tools/multithreadstorage.h"
#include "kelerror.h"

#include <QMap>
#include <QMutex>
#include <QString>

// The last error of one object (or one per thread in per-thread mode) and the
// object's table of predefined error texts.
class KelErrorCache
{
public:
    enum Mode { SingleMode = 0, PerThreadMode = 1 };

    explicit KelErrorCache(int mode);
    KelErrorCache(const KelErrorCache& other);
    KelErrorCache& operator=(const KelErrorCache&) = delete;
    virtual ~KelErrorCache();

    void defineError(int code, QString text);
    void defineError(const KelError& error);
    QMap<int, QString> definedErrors() const;

    KelError createPredefinedError(QString className, QString functionName, unsigned int lineNumber, int code,
                                   QString detail);

    void setError(const KelError& error);
    bool hasError();
    KelError error();
    void clear();

    bool isPerThread() const { return itsStorage != nullptr; }

private:
    KelCore::Tools::MultiThreadStorage<KelError>* itsStorage;
    KelError itsError;
    QMap<int, QString> itsPredefinedErrors;
    QMutex itsErrorMutex;
    QMutex itsDefinitionMutex;
};

#endif // KELERRORCACHE_H

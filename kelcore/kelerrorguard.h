// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef KELERRORGUARD_H
#define KELERRORGUARD_H

#include "kelerror.h"

#include <QList>
#include <QVarLengthArray>

class KelErrorCache;

// Scoped around one operation: clears the target caches on entry, and on exit
// merges the operation's error into the target and hands it to the
// additional targets that hold none.
class KelErrorGuard
{
public:
    explicit KelErrorGuard(KelErrorCache* errorCache);
    KelErrorGuard(KelErrorCache* errorCache, KelErrorCache* additionalTarget);
    KelErrorGuard(KelErrorCache* errorCache, QList<KelErrorCache*> targets);
    KelErrorGuard(const KelErrorGuard&) = delete;
    KelErrorGuard& operator=(const KelErrorGuard&) = delete;
    virtual ~KelErrorGuard();

    void setError(const KelError& error);
    KelError error() const;
    void clearError();
    bool ok() const;

    // Guards alive on the calling thread.
    static int depth();

private:
    KelErrorCache* itsTarget;
    // Held inline: a guard opens on every exchange, which must not allocate.
    QVarLengthArray<KelErrorCache*, 4> itsAdditionalTargets;
    KelError itsError;
};

#endif // KELERRORGUARD_H

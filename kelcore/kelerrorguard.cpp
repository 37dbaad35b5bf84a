// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelerrorguard.h"

#include "kelassert.h"
#include "kelerrorcache.h"

namespace {
// Per thread, so guards nested on one thread never count those of another; depth 0 marks the
// outermost guard.
thread_local int guardDepth = 0;
}

KelErrorGuard::KelErrorGuard(KelErrorCache* errorCache)
    : itsTarget(errorCache)
{
    KEL_ASSERT_NOT_NULL(errorCache);
    // Clearing on entry means any error the target holds at exit came from this operation.
    itsTarget->clear();
    ++guardDepth;
}

KelErrorGuard::KelErrorGuard(KelErrorCache* errorCache, KelErrorCache* additionalTarget)
    : KelErrorGuard(errorCache)
{
    KEL_ASSERT_NOT_NULL(additionalTarget);
    itsAdditionalTargets.append(additionalTarget);
    additionalTarget->clear();
}

KelErrorGuard::KelErrorGuard(KelErrorCache* errorCache, QList<KelErrorCache*> targets)
    : KelErrorGuard(errorCache)
{
    for (KelErrorCache* target : targets) {
        KEL_ASSERT_NOT_NULL(target);
        itsAdditionalTargets.append(target);
        target->clear();
    }
}

KelErrorGuard::~KelErrorGuard()
{
    KEL_ASSERT(itsTarget != nullptr, "itsTarget is Null!");
    // An error set on the guard goes first, with the one the target already holds appended.
    // Without one, the guard takes the target's error, so the additional targets still receive it.
    if (itsError.isError()) {
        if (itsTarget->hasError())
            itsError.appendError(itsTarget->error());
        itsTarget->setError(itsError);
    } else if (itsTarget->hasError()) {
        itsError = itsTarget->error();
    }
    if (itsError.isError()) {
        for (KelErrorCache* target : itsAdditionalTargets) {
            // A target that already holds an error keeps it.
            if (!target->hasError())
                target->setError(itsError);
        }
    }
    // Decremented before the test, so only the outermost guard of the thread reaches printError.
    --guardDepth;
    if (guardDepth == 0 && itsTarget->hasError())
        itsTarget->error().printError();
}

void KelErrorGuard::setError(const KelError& error)
{
    itsError = error;
}

KelError KelErrorGuard::error() const
{
    return itsError;
}

void KelErrorGuard::clearError()
{
    itsError.clearError();
}

bool KelErrorGuard::ok() const
{
    // False when either the guard or its target holds an error.
    return !itsError.isError() && !itsTarget->hasError();
}

int KelErrorGuard::depth()
{
    return guardDepth;
}

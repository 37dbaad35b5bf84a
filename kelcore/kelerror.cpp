// SPDX-License-Identifier: GPL-3.0-or-later
#include "kelerror.h"

#include "kelassert.h"
#include "kelerrorcache.h"

// No error, zero code and line, and no inner record.
KelError::KelError()
    : itsIsError(false),
      itsErrorCode(0),
      itsLineNumber(0),
      itsInnerError(nullptr)
{
}

// Always an error; this form starts without an inner record.
KelError::KelError(QString className, QString functionName, unsigned int lineNumber, QString message, int errorCode)
    : itsIsError(true),
      itsClassName(std::move(className)),
      itsLocalMessage(std::move(message)),
      itsErrorCode(errorCode),
      itsLineNumber(lineNumber),
      itsFunctionName(std::move(functionName)),
      itsInnerError(nullptr)
{
}

KelError::KelError(QString className, QString functionName, unsigned int lineNumber, QString message, int errorCode,
                   const KelError& innerError)
    : KelError(std::move(className), std::move(functionName), lineNumber, std::move(message), errorCode)
{
    // Only an actual error is chained, so a default KelError passed as inner adds nothing.
    if (innerError.isError())
        itsInnerError = new KelError(innerError);
}

// Delegating to the default constructor first gives setError a null inner pointer that clearError
// can delete.
KelError::KelError(const KelError& other)
    : KelError()
{
    setError(other);
}

KelError& KelError::operator=(const KelError& other)
{
    // Self-assignment is skipped, and setError guards against it as well.
    if (this != &other)
        setError(other);
    return *this;
}

KelError::~KelError()
{
    // Each record owns its inner record, so deleting it frees the whole chain below.
    delete itsInnerError;
}

KelError KelError::createPredefinedError(QString className, QString functionName, unsigned int lineNumber,
                                         KelErrorCache* cache, int errorCode)
{
    // Each shorter overload funnels into the full one with an empty detail and a non-error inner,
    // which appendError ignores.
    return createPredefinedError(std::move(className), std::move(functionName), lineNumber, cache, errorCode, QString(),
                                 KelError());
}

KelError KelError::createPredefinedError(QString className, QString functionName, unsigned int lineNumber,
                                         KelErrorCache* cache, int errorCode, QString detail)
{
    return createPredefinedError(std::move(className), std::move(functionName), lineNumber, cache, errorCode,
                                 std::move(detail), KelError());
}

KelError KelError::createPredefinedError(QString className, QString functionName, unsigned int lineNumber,
                                         KelErrorCache* cache, int errorCode, const KelError& innerError)
{
    return createPredefinedError(std::move(className), std::move(functionName), lineNumber, cache, errorCode, QString(),
                                 innerError);
}

KelError KelError::createPredefinedError(QString className, QString functionName, unsigned int lineNumber,
                                         KelErrorCache* cache, int errorCode, QString detail,
                                         const KelError& innerError)
{
    KEL_ASSERT_NOT_NULL(cache);
    // The cache builds the record for errorCode; the location and detail are passed on.
    KelError result = cache->createPredefinedError(className, functionName, lineNumber, errorCode, detail);
    // Appended at the end of any chain the cache's record already carries, not in front of it.
    result.appendError(innerError);
    return result;
}

void KelError::clearError()
{
    itsIsError = false;
    itsClassName.clear();
    itsLocalMessage.clear();
    itsFunctionName.clear();
    itsErrorCode = 0;
    itsLineNumber = 0;
    // Frees the whole inner chain, which this record owns.
    delete itsInnerError;
    itsInnerError = nullptr;
}

void KelError::setError(const KelError& other)
{
    if (this == &other)
        return;
    // Copy first: `other` may be part of this record's own chain.
    KelError* innerCopy = other.itsInnerError ? new KelError(*other.itsInnerError) : nullptr;
    const bool isError = other.itsIsError;
    QString className = other.itsClassName;
    QString message = other.itsLocalMessage;
    QString function = other.itsFunctionName;
    const int code = other.itsErrorCode;
    const unsigned int line = other.itsLineNumber;
    // Only after every field is held in locals is this record's old chain freed.
    clearError();
    itsIsError = isError;
    itsClassName = className;
    itsLocalMessage = message;
    itsFunctionName = function;
    itsErrorCode = code;
    itsLineNumber = line;
    itsInnerError = innerCopy;
}

void KelError::appendError(const KelError& other)
{
    // Non-errors are never appended, so appending a default KelError changes nothing.
    if (!other.isError())
        return;
    // A deep copy of other, with its own chain, is hung at the very end. Example: A→B with C→D
    // appended gives A→B→C→D.
    KelError* copy = new KelError(other);
    KelError* last = this;
    while (last->itsInnerError)
        last = last->itsInnerError;
    last->itsInnerError = copy;
}

KelError KelError::innerError() const
{
    // A copy is returned; without an inner record the result is a non-error default.
    return itsInnerError ? KelError(*itsInnerError) : KelError();
}

QString KelError::message() const
{
    QString text = QStringLiteral("\n\n******************Error Information **************************\n\n");
    // A non-error gives a fixed "NO ERROR" line between the same banners.
    if (itsIsError)
        text += messageInternal();
    else
        text += QStringLiteral("-> NO ERROR \n\n");
    text += QStringLiteral("*************************************************************\n\n");
    return text;
}

QString KelError::messageInternal() const
{
    QString text;
    // Walks from this record down the chain and stops at the first inner record that is not an
    // error.
    for (const KelError* record = this; record; record = record->itsInnerError) {
        if (record != this && !record->itsIsError)
            break;
        // The location is printed only when both a function name and a non-zero line are known.
        if (!record->itsFunctionName.isEmpty() && record->itsLineNumber != 0)
            text += QStringLiteral("  ") + record->itsFunctionName + QStringLiteral("::")
                    + QString::number(record->itsLineNumber) + QStringLiteral("\n");
        else
            text += QStringLiteral("  Unspecified occurence\n");
        text += QStringLiteral("    -> ") + record->itsLocalMessage + QStringLiteral("\n");
        text += QStringLiteral("       Code: ");
        // A code of 0 is printed as unspecified.
        if (record->itsErrorCode != 0)
            text += QString::number(record->itsErrorCode) + QStringLiteral("\n\n");
        else
            text += QStringLiteral("unspecified error code\n\n");
    }
    return text;
}

void KelError::printError() const {}

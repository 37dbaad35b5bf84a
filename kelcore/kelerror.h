// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef KELERROR_H
#define KELERROR_H

#include <QString>

// Only declared here: the createPredefinedError overloads below take a cache pointer.
class KelErrorCache;

// One error record; records chain through their inner error, outermost first.
class KelError
{
public:
    KelError();
    KelError(QString className, QString functionName, unsigned int lineNumber, QString message, int errorCode);
    KelError(QString className, QString functionName, unsigned int lineNumber, QString message, int errorCode,
             const KelError& innerError);
    // The inner error is held through a pointer, so copying is written out rather than
    // member-wise; caches and guards pass errors around by value.
    KelError(const KelError& other);
    KelError& operator=(const KelError& other);
    virtual ~KelError();

    // The four overloads differ only in the optional detail text and inner error, the two things
    // the variadic tail of KEL_PREDEFINED_ERROR may supply.
    static KelError createPredefinedError(QString className, QString functionName, unsigned int lineNumber,
                                          KelErrorCache* cache, int errorCode);
    static KelError createPredefinedError(QString className, QString functionName, unsigned int lineNumber,
                                          KelErrorCache* cache, int errorCode, QString detail);
    static KelError createPredefinedError(QString className, QString functionName, unsigned int lineNumber,
                                          KelErrorCache* cache, int errorCode, const KelError& innerError);
    static KelError createPredefinedError(QString className, QString functionName, unsigned int lineNumber,
                                          KelErrorCache* cache, int errorCode, QString detail,
                                          const KelError& innerError);

    void clearError();
    // KelErrorCache uses this to replace its stored error with a new one.
    void setError(const KelError& other);
    // KelErrorGuard's destructor uses this to attach an error already in the target cache to the
    // guard's own error before storing the result.
    void appendError(const KelError& other);

    bool isError() const { return itsIsError; }
    QString className() const { return itsClassName; }
    QString localMessage() const { return itsLocalMessage; }
    int errorCode() const { return itsErrorCode; }
    unsigned int lineNumber() const { return itsLineNumber; }
    QString functionName() const { return itsFunctionName; }
    // Returns a copy; test hasInnerError() first.
    KelError innerError() const;
    bool hasInnerError() const { return itsInnerError != nullptr; }

    // The full report: banner, the chain outermost first, closing line.
    QString message() const;
    // The report body of this record and its chain.
    QString messageInternal() const;

    // Output hook for the outermost guard of a thread; writes nothing.
    void printError() const;

private:
    // The flag isError() reports; a cache's hasError() and a guard's ok() go by it alone.
    bool itsIsError;
    QString itsClassName;
    QString itsLocalMessage;
    int itsErrorCode;
    unsigned int itsLineNumber;
    QString itsFunctionName;
    // Null when the record has no inner error, which is the whole test in hasInnerError().
    KelError* itsInnerError;
};

#endif // KELERROR_H

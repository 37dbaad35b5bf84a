// SPDX-License-Identifier: GPL-3.0-or-later
#include "deathtest.h"

#include "kelerrorsupport.h"

#include <QThread>
#include <QtTest>

namespace {

// message() wraps the record text between Banner and Closing, as the comparisons below show, so
// any change to the report's frame must be made in both strings.
const QString Banner = QStringLiteral("\n\n******************Error Information **************************\n\n");
const QString Closing = QStringLiteral("*************************************************************\n\n");

// Every record built here has class name "Cls" and no inner record; reportOfThreeLevelChain shows
// that the class name never appears in the report.
KelError record(const QString& function, unsigned line, const QString& text, int code)
{
    return KelError(QStringLiteral("Cls"), function, line, text, code);
}

// The caller owns the returned cache; predefinedErrors holds it in a QScopedPointer so it is
// freed. Calling this twice with the same code on one cache would hit the defineTwice assertion.
KelErrorCache* cacheWith(int code, const QString& text, int mode = KelErrorCache::SingleMode)
{
    auto* cache = new KelErrorCache(mode);
    cache->defineError(code, text);
    return cache;
}

} // namespace

// Each death case is run in a separate process by DeathTest::run from fatalAssertions, and its
// body must end in a fatal assertion. Here a guard with no main target must abort with "errorCache
// is Null!".
KEL_DEATH_CASE(guardNullTarget)
{
    KelErrorGuard guard(nullptr);
}
KEL_DEATH_CASE(guardNullAdditional)
{
    KelErrorCache cache(0);
    // The cast selects the constructor taking a single additional target rather than the list
    // form, so this checks the single-pointer null assertion.
    KelErrorGuard guard(&cache, static_cast<KelErrorCache*>(nullptr));
}
KEL_DEATH_CASE(guardNullInList)
{
    KelErrorCache cache(0);
    KelErrorCache other(0);
    // A null entry aborts even when an earlier entry in the list is valid.
    KelErrorGuard guard(&cache, QList<KelErrorCache*>{&other, nullptr});
}
KEL_DEATH_CASE(defineTwice)
{
    KelErrorCache cache(0);
    cache.defineError(1, QStringLiteral("a"));
    // A second definition of the same code aborts even though its text differs.
    cache.defineError(1, QStringLiteral("b"));
}
KEL_DEATH_CASE(undefinedCode)
{
    KelErrorCache cache(0);
    // Code 7 was never defined on this cache, so asking for it as a predefined error aborts.
    cache.createPredefinedError(QStringLiteral("C"), QStringLiteral("f"), 1, 7, QString());
}
KEL_DEATH_CASE(copyPerThreadCache)
{
    KelErrorCache cache(KelErrorCache::PerThreadMode);
    // Copy construction of a cache in PerThreadMode is expected to hit a fatal assertion;
    // copiedCacheKeepsErrorAndTable copies only a mode-0 cache.
    KelErrorCache copy(cache);
}

class TestKelError : public QObject
{
    Q_OBJECT

private slots:
    void reportOfEmptyRecord()
    {
        // A default-constructed record reports "-> NO ERROR" inside the frame instead of a header
        // line.
        QCOMPARE(KelError().message(), Banner + QStringLiteral("-> NO ERROR \n\n") + Closing);
    }

    void reportOfSingleRecord_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<uint>("line");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("expected");
        QTest::newRow("full") << "bool A::f()" << 12u << -3 << "  bool A::f()::12\n    -> boom\n       Code: -3\n\n";
        QTest::newRow("line 0, code 0")
            << "bool A::f()" << 0u << 0
            << "  Unspecified occurence\n    -> boom\n       Code: unspecified error code\n\n";
        QTest::newRow("no function") << "" << 5u << 4 << "  Unspecified occurence\n    -> boom\n       Code: 4\n\n";
    }

    void reportOfSingleRecord()
    {
        QFETCH(QString, function);
        QFETCH(uint, line);
        QFETCH(int, code);
        QFETCH(QString, expected);
        const KelError e = record(function, line, QStringLiteral("boom"), code);
        // messageInternal() is the unframed text of the chain; message() adds Banner and Closing
        // around it.
        QCOMPARE(e.messageInternal(), expected);
        QCOMPARE(e.message(), Banner + expected + Closing);
    }

    void reportOfThreeLevelChain()
    {
        // The chain is built innermost first, each outer record taking the one below as its inner
        // record, yet the report lists the outermost record first.
        const KelError low = record(QStringLiteral("void L::low()"), 3, QStringLiteral("low"), 3);
        const KelError mid(QStringLiteral("M"), QStringLiteral("void M::mid()"), 2, QStringLiteral("mid"), 2, low);
        const KelError top(QStringLiteral("T"), QStringLiteral("void T::top()"), 1, QStringLiteral("top"), 1, mid);
        QCOMPARE(top.message(), Banner
                                    + QStringLiteral("  void T::top()::1\n    -> top\n       Code: 1\n\n"
                                                     "  void M::mid()::2\n    -> mid\n       Code: 2\n\n"
                                                     "  void L::low()::3\n    -> low\n       Code: 3\n\n")
                                    + Closing);
        // Only function names and lines form the headers; the class names "T" and "M" are not
        // written.
        QVERIFY(!top.message().contains(QStringLiteral("T ")));
    }

    void copiesOwnTheirChain()
    {
        KelError* original = new KelError(QStringLiteral("A"), QStringLiteral("f"), 1, QStringLiteral("outer"), 1,
                                          record(QStringLiteral("g"), 2, QStringLiteral("inner"), 2));
        // Both the copy and the assigned record must still read the inner text after the original
        // is deleted, so neither may rely on the original's inner storage.
        KelError copy(*original);
        KelError assigned;
        assigned = *original;
        delete original;
        QCOMPARE(copy.innerError().localMessage(), QStringLiteral("inner"));
        QCOMPARE(assigned.innerError().localMessage(), QStringLiteral("inner"));
        assigned = assigned; // self-assignment keeps the record
        QCOMPARE(assigned.innerError().localMessage(), QStringLiteral("inner"));
        // Assigning a record's own inner record to it must not read freed memory.
        KelError chain(QStringLiteral("A"), QStringLiteral("f"), 1, QStringLiteral("outer"), 1,
                       record(QStringLiteral("g"), 2, QStringLiteral("inner"), 2));
        chain.setError(chain.innerError());
        QCOMPARE(chain.localMessage(), QStringLiteral("inner"));
        // The inner record's own empty chain replaces the old one, so after the assignment no
        // inner record remains.
        QVERIFY(!chain.hasInnerError());
    }

    void appendError()
    {
        KelError e = record(QStringLiteral("f"), 1, QStringLiteral("a"), 1);
        // Appending an empty record adds nothing to the chain.
        e.appendError(KelError());
        QVERIFY(!e.hasInnerError());
        const KelError chain(QStringLiteral("B"), QStringLiteral("g"), 2, QStringLiteral("b"), 2,
                             record(QStringLiteral("h"), 3, QStringLiteral("c"), 3));
        // appendError attaches the whole given chain below the deepest existing record, giving a →
        // b → c; the next append goes below c.
        e.appendError(chain);
        QCOMPARE(e.innerError().localMessage(), QStringLiteral("b"));
        QCOMPARE(e.innerError().innerError().localMessage(), QStringLiteral("c"));
        e.appendError(record(QStringLiteral("i"), 4, QStringLiteral("d"), 4));
        QCOMPARE(e.innerError().innerError().innerError().localMessage(), QStringLiteral("d"));
        e.clearError();
        QVERIFY(!e.isError());
        QVERIFY(!e.hasInnerError());
        QCOMPARE(e.lineNumber(), 0u);
    }

    void predefinedErrors_data()
    {
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("expected");
        // With an empty detail the table text is used alone; otherwise the form is "detail
        // [text]", so "port 3" with "Channel not open" gives "port 3 [Channel not open]".
        QTest::newRow("without detail") << ""
                                        << "Channel not open";
        QTest::newRow("with detail") << "port 3"
                                     << "port 3 [Channel not open]";
    }

    void predefinedErrors()
    {
        QFETCH(QString, detail);
        QFETCH(QString, expected);
        // A negative code such as -1 is an ordinary table key.
        QScopedPointer<KelErrorCache> cache(cacheWith(-1, QStringLiteral("Channel not open")));
        const KelError inner = record(QStringLiteral("f"), 9, QStringLiteral("cause"), 5);
        const KelError plain = KelError::createPredefinedError(QStringLiteral("C"), QStringLiteral("bool C::f()"), 7,
                                                               cache.data(), -1, detail);
        QCOMPARE(plain.localMessage(), expected);
        QCOMPARE(plain.errorCode(), -1);
        QCOMPARE(plain.lineNumber(), 7u);
        QCOMPARE(plain.className(), QStringLiteral("C"));
        QVERIFY(!plain.hasInnerError());
        const KelError chained = KelError::createPredefinedError(QStringLiteral("C"), QStringLiteral("bool C::f()"), 7,
                                                                 cache.data(), -1, detail, inner);
        QCOMPARE(chained.localMessage(), expected);
        QCOMPARE(chained.innerError().localMessage(), QStringLiteral("cause"));
        // Creating predefined errors reads the table and leaves the entry for -1 unchanged.
        QCOMPARE(cache->definedErrors().value(-1), QStringLiteral("Channel not open"));
    }

    void guardWritesItsErrorBeforeTheTargetsEarlierOne()
    {
        // An error put on the target while a guard is alive counts as a nested error and makes
        // ok() false. When the guard ends, its own error is written with the target's earlier
        // error as the inner record, giving a chain of exactly two: own → earlier.
        KelErrorCache target(0);
        {
            KelErrorGuard guard(&target);
            target.setError(record(QStringLiteral("nested"), 2, QStringLiteral("earlier"), 2));
            QVERIFY(!guard.ok());
            guard.setError(record(QStringLiteral("outer"), 1, QStringLiteral("own"), 1));
        }
        const KelError e = target.error();
        QCOMPARE(e.localMessage(), QStringLiteral("own"));
        QCOMPARE(e.innerError().localMessage(), QStringLiteral("earlier"));
        QVERIFY(!e.innerError().hasInnerError());
    }

    void guardClearsTargetsOnEntry()
    {
        KelErrorCache target(0);
        KelErrorCache extra(0);
        target.setError(record(QStringLiteral("f"), 1, QStringLiteral("old"), 1));
        extra.setError(record(QStringLiteral("f"), 1, QStringLiteral("old"), 1));
        {
            // The guard clears the main and additional targets when it is built; with no errors
            // set during its scope, its destructor leaves both empty.
            KelErrorGuard guard(&target, &extra);
            QVERIFY(!target.hasError());
            QVERIFY(!extra.hasError());
            QVERIFY(guard.ok());
        }
        QVERIFY(!target.hasError());
        QVERIFY(!extra.hasError());
    }

    void guardPassesNestedErrorToAdditionalTargets()
    {
        KelErrorCache target(0);
        KelErrorCache empty(0);
        KelErrorCache holding(0);
        {
            // Nested errors do not show in guard.error(). At the end the nested error is copied
            // only to additional targets that are still empty, so "empty" receives "nested" while
            // "holding" keeps its own error.
            KelErrorGuard guard(&target, QList<KelErrorCache*>{&empty, &holding});
            holding.setError(record(QStringLiteral("h"), 3, QStringLiteral("its own"), 3));
            target.setError(record(QStringLiteral("n"), 2, QStringLiteral("nested"), 2));
            QVERIFY(!guard.error().isError());
        }
        QCOMPARE(target.error().localMessage(), QStringLiteral("nested"));
        QCOMPARE(empty.error().localMessage(), QStringLiteral("nested"));
        QCOMPARE(holding.error().localMessage(), QStringLiteral("its own"));
    }

    void guardWithOneAdditionalTarget()
    {
        KelErrorCache target(0);
        KelErrorCache extra(0);
        {
            KelErrorGuard guard(&target, &extra);
            // The guard's own error is visible at once through guard.error() but reaches the main
            // and additional targets only when the guard is destroyed.
            guard.setError(record(QStringLiteral("f"), 1, QStringLiteral("own"), 1));
            QVERIFY(!guard.ok());
            QCOMPARE(guard.error().localMessage(), QStringLiteral("own"));
            QVERIFY(!target.hasError()); // written only when the guard ends
        }
        QCOMPARE(target.error().localMessage(), QStringLiteral("own"));
        QCOMPARE(extra.error().localMessage(), QStringLiteral("own"));
    }

    void guardDepthCountsPerThread()
    {
        KelErrorCache cache(0);
        // depth() counts the guards alive on the calling thread. A new thread starts at 0, and the
        // two destructors bring the count back to its starting value.
        const int before = KelErrorGuard::depth();
        {
            KelErrorGuard outer(&cache);
            KelErrorGuard inner(&cache);
            QCOMPARE(KelErrorGuard::depth(), before + 2);
            int otherThreadDepth = -1;
            // The lambda writes through a reference to a local; wait() makes sure that write is
            // finished before the comparison reads it.
            QThread* t = QThread::create([&] { otherThreadDepth = KelErrorGuard::depth(); });
            t->start();
            t->wait();
            delete t;
            QCOMPARE(otherThreadDepth, 0);
        }
        QCOMPARE(KelErrorGuard::depth(), before);
    }

    void perThreadIsolation_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("visibleOnOtherThread");
        // PerThreadMode keeps a separate error slot for each thread, while SingleMode shares one
        // slot between all threads.
        QTest::newRow("per thread") << int(KelErrorCache::PerThreadMode) << false;
        QTest::newRow("single") << int(KelErrorCache::SingleMode) << true;
    }

    void perThreadIsolation()
    {
        QFETCH(int, mode);
        QFETCH(bool, visibleOnOtherThread);
        KelErrorCache cache(mode);
        cache.setError(record(QStringLiteral("f"), 1, QStringLiteral("main thread"), 1));
        bool seen = false;
        QString otherMessage;
        QThread* t = QThread::create([&] {
            // Run on the worker: seen tells whether the main thread's error is visible there. In
            // per-thread mode the worker's setError leaves the main thread's slot untouched, so
            // the main thread still reads "main thread".
            seen = cache.hasError();
            cache.setError(record(QStringLiteral("g"), 2, QStringLiteral("worker"), 2));
            otherMessage = cache.error().localMessage();
        });
        t->start();
        t->wait();
        delete t;
        QCOMPARE(seen, visibleOnOtherThread);
        QCOMPARE(otherMessage, QStringLiteral("worker"));
        QCOMPARE(cache.error().localMessage(),
                 visibleOnOtherThread ? QStringLiteral("worker") : QStringLiteral("main thread"));
        // clear() empties the slot read by the main thread, which is the one hasError() checks
        // next.
        cache.clear();
        QVERIFY(!cache.hasError());
    }

    void copiedCacheKeepsErrorAndTable()
    {
        KelErrorCache cache(0);
        // This overload takes the table entry from the record: code 4 maps to its local message
        // "text". The copy must keep both that entry and the current error.
        cache.defineError(KelError(QString(), QString(), 0, QStringLiteral("text"), 4));
        cache.setError(record(QStringLiteral("f"), 1, QStringLiteral("e"), 1));
        KelErrorCache copy(cache);
        QCOMPARE(copy.error().localMessage(), QStringLiteral("e"));
        QCOMPARE(copy.definedErrors().value(4), QStringLiteral("text"));
    }

    void fatalAssertions_data()
    {
        QTest::addColumn<QByteArray>("deathCase");
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("source");
        // Each row gives the death case to run, the assertion message it must print and the source
        // name expected after "Assert in:".
        QTest::newRow("null target") << QByteArray("guardNullTarget") << QByteArray("errorCache is Null!")
                                     << QByteArray("kelerrorguard");
        QTest::newRow("null additional target")
            << QByteArray("guardNullAdditional") << QByteArray("additionalTarget is Null!")
            << QByteArray("kelerrorguard");
        QTest::newRow("null in target list")
            << QByteArray("guardNullInList") << QByteArray("target is Null!") << QByteArray("kelerrorguard");
        QTest::newRow("defined twice") << QByteArray("defineTwice") << QByteArray("The error code is already defined")
                                       << QByteArray("kelerrorcache");
        QTest::newRow("undefined code") << QByteArray("undefinedCode") << QByteArray("The error code is not defined")
                                        << QByteArray("kelerrorcache");
        QTest::newRow("per-thread copy") << QByteArray("copyPerThreadCache") << QByteArray("Not yet implemented.")
                                         << QByteArray("kelerrorcache");
    }

    void fatalAssertions()
    {
        QFETCH(QByteArray, deathCase);
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, source);
        // DeathTest::run executes the named case in a child process; if no crash is reported, the
        // child's standard error is shown as the failure text.
        const DeathTest::Result r = DeathTest::run(deathCase.constData());
        QVERIFY2(r.crashed, r.standardError.constData());
        // The expected report starts with "Assert in: <source>, line ", holds ".\nAssert
        // expression:  " and ends with "Message: <message>\n". The same text must also appear on
        // standard output.
        const QByteArray expectedTail = "Message: " + message + "\n";
        QVERIFY2(r.standardError.startsWith("Assert in: " + source + ", line "), r.standardError.constData());
        QVERIFY(r.standardError.contains(".\nAssert expression:  "));
        QVERIFY(r.standardError.endsWith(expectedTail));
        QCOMPARE(r.standardOutput, r.standardError);
    }

    void copyOfPerThreadCacheNamesFalse()
    {
        const DeathTest::Result r = DeathTest::run("copyPerThreadCache");
        // The assertion for copying a per-thread cache is made on the literal expression false, so
        // the report names false as its expression.
        QVERIFY(r.standardError.contains("Assert expression:  false\n"));
    }
};

KEL_DEATH_TEST_MAIN(TestKelError)
#include "tst_kelerror.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
#include "Communication/comobject.h"
#include "Tools/delegate.h"
#include "Tools/multidelegate.h"
#include "Tools/rttihelper.h"
#include "Tools/versioninfo.h"

#include <QtTest>

using namespace KelCore::Tools;

namespace {

// Test double for the delegates: onCheck counts its calls, keeps the last argument and returns
// whatever answer holds, so a test can see whether and how a slot was reached.
class Receiver : public QObject
{
    Q_OBJECT
public:
    int calls = 0;
    int lastValue = 0;
    // Return value of onCheck; set it to false to make this receiver vote no in a MultiDelegate
    // run.
    bool answer = true;

public slots:
    bool onCheck(int value)
    {
        ++calls;
        lastValue = value;
        return answer;
    }
};

} // namespace

class TestTools : public QObject
{
    Q_OBJECT

private slots:
    // A signature is accepted only with the leading '1' that the SLOT macro puts in front. A
    // signal ('2') or a bare name is refused. A refused set keeps the method set before, so those
    // rows expect "previous".
    void delegateSignatures_data()
    {
        QTest::addColumn<QByteArray>("signature");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QByteArray>("method");
        QTest::newRow("slot macro") << QByteArray("1onCheckIcState(KelCore::Communication::NodeStateContext*)") << true
                                    << QByteArray("onCheckIcState");
        QTest::newRow("without leading 1") << QByteArray("onCheckIcState(KelCore::Communication::NodeStateContext*)")
                                           << false << QByteArray("previous");
        QTest::newRow("signal macro") << QByteArray("2changed()") << false << QByteArray("previous");
    }

    // The first set installs "previous" so that a refused signature can be seen to leave the
    // earlier target in place. The name is reported without the prefix and parameter list:
    // "1onCheckIcState(...)" gives "onCheckIcState". isSet stays true in every row.
    void delegateSignatures()
    {
        QFETCH(QByteArray, signature);
        QFETCH(bool, accepted);
        QFETCH(QByteArray, method);
        Receiver receiver;
        Delegate delegate;
        QVERIFY(delegate.set(&receiver, "1previous(int)"));
        QCOMPARE(delegate.set(&receiver, signature.constData()), accepted);
        QCOMPARE(delegate.methodName(), method);
        QVERIFY(delegate.isSet());
    }

    // invoke passes the arguments on to the slot by name, and Q_RETURN_ARG collects its bool
    // result.
    void delegateInvokesByName()
    {
        Receiver receiver;
        Delegate delegate;
        QVERIFY(delegate.set(&receiver, SLOT(onCheck(int))));
        bool result = false;
        QVERIFY(delegate.invoke(Q_RETURN_ARG(bool, result), Q_ARG(int, 42)));
        QVERIFY(result);
        QCOMPARE(receiver.lastValue, 42);
        // set(&delegate) takes over the receiver and method of another delegate, so the copy
        // reaches the same slot and calls reaches 2.
        Delegate copy;
        QVERIFY(copy.set(&delegate));
        QVERIFY(copy.invoke(Q_ARG(int, 7)));
        QCOMPARE(receiver.calls, 2);
        // A slot that does not exist fails without calling anything.
        QVERIFY(copy.set(&receiver, "1missing(int)"));
        QVERIFY(!copy.invoke(Q_ARG(int, 1)));
        QCOMPARE(receiver.calls, 2);
    }

    // Invoking with no target returns false. Setting a null receiver returns true but leaves the
    // delegate unset, and reset() clears it in the same way.
    void unsetDelegateCallsNothing()
    {
        Receiver receiver;
        Delegate delegate;
        QVERIFY(!delegate.invoke(Q_ARG(int, 1)));
        QVERIFY(delegate.set(&receiver, SLOT(onCheck(int))));
        QVERIFY(delegate.set(nullptr, SLOT(onCheck(int))));
        QVERIFY(!delegate.isSet());
        QVERIFY(!delegate.invoke(Q_ARG(int, 1)));
        QCOMPARE(receiver.calls, 0);
        QVERIFY(delegate.set(&receiver, SLOT(onCheck(int))));
        delegate.reset();
        QVERIFY(!delegate.isSet());
    }

    // The run result is the AND of every entry. An empty MultiDelegate returns true. A false from
    // "no" does not stop the run, since "yes" is still called.
    void multiDelegateCallsAllAndAnds()
    {
        Receiver no;
        no.answer = false;
        Receiver yes;
        MultiDelegate multi;
        QVERIFY(multi.invoke(Q_ARG(int, 0)));
        QVERIFY(multi.add(&no, SLOT(onCheck(int))));
        QVERIFY(multi.add(&yes, SLOT(onCheck(int))));
        // add only stores the target, so the count is 3. The bad entry then fails on invoke
        // without touching onCheck, so yes.calls stays 1.
        QVERIFY(multi.add(&yes, "not a slot")); // kept, and it fails when invoked
        QCOMPARE(multi.count(), 3);
        bool ignored = false;
        Q_UNUSED(ignored)
        QVERIFY(!multi.invoke(Q_ARG(int, 5)));
        QCOMPARE(no.calls, 1);
        QCOMPARE(yes.calls, 1);
        QCOMPARE(yes.lastValue, 5);
    }

    void versionInfo()
    {
        const VersionInfo unknown;
        for (const QString& s : {unknown.companyNameString(), unknown.copyrightString(), unknown.productNameString(),
                                 unknown.fileDescriptionString(), unknown.productVersionString()})
            QCOMPARE(s, QStringLiteral("unknown"));
        VersionInfo info;
        info.initVersionInfo("c", "(c)", "p", "d", "1.2");
        VersionInfo::setGlobal(info);
        const VersionInfo global = VersionInfo::global();
        QCOMPARE(global.companyNameString(), QStringLiteral("c"));
        QCOMPARE(global.copyrightString(), QStringLiteral("(c)"));
        QCOMPARE(global.productNameString(), QStringLiteral("p"));
        QCOMPARE(global.fileDescriptionString(), QStringLiteral("d"));
        QCOMPARE(global.productVersionString(), QStringLiteral("1.2"));
    }

    // Mangled typeid names are demangled. Text that is not a mangled name comes back unchanged,
    // and null gives an empty string. typeName reports the dynamic type behind a base reference,
    // in the demangler's "(anonymous namespace)" form.
    void typeNames()
    {
        QCOMPARE(RttiHelper::unmangleTypeName(typeid(KelCore::Communication::ComObject).name()),
                 std::string("KelCore::Communication::ComObject"));
        QCOMPARE(RttiHelper::unmangleTypeName("not a mangled name"), std::string("not a mangled name"));
        QCOMPARE(RttiHelper::unmangleTypeName(nullptr), std::string());
        Receiver r;
        QObject& base = r;
        QCOMPARE(RttiHelper::typeName(base), QStringLiteral("(anonymous namespace)::Receiver"));
    }
};

// QTEST_GUILESS_MAIN runs the tests on a core application. The moc include is needed because both
// Q_OBJECT classes live in this .cpp.
QTEST_GUILESS_MAIN(TestTools)
#include "tst_tools.moc"

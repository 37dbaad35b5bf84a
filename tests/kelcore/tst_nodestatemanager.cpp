// SPDX-License-Identifier: GPL-3.0-or-later
// Node state managers: the transitions checkState makes, the check delegate,
// the timer and the change signal.

#include "Communication/nodestate.h"
#include "Communication/nodestatecontext.h"
#include "Communication/nodestatemanager.h"

#include "deathtest.h"
#include "scriptednode.h"

#include <QSignalSpy>
#include <QtTest>

using namespace KelCore::Communication;

namespace {

// Short enough that a few ticks fit into a quick test.
const int TickInterval = 5;

// previous/current pairs of every stateChanged recorded by the spy.
QList<QPair<int, int>> changes(const QSignalSpy& spy)
{
    // Each recorded emission holds the context copy at index 0 (see
    // signalCarriesACopyOfTheContext), then the previous and current state. Only indexes 1 and 2
    // are kept, so the comparisons check transitions and not contexts.
    QList<QPair<int, int>> result;
    for (const QList<QVariant>& arguments : spy)
        result.append(qMakePair(arguments.at(1).toInt(), arguments.at(2).toInt()));
    return result;
}

using Changes = QList<QPair<int, int>>;

} // namespace

// Owner of the check the manager asks; answers what it is told to.
class Checker : public QObject
{
    Q_OBJECT

public:
    // The value check returns. The tests change it between ticks to steer what the manager does on
    // its next check. The default of Open keeps the node.
    int answer = NodeState::Open;
    int calls = 0;
    // Holds the pointer the manager passed in. It is compared with manager.context() to show that
    // the delegate receives the manager's own context and not a copy.
    NodeStateContext* seenContext = nullptr;

public slots:
    int check(KelCore::Communication::NodeStateContext* context)
    {
        ++calls;
        seenContext = context;
        return answer;
    }

    // This slot has the right argument but returns nothing. The manager must still count the call
    // as a failed check, although Qt logs no warning for it.
    void checkWithoutResult(KelCore::Communication::NodeStateContext*) { ++calls; }

    // The argument type does not match what the manager passes. Invoking it therefore fails with
    // Qt's "No such method" warning.
    int checkOtherArgument(int) { return NodeState::Open; }
};

// nullNodeIsFatal runs this case in a child process. Constructing a manager on a null node must
// abort with an assert message.
KEL_DEATH_CASE(nullNode)
{
    NodeStateManager manager(nullptr);
}

class TestNodeStateManager : public QObject
{
    Q_OBJECT

private slots:
    void stateTexts_data();
    void stateTexts();

    void activationOpensOnceAndReportsOneChange();
    void failingNodeIsClosedAndRetriedEveryTick();
    void checkDelegateDecidesAndSeesTheContext();
    void uncallableCheckCountsAsFailed_data();
    void uncallableCheckCountsAsFailed();
    void deactivationClosesOnce();
    void nodeClosedUnderneathIsReportedBeforeTheReopen();
    void unhandledDesiredStateLeavesTheNodeAlone();
    void signalCarriesACopyOfTheContext();
    void setStateIsSilent();
    void waitForState();
    void nullNodeIsFatal();
};

// States 0 to 4 have names. Every other value, above the range or negative, gets the same
// out-of-bounds text.
void TestNodeStateManager::stateTexts_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "unknown";
    QTest::newRow("1") << 1 << "opening";
    QTest::newRow("2") << 2 << "open";
    QTest::newRow("3") << 3 << "closing";
    QTest::newRow("4") << 4 << "closed";
    QTest::newRow("5") << 5 << "invalid state (out of bounds)";
    QTest::newRow("9") << 9 << "invalid state (out of bounds)";
    QTest::newRow("-1") << -1 << "invalid state (out of bounds)";
}

void TestNodeStateManager::stateTexts()
{
    QFETCH(int, state);
    QFETCH(QString, text);
    QCOMPARE(NodeState::stateToString(state), text);
    // Six entries is one more than the five named states in the rows above.
    QCOMPARE(NodeState::stateStrings.size(), 6);
}

void TestNodeStateManager::activationOpensOnceAndReportsOneChange()
{
    ScriptedNode node;
    NodeStateManager manager(&node);
    // These are the defaults before any configuration: a 500 ms interval, inactive, state 0. The
    // constructor does not touch the node.
    QCOMPARE(manager.timerInterval(), 500);
    QVERIFY(!manager.isActive());
    QCOMPARE(manager.lastState(), 0);
    QCOMPARE(node.openCalls, 0);

    // The interval is set before setActive, so the timer that activation starts already uses the
    // short tick.
    manager.setTimerInterval(TickInterval);
    QSignalSpy spy(&manager, &NodeStateManager::stateChanged);
    // setActive runs the first check synchronously and returns the state it reached. Here that is
    // 2, and the spy has exactly one change, 0→2.
    QCOMPARE(manager.setActive(true), 2);
    QVERIFY(manager.isActive());
    QCOMPARE(changes(spy), (Changes{{0, 2}}));

    // Each tick checks the node; ten checks and still one change, one open.
    const int checks = node.isOpenCalls;
    // isOpenCalls counts the checks made on the node. Ten more of them prove that the timer keeps
    // running while the state stays 2 and no second open happens.
    QTRY_VERIFY(node.isOpenCalls >= checks + 10);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(node.openCalls, 1); // an open node is not reopened
    QCOMPARE(node.closeCalls, 0);
    QCOMPARE(manager.lastState(), 2);
}

void TestNodeStateManager::failingNodeIsClosedAndRetriedEveryTick()
{
    ScriptedNode node;
    node.openSucceeds = false;
    NodeStateManager manager(&node);
    manager.setTimerInterval(TickInterval);
    QSignalSpy spy(&manager, &NodeStateManager::stateChanged);

    // The failed open leaves the manager at 4, and the node is closed after the failed attempt.
    // That is why closeCalls is already 1.
    QCOMPARE(manager.setActive(true), 4);
    QCOMPARE(node.closeCalls, 1);
    QTRY_VERIFY(node.openCalls >= 3);
    // Every tick retries the node with one open and one close. The state stays 4, so no further
    // signal is sent.
    QCOMPARE(node.closeCalls, node.openCalls);
    QCOMPARE(changes(spy), (Changes{{0, 4}}));

    // With opening allowed again, the next tick moves 4→2. That is the only second emission.
    node.openSucceeds = true;
    QTRY_COMPARE(manager.lastState(), 2);
    QCOMPARE(changes(spy), (Changes{{0, 4}, {4, 2}}));
}

void TestNodeStateManager::checkDelegateDecidesAndSeesTheContext()
{
    ScriptedNode node;
    Checker checker;
    checker.answer = NodeState::Closed;
    NodeStateManager manager(&node);
    manager.context()->setNodeName(QStringLiteral("MODULE_STREAM"));
    // set takes the receiver and a SLOT signature. The uncallable-check test shows it accepts even
    // a missing slot, so a bad signature only shows when the manager calls it.
    QVERIFY(manager.checkDelegate.set(&checker, SLOT(check(KelCore::Communication::NodeStateContext*))));
    manager.setTimerInterval(TickInterval);
    QSignalSpy spy(&manager, &NodeStateManager::stateChanged);

    // The check runs synchronously inside setActive.
    QCOMPARE(manager.setActive(true), 4);
    QCOMPARE(checker.calls, 1);
    QCOMPARE(checker.seenContext, manager.context());
    QCOMPARE(node.openCalls, 1);
    QCOMPARE(node.closeCalls, 1);
    QVERIFY(!node.isOpen());

    checker.answer = NodeState::Open;
    // On a later tick the answer 2 leads to a second open, and this time the node is kept.
    QTRY_COMPARE(manager.lastState(), 2);
    QCOMPARE(node.openCalls, 2);
    QVERIFY(node.isOpen());
    QCOMPARE(changes(spy), (Changes{{0, 4}, {4, 2}}));
    // previousState is the state before the latest change: 4 here, from the 4→2 transition.
    QCOMPARE(manager.previousState(), 4);

    // Only an answer of 2 keeps the node: "unknown" closes it as well.
    checker.answer = NodeState::Unknown;
    // An answer of 0 is not 2, so it is handled like a failure: the node is closed and the state
    // becomes 4.
    QTRY_COMPARE(manager.lastState(), 4);
    QVERIFY(!node.isOpen());
}

void TestNodeStateManager::uncallableCheckCountsAsFailed_data()
{
    QTest::addColumn<QByteArray>("slot");
    // An expected message that never arrives fails the test. So ignoreMessage is used only for the
    // rows where Qt itself warns about the failed invocation.
    QTest::addColumn<bool>("qtWarns");
    QTest::newRow("no such slot") << QByteArray(SLOT(missing(KelCore::Communication::NodeStateContext*))) << true;
    QTest::newRow("no result") << QByteArray(SLOT(checkWithoutResult(KelCore::Communication::NodeStateContext*)))
                               << false;
    QTest::newRow("other argument") << QByteArray(SLOT(checkOtherArgument(int))) << true;
}

void TestNodeStateManager::uncallableCheckCountsAsFailed()
{
    QFETCH(QByteArray, slot);
    QFETCH(bool, qtWarns);
    ScriptedNode node;
    Checker checker;
    NodeStateManager manager(&node);
    QVERIFY(manager.checkDelegate.set(&checker, slot.constData()));
    if (qtWarns)
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^QMetaObject::invokeMethod: No such method")));
    // All three unusable delegates end the same way as an explicit non-2 answer: state 4 and one
    // close of the node.
    QCOMPARE(manager.setActive(true), 4);
    QVERIFY(!node.isOpen());
    QCOMPARE(node.closeCalls, 1);
    manager.setActive(false);
}

void TestNodeStateManager::deactivationClosesOnce()
{
    ScriptedNode node;
    NodeStateManager manager(&node);
    manager.setTimerInterval(TickInterval);
    manager.setActive(true);
    // The spy is attached after activation, so only the deactivation transition is recorded.
    QSignalSpy spy(&manager, &NodeStateManager::stateChanged);

    // Switching off closes the open node once and reports 2→4.
    QCOMPARE(manager.setActive(false), 4);
    QVERIFY(!manager.isActive());
    QVERIFY(!node.isOpen());
    QCOMPARE(node.closeCalls, 1);
    QCOMPARE(changes(spy), (Changes{{2, 4}}));

    // A repeated deactivation returns 4 again, emits nothing and does not close the node again.
    QCOMPARE(manager.setActive(false), 4);
    QCOMPARE(spy.count(), 1);
    // The timer is off: no further checks while another manager's timer of
    // the same interval ticks ten times.
    const int closes = node.closeCalls;
    const int checks = node.isOpenCalls;
    // This is an independent timer with the same interval. Waiting for ten of its ticks gives an
    // active manager time to check the node. The counters staying put shows the manager's timer
    // stopped.
    TickingReference reference(TickInterval);
    QTRY_VERIFY(reference.checks() >= 10);
    QCOMPARE(node.closeCalls, closes);
    QCOMPARE(node.isOpenCalls, checks);
}

void TestNodeStateManager::nodeClosedUnderneathIsReportedBeforeTheReopen()
{
    // A driver that closed itself (failed write, unplug) while its manager
    // reported it open: the next check must not slip the new device in
    // unannounced. A queued listener, like the stack's cascade, must still
    // see the manager closed when its call arrives.
    ScriptedNode node;
    Checker checker;
    NodeStateManager manager(&node);
    QVERIFY(manager.checkDelegate.set(&checker, SLOT(check(KelCore::Communication::NodeStateContext*))));
    // Long ticks: only the reopen that follows the announcement may open the node.
    manager.setTimerInterval(60000);
    QCOMPARE(manager.setActive(true), 2);
    QSignalSpy spy(&manager, &NodeStateManager::stateChanged);
    QList<int> stateSeenByQueuedListener;
    // The lambda runs through the event loop and records the manager's state at delivery time, not
    // at emission time.
    connect(
        &manager, &NodeStateManager::stateChanged, &checker,
        [&](NodeStateContext, int, int) { stateSeenByQueuedListener << manager.lastState(); }, Qt::QueuedConnection);

    // This simulates the node closing itself while the manager still holds state 2.
    node.isOpenFlag = false;
    const int opens = node.openCalls;
    // checkState reports the loss as 2→4 and returns 4 without opening the node in the same call.
    // Listeners therefore learn of the closed node before a new device appears.
    QCOMPARE(manager.checkState(), 4);
    QCOMPARE(node.openCalls, opens); // not reopened inside the same check
    QCOMPARE(changes(spy), (Changes{{2, 4}}));

    // The reopen arrives later through the event loop, not from the long timer. It adds one open
    // and the change 4→2.
    QTRY_COMPARE(manager.lastState(), 2);
    QCOMPARE(node.openCalls, opens + 1);
    QCOMPARE(changes(spy), (Changes{{2, 4}, {4, 2}}));
    QTRY_COMPARE(stateSeenByQueuedListener.size(), 2);
    // The first queued delivery still sees 4, meaning it ran before the reopen did.
    QCOMPARE(stateSeenByQueuedListener.first(), 4);

    // A node lost while its manager is being switched off is not reopened.
    node.isOpenFlag = false;
    QCOMPARE(manager.checkState(), 4);
    manager.setActive(false);
    QTest::qWait(20);
    QCOMPARE(manager.lastState(), 4);
    QCOMPARE(node.openCalls, opens + 1);
}

void TestNodeStateManager::unhandledDesiredStateLeavesTheNodeAlone()
{
    ScriptedNode node;
    NodeStateManager manager(&node);
    // The manager is left inactive with its state given as 2, and the node counts as open.
    manager.setActive(false, 2);
    QCOMPARE(manager.lastState(), 2);
    QSignalSpy spy(&manager, &NodeStateManager::stateChanged);

    // The new desired state takes effect only in checkState. For 3, checkState reports 0 without
    // opening or closing, and the node stays open, giving one change 2→0.
    manager.setDesiredState(3);
    QCOMPARE(manager.lastState(), 2); // nothing until the next check
    const int opens = node.openCalls;
    const int closes = node.closeCalls;
    QCOMPARE(manager.checkState(), 0);
    QCOMPARE(node.openCalls, opens);
    QCOMPARE(node.closeCalls, closes);
    QVERIFY(node.isOpen());
    QCOMPARE(changes(spy), (Changes{{2, 0}}));
}

void TestNodeStateManager::signalCarriesACopyOfTheContext()
{
    ScriptedNode node;
    NodeStateManager manager(&node);
    // The context is filled before any emission, so the copy carried by the signal can be checked
    // against it.
    manager.context()->setNodeName(QStringLiteral("CONTROL_HID"));
    manager.context()->properties()->insert(QStringLiteral("port"), QStringLiteral("3"));
    QSignalSpy spy(&manager, &NodeStateManager::stateChanged);
    manager.setActive(true);
    manager.setActive(false);

    QCOMPARE(spy.count(), 2);
    // Argument 0 is a NodeStateContext value. Inserting port 4 into it leaves the manager's
    // context at 3, so the property maps are not shared.
    NodeStateContext context = spy.at(0).at(0).value<NodeStateContext>();
    QCOMPARE(context.nodeName(), QStringLiteral("CONTROL_HID"));
    QCOMPARE(context.communicationNode(), static_cast<ICommunicationNode*>(&node));
    QCOMPARE(context.properties()->value(QStringLiteral("port")), QStringLiteral("3"));
    context.properties()->insert(QStringLiteral("port"), QStringLiteral("4"));
    QCOMPARE(manager.context()->properties()->value(QStringLiteral("port")), QStringLiteral("3"));
}

void TestNodeStateManager::setStateIsSilent()
{
    ScriptedNode node;
    NodeStateManager manager(&node);
    QSignalSpy spy(&manager, &NodeStateManager::stateChanged);
    // setState returns true only when the value actually changes; the repeated 4 returns false.
    // Neither call emits, updates previousState or touches the node.
    QVERIFY(manager.setState(4));
    QVERIFY(!manager.setState(4));
    QCOMPARE(manager.lastState(), 4);
    QCOMPARE(manager.previousState(), 0);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(node.openCalls + node.closeCalls, 0);
}

void TestNodeStateManager::waitForState()
{
    ScriptedNode node;
    NodeStateManager manager(&node);
    // The state is already 0, so a zero timeout succeeds. State 2 is reached neither at once nor
    // within 20 ms while the manager is inactive.
    QVERIFY(manager.waitForState(0, 0, 1, false));
    QVERIFY(!manager.waitForState(2, 0, 1, false));
    QVERIFY(!manager.waitForState(2, 20, 1, false));

    // The change comes from the timer, so it only arrives while events are processed.
    node.openSucceeds = false;
    manager.setTimerInterval(TickInterval);
    manager.setActive(true);
    node.openSucceeds = true;
    // With the last argument false, the 30 ms wait lets no tick run, so 2 is not seen. With true,
    // the tick runs and the wait succeeds.
    QVERIFY(!manager.waitForState(2, 30, 1, false));
    QVERIFY(manager.waitForState(2, 5000, 1, true));
}

void TestNodeStateManager::nullNodeIsFatal()
{
    // This runs the nullNode case in a child process. Its standard error must hold both the assert
    // location prefix and the message.
    const DeathTest::Result result = DeathTest::run("nullNode");
    QVERIFY(result.crashed);
    QVERIFY(result.standardError.contains("Message: node is Null!\n"));
    QVERIFY(result.standardError.contains("Assert in: Communication/nodestatemanager, line "));
}

KEL_DEATH_TEST_MAIN(TestNodeStateManager)
#include "tst_nodestatemanager.moc"

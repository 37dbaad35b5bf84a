// SPDX-License-Identifier: GPL-3.0-or-later
// The driver contract's base classes and the communication stack: insertion,
// removal from the top, lookup and the state managers the stack keeps.

#include "Communication/communicationstack.h"
#include "Communication/communicationstackelement.h"
#include "Communication/comstream.h"
#include "Communication/emptycomdriver.h"
#include "Communication/nodestatemanager.h"

#include "deathtest.h"
#include "scripteddriver.h"
#include "scriptednode.h"

#include <QPointer>
#include <QtTest>

using namespace KelCore::Communication;

namespace {

// Collects the names of the stack's top elements in the order topElements() returns them; the
// tests compare whole lists, so a change in that order fails them even when the same elements are
// on top.
QStringList topNames(const CommunicationStack& stack)
{
    QStringList names;
    for (CommunicationStackElement* element : stack.topElements())
        names << element->name();
    return names;
}

} // namespace

// Broken preconditions of insertNodeInternal.
KEL_DEATH_CASE(duplicateName)
{
    // Both nodes are given the name "A", and the second names "A" as its next, so only the
    // duplicate-name rule is broken; brokenPreconditionsAreFatal runs this case by its name and
    // expects the message about an existing node with the same name.
    ScriptedNode a, b;
    CommunicationStack stack;
    stack.insertNode(QStringLiteral("A"), &a, QString());
    stack.insertNode(QStringLiteral("A"), &b, QStringLiteral("A"));
}

KEL_DEATH_CASE(secondRoot)
{
    // A second insertion with an empty next name asks for a second root while "A" already is one,
    // which must end the run with the root-element message.
    ScriptedNode a, b;
    CommunicationStack stack;
    stack.insertNode(QStringLiteral("A"), &a, QString());
    stack.insertNode(QStringLiteral("B"), &b, QString());
}

KEL_DEATH_CASE(emptyName)
{
    // QLatin1String("") gives an empty but non-null string, unlike QString() in nullName, and the
    // two cases expect different messages, so the empty check and the null check are separate.
    ScriptedNode a;
    CommunicationStack stack;
    stack.insertNode(QLatin1String(""), &a, QString());
}

KEL_DEATH_CASE(nullName)
{
    ScriptedNode a;
    CommunicationStack stack;
    stack.insertNode(QString(), &a, QString());
}

KEL_DEATH_CASE(nullNode)
{
    // The cast gives the null pointer the node interface type, so insertNode receives a typed null
    // node rather than a bare nullptr.
    CommunicationStack stack;
    stack.insertNode(QStringLiteral("A"), static_cast<ICommunicationNode*>(nullptr), QString());
}

// The slots cover the driver base classes first, then insertion and removal, then lookup, and last
// the death cases run through DeathTest.
class TestCommunicationStack : public QObject
{
    Q_OBJECT

private slots:
    void emptyDriverDoesNothing();
    void driverDefinesItsErrors();

    void firstNodeIsRootAndTop();
    void nodeOnTopReplacesItsNextAsTop();
    void sharedNextElementBecomesTopOnlyWhenUncovered();
    void refusedInsertionChangesNothing_data();
    void refusedInsertionChangesNothing();
    void removeOnlyTopElements();
    void clearElementsRemovesFromTheTopDown_data();
    void clearElementsRemovesFromTheTopDown();
    void removalDeactivatesTheStateManager();
    void destroyingAFilledStackStopsItsManagers();

    void lookupByNameAndNode();
    void comDriverAndExecutorFollowNodeNameOrder();

    void brokenPreconditionsAreFatal_data();
    void brokenPreconditionsAreFatal();
};

void TestCommunicationStack::emptyDriverDoesNothing()
{
    // Every operation of the empty driver reports failure, and it leaves the caller's buffer and
    // its own device state untouched.
    EmptyComDriver driver;
    unsigned char buffer[4] = {1, 2, 3, 4};
    QVERIFY(!driver.open());
    QVERIFY(!driver.isOpen());
    QVERIFY(!driver.txBuffer(buffer, 4));
    QVERIFY(!driver.flush());
    QVERIFY(!driver.rxBuffer(buffer, 4));
    QVERIFY(!driver.close());
    QCOMPARE(driver.deviceState(), 0);
    // The -1 returned here is not stored: deviceState() still reads 0 afterwards.
    QCOMPARE(driver.updateDeviceState(), -1);
    QCOMPARE(driver.deviceState(), 0);
    // It fails quietly: nothing for a caller to attach.
    QVERIFY(!driver.error().isError());
    // The first byte is still 1, so rxBuffer wrote nothing into the buffer.
    QCOMPARE(buffer[0], 1);
}

void TestCommunicationStack::driverDefinesItsErrors()
{
    ScriptedDriver driver;
    // The whole map is compared, so adding, removing or rewording any of the four codes from -1 to
    // -4 fails this test.
    const QMap<int, QString> expected{{-1, QStringLiteral("Channel not open")},
                                      {-2, QStringLiteral("Transmit failed")},
                                      {-3, QStringLiteral("Receive failed")},
                                      {-4, QStringLiteral("Transmit data overflow")}};
    QCOMPARE(driver.errorCache()->definedErrors(), expected);
    QVERIFY(driver.errorCache()->isPerThread());
    QVERIFY(!driver.isOpen());
    QCOMPARE(driver.deviceState(), 0);
}

void TestCommunicationStack::firstNodeIsRootAndTop()
{
    ScriptedNode root;
    CommunicationStack stack;
    QVERIFY(stack.insertNode(QStringLiteral("ROOT"), &root, QString()));
    QVERIFY(stack.rootElement());
    QCOMPARE(stack.rootElement()->name(), QStringLiteral("ROOT"));
    QCOMPARE(stack.rootElement()->node(), static_cast<ICommunicationNode*>(&root));
    QVERIFY(!stack.rootElement()->next());
    QCOMPARE(topNames(stack), QStringList{QStringLiteral("ROOT")});
    // A root has nothing below it to be told about; nothing is opened either.
    QCOMPARE(root.setNextNodeCalls, 0);
    QCOMPARE(root.openCalls, 0);
    // false keeps the nodes alive; they are automatic variables here, and passing true would
    // delete them.
    stack.clearElements(false);
}

void TestCommunicationStack::nodeOnTopReplacesItsNextAsTop()
{
    ScriptedNode root, upper;
    CommunicationStack stack;
    QVERIFY(stack.insertNode(QStringLiteral("ROOT"), &root, QString()));
    // This overload names the next node by pointer instead of by name, and the stack must resolve
    // it to the ROOT element.
    QVERIFY(stack.insertNode(QStringLiteral("UPPER"), &upper, &root));
    QCOMPARE(topNames(stack), QStringList{QStringLiteral("UPPER")});
    // Insertion handed root to upper through setNextNode.
    QCOMPARE(upper.nextNode, static_cast<ICommunicationNode*>(&root));
    QCOMPARE(stack.findElement(QStringLiteral("UPPER"))->next(), stack.rootElement());
    stack.clearElements(false);
}

void TestCommunicationStack::sharedNextElementBecomesTopOnlyWhenUncovered()
{
    // LEFT and RIGHT both rest on ROOT, so ROOT stays covered until the second of them is removed.
    ScriptedNode root, left, right;
    CommunicationStack stack;
    QVERIFY(stack.insertNode(QStringLiteral("ROOT"), &root, QString()));
    QVERIFY(stack.insertNode(QStringLiteral("LEFT"), &left, QStringLiteral("ROOT")));
    QVERIFY(stack.insertNode(QStringLiteral("RIGHT"), &right, QStringLiteral("ROOT")));
    QCOMPARE(topNames(stack), (QStringList{QStringLiteral("LEFT"), QStringLiteral("RIGHT")}));

    QVERIFY(stack.removeElement(stack.findElement(QStringLiteral("LEFT")), false));
    QCOMPARE(topNames(stack), QStringList{QStringLiteral("RIGHT")});
    QVERIFY(stack.rootElement());

    QVERIFY(stack.removeElement(stack.findElement(QStringLiteral("RIGHT")), false));
    QCOMPARE(topNames(stack), QStringList{QStringLiteral("ROOT")});

    // The root can be removed once it is a top element again, which leaves the stack with no root,
    // no top and no elements.
    QVERIFY(stack.removeElement(stack.rootElement(), false));
    QVERIFY(!stack.rootElement());
    QVERIFY(stack.topElements().isEmpty());
    QVERIFY(stack.elements().isEmpty());

    // With the root gone a new root may be inserted.
    QVERIFY(stack.insertNode(QStringLiteral("ROOT"), &root, QString()));
    stack.clearElements(false);
}

void TestCommunicationStack::refusedInsertionChangesNothing_data()
{
    // way selects the refusal: 0 lets the node itself refuse its next node, 1 names an absent next
    // node, 2 passes a node that was never inserted.
    QTest::addColumn<int>("way");
    QTest::newRow("next node refuses its next") << 0;
    QTest::newRow("unknown next node name") << 1;
    QTest::newRow("next node not in the stack") << 2;
}

void TestCommunicationStack::refusedInsertionChangesNothing()
{
    QFETCH(int, way);
    ScriptedNode root, upper, stranger;
    CommunicationStack stack;
    QVERIFY(stack.insertNode(QStringLiteral("ROOT"), &root, QString()));

    bool inserted = true;
    switch (way) {
    case 0:
        upper.acceptNextNode = false;
        inserted = stack.insertNode(QStringLiteral("UPPER"), &upper, QStringLiteral("ROOT"));
        // The node was asked once and said no, so the stack must undo anything it had begun.
        QCOMPARE(upper.setNextNodeCalls, 1);
        break;
    case 1:
        inserted = stack.insertNode(QStringLiteral("UPPER"), &upper, QStringLiteral("NOWHERE"));
        // An unknown next name is refused before the node is asked about its next node.
        QCOMPARE(upper.setNextNodeCalls, 0);
        break;
    default:
        inserted = stack.insertNode(QStringLiteral("UPPER"), &upper, &stranger);
        QCOMPARE(upper.setNextNodeCalls, 0);
        break;
    }
    // Each way must return false and leave exactly the ROOT element, still on top.
    QVERIFY(!inserted);
    QVERIFY(!stack.findElement(QStringLiteral("UPPER")));
    QCOMPARE(stack.elements().size(), 1);
    QCOMPARE(topNames(stack), QStringList{QStringLiteral("ROOT")});
    // The name stays free.
    upper.acceptNextNode = true;
    QVERIFY(stack.insertNode(QStringLiteral("UPPER"), &upper, QStringLiteral("ROOT")));
    stack.clearElements(false);
}

void TestCommunicationStack::removeOnlyTopElements()
{
    ScriptedNode root, upper, elsewhere;
    CommunicationStack stack, other;
    QVERIFY(stack.insertNode(QStringLiteral("ROOT"), &root, QString()));
    QVERIFY(stack.insertNode(QStringLiteral("UPPER"), &upper, QStringLiteral("ROOT")));
    QVERIFY(other.insertNode(QStringLiteral("ELSEWHERE"), &elsewhere, QString()));

    // ROOT is covered by UPPER, so it is not a top element and removing it must fail without
    // closing root (closeCalls stays 0).
    QVERIFY(!stack.removeElement(stack.rootElement(), false));
    QVERIFY(!stack.removeElement(nullptr, false));
    // An element owned by another stack is refused and stays in that stack.
    QVERIFY(!stack.removeElement(other.rootElement(), false));
    QCOMPARE(stack.elements().size(), 2);
    QCOMPARE(root.closeCalls, 0);
    QCOMPARE(other.elements().size(), 1);

    stack.clearElements(false);
    other.clearElements(false);
}

void TestCommunicationStack::clearElementsRemovesFromTheTopDown_data()
{
    QTest::addColumn<bool>("deleteNodes");
    QTest::newRow("keep nodes") << false;
    QTest::newRow("delete nodes") << true;
}

void TestCommunicationStack::clearElementsRemovesFromTheTopDown()
{
    QFETCH(bool, deleteNodes);
    QStringList log;
    // The nodes are on the heap because clearElements(true) deletes them; in the keep case the
    // test deletes them itself after the log is checked.
    auto* bottom = new ScriptedNode(QStringLiteral("bottom"), &log);
    auto* middle = new ScriptedNode(QStringLiteral("middle"), &log);
    auto* top = new ScriptedNode(QStringLiteral("top"), &log);
    CommunicationStack stack;
    QVERIFY(stack.insertNode(QStringLiteral("BOTTOM"), bottom, QString()));
    QVERIFY(stack.insertNode(QStringLiteral("MIDDLE"), middle, bottom));
    QVERIFY(stack.insertNode(QStringLiteral("TOP"), top, middle));

    QVERIFY(stack.clearElements(deleteNodes));
    QVERIFY(stack.elements().isEmpty());
    QVERIFY(stack.topElements().isEmpty());
    QVERIFY(!stack.rootElement());

    QStringList expected;
    // Expected log for three nodes: close top, close middle, close bottom, and with deleteNodes
    // each close is followed at once by that node's delete, so one node is closed and deleted
    // before the next one below it.
    for (const char* name : {"top", "middle", "bottom"}) {
        expected << QStringLiteral("close ") + QLatin1String(name);
        if (deleteNodes)
            expected << QStringLiteral("delete ") + QLatin1String(name);
    }
    QCOMPARE(log, expected);
    if (!deleteNodes) {
        delete top;
        delete middle;
        delete bottom;
    }
    // Clearing an empty stack, even with deletion asked for, must still report success.
    QVERIFY(CommunicationStack().clearElements(true));
}

void TestCommunicationStack::removalDeactivatesTheStateManager()
{
    ScriptedNode root;
    CommunicationStack stack;
    QVERIFY(stack.insertNode(QStringLiteral("ROOT"), &root, QString()));
    NodeStateManager* manager = stack.rootElement()->stateManager();
    // Activating the manager opens the node at once, as the next check shows, and its timer then
    // keeps checking it every 5 ms.
    manager->setTimerInterval(5);
    manager->setActive(true);
    QVERIFY(root.isOpen());
    QVERIFY(manager->isActive());

    QVERIFY(stack.removeElement(stack.rootElement(), false));
    // Removal must both close the node and stop the manager's timer.
    QVERIFY(!root.isOpen());
    const int opens = root.openCalls;
    const int checks = root.isOpenCalls;
    TickingReference reference(5);
    // The reference is given the manager's 5 ms interval; with six or more of its checks done,
    // about 30 ms, a live manager timer would have raised openCalls or isOpenCalls.
    QTRY_VERIFY(reference.checks() >= 6);
    QCOMPARE(root.openCalls, opens);
    QCOMPARE(root.isOpenCalls, checks);
}

void TestCommunicationStack::destroyingAFilledStackStopsItsManagers()
{
    ScriptedNode root;
    // The stack is on the heap so it can be deleted partway through while root, owned by the test,
    // stays alive.
    auto* stack = new CommunicationStack;
    QVERIFY(stack->insertNode(QStringLiteral("ROOT"), &root, QString()));
    NodeStateManager* manager = stack->rootElement()->stateManager();
    manager->setTimerInterval(5);
    // A failing open keeps the manager calling open on every tick, so a manager still running
    // after the stack is deleted would show up as a higher openCalls.
    root.openSucceeds = false; // keeps retrying on every tick
    manager->setActive(true);
    delete stack;
    const int opens = root.openCalls;
    TickingReference reference(5);
    QTRY_VERIFY(reference.checks() >= 6);
    QCOMPARE(root.openCalls, opens);
}

void TestCommunicationStack::lookupByNameAndNode()
{
    ScriptedNode root, upper, stranger;
    CommunicationStack stack;
    stack.setName(QStringLiteral("Default"));
    QCOMPARE(stack.name(), QStringLiteral("Default"));
    QVERIFY(stack.insertNode(QStringLiteral("ROOT"), &root, QString()));
    QVERIFY(stack.insertNode(QStringLiteral("UPPER"), &upper, QStringLiteral("ROOT")));

    CommunicationStackElement* element = nullptr;
    // Lookups fill the out pointer on success; on a miss they return false and leave it null, as
    // the checks after the NOWHERE lookups require.
    QVERIFY(stack.tryGetElementByName(QStringLiteral("UPPER"), &element));
    QCOMPARE(element->node(), static_cast<ICommunicationNode*>(&upper));
    QVERIFY(stack.tryGetElementByNode(&root, &element));
    QCOMPARE(element->name(), QStringLiteral("ROOT"));
    QVERIFY(!stack.tryGetElementByName(QStringLiteral("NOWHERE"), &element));
    QVERIFY(!element);
    QVERIFY(!stack.tryGetElementByNode(&stranger, &element));

    NodeStateManager* manager = nullptr;
    QVERIFY(stack.tryGetStateManager(QStringLiteral("UPPER"), &manager));
    QCOMPARE(manager, stack.findElement(QStringLiteral("UPPER"))->stateManager());
    // Each manager's context carries the name and node of its own element.
    QCOMPARE(manager->context()->nodeName(), QStringLiteral("UPPER"));
    QCOMPARE(manager->context()->communicationNode(), static_cast<ICommunicationNode*>(&upper));
    QVERIFY(stack.tryGetStateManager(&root, &manager));
    QCOMPARE(manager->context()->nodeName(), QStringLiteral("ROOT"));
    QVERIFY(!stack.tryGetStateManager(QStringLiteral("NOWHERE"), &manager));
    QVERIFY(!manager);
    QVERIFY(!stack.tryGetStateManager(&stranger, &manager));
    stack.clearElements(false);
}

void TestCommunicationStack::comDriverAndExecutorFollowNodeNameOrder()
{
    ScriptedDriver controlHid, moduleHid;
    // The stream is built on controlHid, and the check near the end expects the stack to leave it
    // on that driver.
    ComStream stream(&controlHid, ComStream::theImmediateFlushPolicy);
    CommunicationStack stack;
    // An empty stack has neither a driver nor an executor.
    QVERIFY(!stack.comDriver());
    QVERIFY(!stack.comExecutor());

    // Inserted in the opposite order of their names; a stream sorts first but is no driver.
    QVERIFY(stack.insertNode(QStringLiteral("MODULE_HID"), &moduleHid, QString()));
    QVERIFY(stack.insertNode(QStringLiteral("CONTROL_HID"), &controlHid, QStringLiteral("MODULE_HID")));
    QVERIFY(stack.insertNode(QStringLiteral("A_STREAM"), &stream, QStringLiteral("CONTROL_HID")));

    // CONTROL_HID sorts before MODULE_HID, so it is chosen even though MODULE_HID was inserted
    // first; A_STREAM sorts before both but is not taken as the driver.
    QCOMPARE(stack.comDriver(), static_cast<IComDriver*>(&controlHid));
    QCOMPARE(stack.comExecutor(), static_cast<IComExecutor*>(&stream));
    // Inserting the stream on the driver made that driver the stream's.
    QCOMPARE(stream.comDriver(), static_cast<IComDriver*>(&controlHid));
    stack.clearElements(false);
}

void TestCommunicationStack::brokenPreconditionsAreFatal_data()
{
    // Each row names a KEL_DEATH_CASE function and the exact message its failed assertion must
    // print.
    QTest::addColumn<QByteArray>("deathCase");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("duplicate name") << QByteArray("duplicateName")
                                    << QByteArray("CommunicationStack already contains a node with the same name.");
    QTest::newRow("second root") << QByteArray(
        "secondRoot") << QByteArray("CommunicationStack already contains a root element or no next element is given.");
    QTest::newRow("empty name") << QByteArray("emptyName") << QByteArray("Node name is empty.");
    QTest::newRow("null name") << QByteArray("nullName") << QByteArray("Node name not set.");
    QTest::newRow("null node") << QByteArray("nullNode") << QByteArray("node is Null!");
}

void TestCommunicationStack::brokenPreconditionsAreFatal()
{
    QFETCH(QByteArray, deathCase);
    QFETCH(QByteArray, message);
    const DeathTest::Result result = DeathTest::run(deathCase.constData());
    QVERIFY(result.crashed);
    // The message must appear whole after "Message: " and be followed by a newline, so rewording
    // it in the stack fails this check; the standard error output is shown when it does.
    QVERIFY2(result.standardError.contains("Message: " + message + "\n"), result.standardError.constData());
    // Only the file part of the assert location is checked, not the line number, so edits
    // elsewhere in the stack's source do not break it.
    QVERIFY(result.standardError.contains("Assert in: Communication/communicationstack, line "));
}

KEL_DEATH_TEST_MAIN(TestCommunicationStack)
#include "tst_communicationstack.moc"

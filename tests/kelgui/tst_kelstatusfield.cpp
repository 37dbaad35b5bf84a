// SPDX-License-Identifier: GPL-3.0-or-later
#include <QThread>
#include <QtTest>

#include "Communication/icommunicationnode.h"
#include "Communication/nodestatemanager.h"
#include "controls/kelstatusfield.h"
#include "kelerror.h"
#include "kelerrorcache.h"

using KelCore::Communication::ICommunicationNode;
using KelCore::Communication::NodeStateContext;
using KelCore::Communication::NodeStateManager;

namespace {

// A channel that opens whenever asked, like a plugged-in EVM.
class FakeNode : public ICommunicationNode
{
public:
    // Opening always succeeds and only sets the flag that isOpen() and close() share.
    bool open() override
    {
        itsOpen = true;
        return true;
    }
    bool isOpen() override { return itsOpen; }
    bool close() override
    {
        itsOpen = false;
        return true;
    }
    // Accepts any next node and keeps none, so the fake is always the end of the chain.
    bool setNextNode(ICommunicationNode*) override { return true; }
    KelErrorCache* errorCache() override { return &itsCache; }
    KelError error() override { return KelError(); }

private:
    bool itsOpen = false;
    KelErrorCache itsCache{KelErrorCache::SingleMode};
};

// These are the colours the field is expected to paint behind its text. Each test compares one of
// them with a pixel grabbed from the screen.
const QColor theGrey("#acb2b7");
const QColor theGreen("#009f69");
const QColor theRed("#df5353");
const QColor theBlue("#0075b0");
const QColor theDarkGrey("#46555f");

// The colour a user sees behind the text.
QColor background(QLabel& field)
{
    // Forces a 120 by 20 size and samples pixel (2, 2), near the corner and away from the centred
    // text, so only the background colour is read.
    field.resize(120, 20);
    const QImage image = field.grab().toImage();
    return image.pixelColor(2, 2);
}

// A field shown in a window, as in the status bar.
struct ShownField
{
    QWidget window;
    // Owned by window through its parent, so it is destroyed with the window.
    KelStatusField* field;

    ShownField()
        : field(new KelStatusField(&window))
    {
        // Places the field inside a shown window, the way it sits in a status bar.
        window.resize(140, 30);
        field->setGeometry(5, 5, 120, 20);
        window.show();
    }
};

} // namespace

class TestKelStatusField : public QObject
{
    Q_OBJECT

private slots:
    void startsGreyUnknown()
    {
        KelStatusField field;
        QCOMPARE(field.text(), QStringLiteral("unknown"));
        QCOMPARE(background(field), theGrey);
        QCOMPARE(field.alignment(), Qt::AlignCenter);
        // The style sheet text must match exactly, including the white text colour.
        QCOMPARE(field.styleSheet(), QStringLiteral("background-color: #acb2b7; color: #ffffff;"));
    }

    void statesOutsideTheListChangeNothing_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("negative") << -1;
        QTest::newRow("one past the end") << 2;
        QTest::newRow("far beyond") << 100;
    }

    // The new state lands at index 1, so the field already holds one state at index 0, and index 2
    // is one past the end. Out-of-range indices, negative or not, must keep the text and colour of
    // state 1.
    void statesOutsideTheListChangeNothing()
    {
        QFETCH(int, index);
        KelStatusField field;
        field.states().append(KelStatusField::makeState(KelStatusField::Blue, QStringLiteral("Automation On")));
        field.setState(1);
        field.setState(index);
        QCOMPARE(field.text(), QStringLiteral("Automation On"));
        QCOMPARE(background(field), theBlue);
    }

    void followsTheNodeStateManager()
    {
        FakeNode node;
        NodeStateManager manager(&node);
        ShownField shown;
        KelStatusField& field = *shown.field;
        field.setText(QStringLiteral("Control HID"));
        // Returns true when a non-null manager is bound. The field's own text must survive every
        // later state change; only the colour follows the manager.
        QVERIFY(field.setStateManager(&manager));
        // Nothing changes until the manager reports.
        QCOMPARE(background(field), theGrey);

        // With FakeNode the channel opens at once, so the manager reports state 2 and the field
        // turns green.
        manager.setActive(true); // the channel opens
        QCOMPARE(manager.lastState(), 2);
        QCOMPARE(background(field), theGreen);
        QCOMPARE(field.text(), QStringLiteral("Control HID"));

        manager.setActive(false);
        QCOMPARE(manager.lastState(), 4);
        QCOMPARE(background(field), theRed);
        QCOMPARE(field.text(), QStringLiteral("Control HID"));
    }

    void nodeStateColours_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("unknown") << 0 << theGrey;
        QTest::newRow("opening") << 1 << theGreen;
        QTest::newRow("open") << 2 << theGreen;
        QTest::newRow("closing") << 3 << theRed;
        QTest::newRow("closed") << 4 << theRed;
    }

    void nodeStateColours()
    {
        QFETCH(int, state);
        QFETCH(QColor, colour);
        FakeNode node;
        NodeStateManager manager(&node);
        KelStatusField field;
        field.setText(QStringLiteral("Module HID"));
        field.setStateManager(&manager);
        // First moves the field to a colour other than the expected one: state 4 when testing 0,
        // state 0 otherwise. A correct result then proves a change, not a leftover colour.
        field.setState(state == 0 ? 4 : 0);
        // Emits the manager's signal directly with a bare context, so no real node transition is
        // needed to reach each state.
        emit manager.stateChanged(NodeStateContext(), 0, state);
        QCOMPARE(background(field), colour);
        QCOMPARE(field.text(), QStringLiteral("Module HID"));
        // No sixth state.
        emit manager.stateChanged(NodeStateContext(), state, 5);
        QCOMPARE(background(field), colour);
    }

    void stateChangesFromAnotherThreadArrive()
    {
        FakeNode node;
        NodeStateManager manager(&node);
        KelStatusField field;
        field.setStateManager(&manager);
        // Emits stateChanged from a worker thread. The field must still get the new state on its
        // own thread.
        QThread* thread = QThread::create([&manager] { emit manager.stateChanged(NodeStateContext(), 0, 4); });
        thread->start();
        // Waits up to 5000 ms for the worker to finish before deleting it.
        QVERIFY(thread->wait(5000));
        delete thread;
        // QTRY_COMPARE keeps processing events until the colour matches or it times out, so a
        // state delivered later as a queued call can still arrive.
        QTRY_COMPARE(background(field), theRed);
    }

    void releasedOrNullManager()
    {
        FakeNode node;
        NodeStateManager manager(&node);
        KelStatusField field;
        // Release returns true only when a manager was bound. A null manager is refused, and a
        // second release returns false.
        QVERIFY(!field.releaseStateManager());
        QVERIFY(!field.setStateManager(nullptr));
        QVERIFY(field.setStateManager(&manager));
        QVERIFY(field.releaseStateManager());
        QVERIFY(!field.releaseStateManager());
        emit manager.stateChanged(NodeStateContext(), 0, 2);
        // Once released, signals from the old manager no longer recolour the field.
        QCOMPARE(background(field), theGrey);
    }

    // Binding a second manager must disconnect the first. Only the second manager's report turns
    // the field green.
    void rebindingLeavesTheOldManager()
    {
        FakeNode node;
        NodeStateManager first(&node);
        NodeStateManager second(&node);
        KelStatusField field;
        field.setStateManager(&first);
        field.setStateManager(&second);
        emit first.stateChanged(NodeStateContext(), 0, 4);
        QCOMPARE(background(field), theGrey);
        emit second.stateChanged(NodeStateContext(), 0, 2);
        QCOMPARE(background(field), theGreen);
    }

    // The manager is destroyed inside the block. The field must notice this, clear its pointer,
    // and then refuse a release.
    void managerGoneBeforeTheField()
    {
        FakeNode node;
        KelStatusField field;
        {
            NodeStateManager manager(&node);
            field.setStateManager(&manager);
        }
        QVERIFY(field.stateManager() == nullptr);
        QVERIFY(!field.releaseStateManager());
    }
};

QTEST_MAIN(TestKelStatusField)
#include "tst_kelstatusfield.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// The stream control command set on its own: its names and what its
// prototypes make.

#include "Commands/streamcontrolcommandset.h"

#include "Communication/Control/firmwarenumbercomobject.h"
#include "Communication/Control/resetfwcomobject.h"
#include "Communication/I2c/i2cconfigcomobject.h"
#include "Communication/commandmanager.h"
#include "Communication/streamflushobject.h"

#include <QtTest>

#include <memory>

using namespace KelCore::Communication;
using KelCom::Commands::StreamControlCommandSet;

// Runs as a standalone QtTest executable with no GUI, checking the names the stream control set
// reports and the objects it builds for each name.
class TestStreamControlCommandSet : public QObject
{
    Q_OBJECT

private slots:
    void namesInOrder();
    void prototypes();
};

void TestStreamControlCommandSet::namesInOrder()
{
    StreamControlCommandSet set;
    // The four names come back in ascending order, which for these names is also alphabetical
    // because each starts with an upper-case letter.
    QCOMPARE(set.commandNames(), (QStringList{"FirmwareNumber", "I2cConfig", "Reset", "StreamFlush"}));

    // The registry keeps its own copy: the set may go right after.
    CommandManager manager;
    {
        StreamControlCommandSet local;
        // The set is destroyed at the closing brace, so the comparison below only passes if
        // registerCommandSet stored a copy and not the pointer.
        manager.registerCommandSet(&local);
    }
    QCOMPARE(manager.commandSet()->commandNames(),
             (QStringList{"FirmwareNumber", "I2cConfig", "Reset", "StreamFlush"}));
}

void TestStreamControlCommandSet::prototypes()
{
    StreamControlCommandSet set;

    // createObject returns a fresh object that the caller owns; the unique_ptr deletes it when the
    // test function ends.
    std::unique_ptr<IComObject> config(set.createObject(QStringLiteral("I2cConfig")));
    auto* i2c = dynamic_cast<I2c::I2cConfigComObject*>(config.get());
    QVERIFY(i2c);
    QCOMPARE(int(i2c->module()), 0);
    QCOMPARE(int(i2c->clockMode()), 1);
    QCOMPARE(i2c->customClockSpeed(), 0u);
    QCOMPARE(int(i2c->options()), 0);
    // The I2C prototype's trace pattern has one zero fewer than the flush prototype's below, so
    // the two patterns are different bits.
    QCOMPARE(i2c->tracePattern(), 0x8000000u);

    std::unique_ptr<IComObject> flush(set.createObject(QStringLiteral("StreamFlush")));
    QVERIFY(dynamic_cast<StreamFlushObject*>(flush.get()));
    QCOMPARE(flush->tracePattern(), 0x80000000u);

    std::unique_ptr<IComObject> reset(set.createObject(QStringLiteral("Reset")));
    auto* resetFw = dynamic_cast<Control::ResetFwComObject*>(reset.get());
    QVERIFY(resetFw);
    QCOMPARE(int(resetFw->objectsToReset()), 0);
    QCOMPARE(resetFw->tracePattern(), 0x40000000u);

    std::unique_ptr<IComObject> firmware(set.createObject(QStringLiteral("FirmwareNumber")));
    QVERIFY(dynamic_cast<Control::FirmwareNumberComObject*>(firmware.get()));
    QCOMPARE(firmware->tracePattern(), 0x40000000u);
    QCOMPARE(firmware->callingType(), IComObject::RequestAndResponse);

    // A name that is only a prefix of a registered one ("Firmware") finds nothing, so lookups need
    // an exact match; the result is null.
    QVERIFY(!std::unique_ptr<IComObject>(set.createObject(QStringLiteral("Firmware"))));
}

QTEST_GUILESS_MAIN(TestStreamControlCommandSet)
#include "tst_streamcontrolcommandset.moc"

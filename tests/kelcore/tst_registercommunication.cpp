// SPDX-License-Identifier: GPL-3.0-or-later
// Register infos and values, observer bookkeeping and the register
// communication node (IcComCore) over a fake register device.

#include "Communication/I2c/i2ccomobjectprovider.h"
#include "Communication/comobservercache.h"
#include "Communication/iccomcore.h"
#include "Communication/icomobserver.h"
#include "Communication/registerinfostd.h"
#include "Communication/registervalue.h"
#include "Communication/virtualregisterinfo.h"

#include "deathtest.h"
#include "fakeregisterbus.h"

#include <QtTest>

using namespace KelCore::Communication;
using KelCore::Communication::I2c::I2cComObjectProvider;

namespace {

// Shorthand for the big-endian setting, passed as both endianness arguments wherever a provider is
// configured here.
const IRegisterComObject::Endianess BE = IRegisterComObject::BigEndian;

// Records every notification as "id=value" (and "!" when the value holds an error).
class RecordingObserver : public IComObserver
{
public:
    // With the default arguments the observer has an empty filter and useFilter() is false, which
    // ComObserverCache treats as wanting every register; observerBookkeeping relies on that for
    // "early".
    explicit RecordingObserver(QString name, QList<IRegisterInfo*> filter = {}, bool filtered = false)
        : name(std::move(name)),
          filter(std::move(filter)),
          filtered(filtered)
    {
    }
    bool useFilter() override { return filtered; }
    QList<IRegisterInfo*> getFilter() override { return filter; }
    void onValueChanged(IRegisterInfo* info, IRegisterValue* value) override
    {
        // Each notification becomes the register id, the value in unpadded lowercase hex, and a
        // "!" when the value's error cache reports an error. A read of 0x5A at 0x10 records
        // "0x10=0x5a", and a failed write of 0xFF records "0x10=0xff!". The tests compare these
        // strings exactly.
        changes << QStringLiteral("%1=0x%2%3")
                       .arg(info->id())
                       .arg(value->value(), 0, 16)
                       .arg(value->errorCache()->hasError() ? QStringLiteral("!") : QString());
    }
    // Only counts calls; the tests pass a null register set, so the argument is never looked at.
    void onRegisterSetChanged(KelCore::Register::RegisterSet*) override { ++setChanges; }
    QString toString() override { return name; }

    QString name;
    QList<IRegisterInfo*> filter;
    bool filtered;
    // Filled in arrival order, which lets the list tests check that observers hear registers in
    // the order they were given.
    QStringList changes;
    int setChanges = 0;
};

// Makes no modify command, so the node modifies in software.
class ProviderWithoutModify : public I2cComObjectProvider
{
public:
    // With no modify command the node falls back to reading, merging in software, writing and
    // reading back, which is the "in software" row of modify_data.
    IModifyRegisterComObject* createModifyRegisterObject() override { return nullptr; }
};

// Makes no read command at all.
class ProviderWithoutRead : public I2cComObjectProvider
{
public:
    // readFailures uses this for fault 4: the node has a provider but gets no read command, so it
    // fails with the "communication sequence is null" error.
    IRegisterComObject* createReadRegisterObject() override { return nullptr; }
};

// A register node on a fake device with 8-bit registers at 8-bit addresses.
struct Node
{
    FakeRegisterBus bus;
    I2cComObjectProvider provider;
    // The bus and provider are declared before core, so both are constructed before core receives
    // their addresses and are destroyed after it.
    IcComCore core{&bus, &provider};
    RecordingObserver observer{QStringLiteral("all")};

    Node()
    {
        // The configuration is set before any transfer and the observer is registered up front, so
        // every transfer in a test shows up in observer.changes.
        provider.setConfiguration(0x40, 1, 1, BE, BE);
        core.registerObserver(&observer);
    }
};

// Builds a register at an 8-bit address with a single mask. The registerIdentity rows show that
// this mask governs both access checks: a mask of 0 makes the register read-only and write-only at
// once.
RegisterInfoStd reg(unsigned int address, unsigned int mask = 0xFF, unsigned char valueBits = 8)
{
    return RegisterInfoStd(address, 8, valueBits, mask);
}

// The whole error chain, one message per level.
QStringList chain(const KelError& error)
{
    QStringList messages;
    // Walks innerError() until an entry no longer reports an error, so the outermost message comes
    // first; a device-status read failure yields three entries.
    for (KelError e = error; e.isError(); e = e.innerError())
        messages << e.localMessage();
    return messages;
}

} // namespace

// Each KEL_DEATH_CASE holds code that must stop on a fatal assertion; fatalAssertions runs it by
// name and checks the reported source and message. This one expects "Not implemented." from a read
// request on a virtual register.
KEL_DEATH_CASE(virtualRead)
{
    VirtualRegisterInfo info(QStringLiteral("GAIN"), 8);
    RegisterValue value;
    I2cComObjectProvider provider;
    QQueue<IComObject*> queue;
    info.processReadRegisterRequest(&queue, &value, &provider);
}
// Ordering a virtual register against a real one must assert with "Not supported.".
KEL_DEATH_CASE(virtualOrder)
{
    VirtualRegisterInfo info(QStringLiteral("GAIN"), 8);
    RegisterInfoStd other(0x10, 8, 8, 0xFF);
    (void)info.operator<(&other);
}
// A null mask must assert with "modMask is Null!".
KEL_DEATH_CASE(modifyWithNullMask)
{
    RegisterValue value(1);
    RegisterValue modification(2);
    value.modifyValue(&modification, nullptr);
}
// One info against an empty value list must assert on the count mismatch.
KEL_DEATH_CASE(listLengthsDiffer)
{
    FakeRegisterBus bus;
    I2cComObjectProvider provider;
    provider.setConfiguration(0x40, 1, 1, BE, BE);
    IcComCore core(&bus, &provider);
    RegisterInfoStd info(0x10, 8, 8, 0xFF);
    QList<IRegisterInfo*> infos{&info};
    QList<IRegisterValue*> values;
    core.readRegisterList(&infos, &values, false, false);
}
// The node also has no provider, yet the expected assertion is "value is Null!", so the null value
// is what must stop this call.
KEL_DEATH_CASE(readNullValue)
{
    FakeRegisterBus bus;
    IcComCore core(&bus, nullptr);
    RegisterInfoStd info(0x10, 8, 8, 0xFF);
    core.readRegister(&info, nullptr, false);
}

class TestRegisterCommunication : public QObject
{
    Q_OBJECT

private slots:
    // The expected id pads the hex address to one digit per started nibble of the address width: 8
    // bits give "0x1a", 12 bits give "0x01a", 16 bits give "0x0090" and 32 bits give "0xdeadbeef".
    // A mask of 0 leaves the register both read-only and write-only.
    void registerIdentity_data()
    {
        QTest::addColumn<uint>("address");
        QTest::addColumn<int>("addressBits");
        QTest::addColumn<uint>("mask");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("writeOnly");
        QTest::newRow("8-bit address") << 0x1Au << 8 << 0xFFu << "0x1a"
                                       << QByteArray("\x01"
                                                     "1a1a")
                                       << false << false;
        QTest::newRow("no bits") << 0x1Au << 8 << 0u << "0x1a"
                                 << QByteArray("\x01"
                                               "1a1a")
                                 << true << true;
        QTest::newRow("16-bit address") << 0x90u << 16 << 0xFFu << "0x0090"
                                        << QByteArray("\x01"
                                                      "9090")
                                        << false << false;
        QTest::newRow("12-bit address") << 0x1Au << 12 << 0xFFu << "0x01a"
                                        << QByteArray("\x01"
                                                      "1a1a")
                                        << false << false;
        QTest::newRow("32-bit address") << 0xDEADBEEFu << 32 << 1u << "0xdeadbeef"
                                        << QByteArray("\x01"
                                                      "deadbeefdeadbeef")
                                        << false << false;
    }

    void registerIdentity()
    {
        QFETCH(uint, address);
        QFETCH(int, addressBits);
        QFETCH(uint, mask);
        RegisterInfoStd info(address, static_cast<unsigned char>(addressBits), 8, mask);
        QTEST(info.id(), "id");
        QTEST(info.key(), "key");
        QTEST(info.isReadOnly(), "readOnly");
        QTEST(info.isWriteOnly(), "writeOnly");
        // toString uses the unpadded address, so the 12-bit row prints "reg addr: 0x1a" while its
        // id is "0x01a".
        QCOMPARE(info.toString(), QStringLiteral("reg addr: 0x%1").arg(address, 0, 16));
    }

    void registersOrderAndFollowEachOther()
    {
        RegisterInfoStd r10 = reg(0x10), r2 = reg(0x2), r1a = reg(0x1A), r1b = reg(0x1B), r1c = reg(0x1C);
        RegisterInfoStd wide1b = reg(0x1B, 0xFFFF, 16);
        VirtualRegisterInfo gain(QStringLiteral("GAIN"), 8);
        // Keys compare as bytes: "10" before "2".
        QVERIFY(r10.operator<(&r2));
        // The order is strict: the reverse comparison must be false.
        QVERIFY(!r2.operator<(&r10));
        QVERIFY(r1a.equals(&r1a));
        QVERIFY(!r1a.equals(&r1b));
        // A successor must be exactly one address higher with the same shape. These all fail: 0x1C
        // two steps after 0x1A, the reversed pair, a 16-bit-wide 0x1B, and anything after a
        // virtual register.
        QVERIFY(r1b.isDirectSuccessorOf(&r1a));
        QVERIFY(!r1a.isDirectSuccessorOf(&r1b));
        QVERIFY(!r1c.isDirectSuccessorOf(&r1a));
        QVERIFY(!wide1b.isDirectSuccessorOf(&r1a));
        QVERIFY(!r1b.isDirectSuccessorOf(&gain));
    }

    // A virtual register is identified by its name alone. Key, id and equality use the
    // case-sensitive name, while the value bit width is kept but ignored by equals (12 versus 8
    // still compare equal).
    void virtualRegisterIsOnlyAName()
    {
        VirtualRegisterInfo gain(QStringLiteral("GAIN"), 12);
        VirtualRegisterInfo sameName(QStringLiteral("GAIN"), 8);
        VirtualRegisterInfo otherCase(QStringLiteral("gain"), 12);
        RegisterInfoStd real = reg(0x10);
        QCOMPARE(gain.key(), QByteArray("GAIN"));
        QCOMPARE(gain.id(), QStringLiteral("GAIN"));
        QCOMPARE(gain.toString(), QStringLiteral("reg addr: GAIN"));
        QCOMPARE(gain.valueBitWidth(), 12);
        QVERIFY(gain.equals(&sameName));
        QVERIFY(!gain.equals(&otherCase));
        QVERIFY(!gain.equals(&real));
        QVERIFY(!gain.isReadOnly() && !gain.isWriteOnly());
        // The value made by createValue is owned by the caller; the checks show that a real
        // register accepts it while the virtual register that made it does not.
        QScopedPointer<IRegisterValue> value(gain.createValue());
        QVERIFY(!gain.canHandleValue(value.data()));
        QVERIFY(real.canHandleValue(value.data()));
    }

    void valueModifyAndCopy()
    {
        // Masked bits come from the modification and the others stay: (0x05 & ~0xF0) | (0xA0 &
        // 0xF0) = 0xA5.
        RegisterValue value(0x05);
        RegisterValue modification(0xA0);
        RegisterValue mask(0xF0);
        value.modifyValue(&modification, &mask);
        QCOMPARE(value.value(), 0xA5u);
        // The error is set after modifying, so that clone() and assignment can both be seen to
        // carry the error along with the value.
        value.errorCache()->setError(KelError("c", "f", 1, "stale", -1));
        QScopedPointer<IRegisterValue> copy(value.clone());
        QCOMPARE(copy->value(), 0xA5u);
        QCOMPARE(copy->error().localMessage(), QStringLiteral("stale"));
        RegisterValue assigned;
        assigned = value;
        QCOMPARE(assigned.value(), 0xA5u);
        QVERIFY(assigned.errorCache()->hasError());
    }

    void observerBookkeeping()
    {
        RegisterInfoStd r10 = reg(0x10), r11 = reg(0x11), r20 = reg(0x20);
        RecordingObserver early(QStringLiteral("early"));
        RecordingObserver watcher(QStringLiteral("watcher"), {&r10, &r11}, true);
        ComObserverCache cache;
        cache.append(&early);
        cache.append(&watcher);
        // Appending the same observer again must leave the list at two entries.
        cache.append(&watcher); // twice changes nothing
        QCOMPARE(cache.observers(), (QList<IComObserver*>{&early, &watcher}));
        // A register nobody filters for reaches the observer without filter;
        // so do the filtered ones, which it wants as well.
        QCOMPARE(cache.findObservers(&r20), QList<IComObserver*>{&early});
        QCOMPARE(cache.findObservers(&r10), (QList<IComObserver*>{&early, &watcher}));
        // Only registers named in some filter get an entry, each listing every observer that
        // receives it, the unfiltered one first in append order; r20 appears nowhere.
        QCOMPARE(cache.toString(), QStringLiteral("ComObserverCache entries:\n"
                                                  "    reg addr: 0x10\n"
                                                  "        Observer: early\n"
                                                  "        Observer: watcher\n"
                                                  "    reg addr: 0x11\n"
                                                  "        Observer: early\n"
                                                  "        Observer: watcher\n"));
        // Once the unfiltered observer is gone, a register outside every filter has no observer
        // left; removing the last filtered one drops the entries too.
        cache.remove(&early);
        QCOMPARE(cache.findObservers(&r10), QList<IComObserver*>{&watcher});
        QVERIFY(cache.findObservers(&r20).isEmpty());
        cache.remove(&watcher);
        QVERIFY(cache.findObservers(&r10).isEmpty());
        QCOMPARE(cache.toString(), QStringLiteral("ComObserverCache entries:\n"));
    }

    // open() fails with code -4 while the bus reports itself closed, and with "Executor not set"
    // when the node has no bus. Once the bus reports open, open and close both succeed and isOpen
    // follows them.
    void openNeedsAnOpenExecutor()
    {
        Node node;
        node.bus.isOpenFlag = false;
        QVERIFY(!node.core.open());
        QVERIFY(!node.core.isOpen());
        QCOMPARE(node.core.error().errorCode(), -4);
        QCOMPARE(node.core.error().localMessage(), QStringLiteral("Executor not open. [Error opening connection.]"));
        IcComCore alone(nullptr, nullptr);
        QVERIFY(!alone.open());
        QCOMPARE(alone.error().localMessage(), QStringLiteral("Executor not set. [Error opening connection.]"));
        node.bus.isOpenFlag = true;
        QVERIFY(node.core.open());
        QVERIFY(node.core.isOpen());
        QVERIFY(node.core.close());
        QVERIFY(!node.core.isOpen());
    }

    // The value starts at 0x77 so the check shows the read overwrote it. With the last argument
    // true the read is reported to observers; the second call, with false, adds no notification.
    void readRegister()
    {
        Node node;
        node.bus.memory[0x10] = 0x5A;
        RegisterInfoStd info = reg(0x10);
        info.setTracePattern(0x100000);
        RegisterValue value(0x77);
        QVERIFY(node.core.readRegister(&info, &value, true));
        QCOMPARE(value.value(), 0x5Au);
        QVERIFY(!value.errorCache()->hasError());
        QCOMPARE(node.bus.log, QStringList{"read 0x10"});
        QCOMPARE(node.observer.changes, QStringList{"0x10=0x5a"});
        QVERIFY(node.core.readRegister(&info, &value, false));
        QCOMPARE(node.observer.changes.size(), 1);
    }

    // fault selects the setup in readFailures: 0 device status, 1 failing executor, 2 write-only
    // register, 3 no provider, 4 no read command. expectedChain lists the messages outermost
    // first.
    void readFailures_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QStringList>("expectedChain");
        QTest::newRow("device status") << 0
                                       << QStringList{"Error reading register.", "Firmware error occured",
                                                      "I2C IO-Error occurred."};
        QTest::newRow("executor fails") << 1
                                        << QStringList{"Error reading register.",
                                                       "scripted executor failure [Bus failure]"};
        QTest::newRow("write-only register") << 2 << QStringList{"Register is write only [Error reading register.]"};
        QTest::newRow("no provider") << 3 << QStringList{"ComObjectProvider is not set. [Error reading register.]"};
        QTest::newRow("no command made")
            << 4
            << QStringList{"An object of the communication sequence is null and could not be created "
                           "[Error reading register.]"};
    }

    void readFailures()
    {
        QFETCH(int, fault);
        Node node;
        node.bus.memory[0x10] = 0x5A;
        ProviderWithoutRead noRead;
        noRead.setConfiguration(0x40, 1, 1, BE, BE);
        // Fault 2 gives the register a mask of 0, which leaves nothing readable.
        RegisterInfoStd info = reg(0x10, fault == 2 ? 0 : 0xFF);
        if (fault == 0)
            node.bus.statusAt[0x10] = -3;
        if (fault == 1)
            node.bus.failExecute = true;
        if (fault == 3)
            node.core.setComObjectProvider(nullptr);
        if (fault == 4)
            node.core.setComObjectProvider(&noRead);
        RegisterValue value(0x77);
        QVERIFY(!node.core.readRegister(&info, &value, true));
        QTEST(chain(node.core.error()), "expectedChain");
        // Whatever the cause, the outermost error code is -1.
        QCOMPARE(node.core.error().errorCode(), -1);
        // The caller reads the same error from its value.
        QCOMPARE(chain(value.error()), chain(node.core.error()));
        // Only for the faults that reach the bus is the value checked to be cleared from 0x77 to
        // 0.
        if (fault <= 1)
            QCOMPARE(value.value(), 0u);
        // Observers hear about a failed read too.
        QCOMPARE(node.observer.changes.size(), 1);
        // The single notification carries the failure mark.
        QVERIFY(node.observer.changes.first().endsWith('!'));
    }

    // With block reads, 0x10, 0x11 and 0x12 follow one another and go out as one three-register
    // block, while 0x20 starts a new block; without block reads, each register is read alone.
    void blockReadGroupsConsecutiveRegisters_data()
    {
        QTest::addColumn<bool>("blockRead");
        QTest::addColumn<QStringList>("commands");
        QTest::newRow("block read") << true << QStringList{"block 0x10 x3", "block 0x20 x1"};
        QTest::newRow("single reads") << false << QStringList{"read 0x10", "read 0x11", "read 0x12", "read 0x20"};
    }

    void blockReadGroupsConsecutiveRegisters()
    {
        QFETCH(bool, blockRead);
        Node node;
        const QList<unsigned int> addresses{0x10, 0x11, 0x12, 0x20};
        QList<RegisterInfoStd> infos;
        for (unsigned int a : addresses) {
            infos.append(reg(a));
            // Each register holds its address plus 0x80 (0x10 holds 0x90), so a value landing in
            // the wrong slot shows.
            node.bus.memory[a] = a + 0x80;
        }
        QList<IRegisterInfo*> infoList;
        // infos is complete and storage is sized before any address is taken, so the pointers
        // collected below stay valid for the whole test.
        std::vector<RegisterValue> storage(size_t(addresses.size()));
        QList<IRegisterValue*> values;
        for (int i = 0; i < infos.size(); ++i) {
            infoList << &infos[i];
            values << &storage[size_t(i)];
        }
        QVERIFY(node.core.readRegisterList(&infoList, &values, blockRead, true));
        QTEST(node.bus.log, "commands");
        // In both modes the whole list goes to the bus in one execution.
        QCOMPARE(node.bus.executions, 1);
        for (int i = 0; i < addresses.size(); ++i)
            QCOMPARE(values.at(i)->value(), addresses.at(i) + 0x80);
        QCOMPARE(node.observer.changes, (QStringList{"0x10=0x90", "0x11=0x91", "0x12=0x92", "0x20=0xa0"}));
    }

    void listSkipsWriteOnlyRegisters()
    {
        Node node;
        node.bus.memory[0x10] = 1;
        node.bus.memory[0x12] = 3;
        RegisterInfoStd r10 = reg(0x10), r11 = reg(0x11), r12 = reg(0x12);
        // With a read mask of 0, r11 is left out of the transfer, which breaks the block so that
        // 0x12 starts its own.
        r11.setReadMask(0);
        QList<IRegisterInfo*> infos{&r10, &r11, &r12};
        RegisterValue v10, v11(9), v12;
        QList<IRegisterValue*> values{&v10, &v11, &v12};
        QVERIFY(node.core.readRegisterList(&infos, &values, true, false));
        // 0x12 is not read as a successor of 0x10.
        QCOMPARE(node.bus.log, (QStringList{"block 0x10 x1", "block 0x12 x1"}));
        QCOMPARE(v10.value(), 1u);
        QCOMPARE(v12.value(), 3u);
        // The skipped register still receives an error in its value, with code -1.
        QCOMPARE(v11.error().localMessage(), QStringLiteral("Register is write only"));
        QCOMPARE(v11.error().errorCode(), -1);
    }

    // One register of the list answers with an I2C error: the list fails,
    // naming that error, and no value passes as read.
    void failedListReadIsReported_data()
    {
        QTest::addColumn<bool>("blockRead");
        QTest::newRow("block read") << true;
        QTest::newRow("single reads") << false;
    }

    void failedListReadIsReported()
    {
        QFETCH(bool, blockRead);
        Node node;
        node.bus.memory[0x10] = 1;
        node.bus.memory[0x11] = 2;
        // Only 0x11 gets a failing status, yet v10 below carries the same chain even though its
        // own address answered normally.
        node.bus.statusAt[0x11] = -3;
        RegisterInfoStd r10 = reg(0x10), r11 = reg(0x11);
        QList<IRegisterInfo*> infos{&r10, &r11};
        RegisterValue v10, v11;
        QList<IRegisterValue*> values{&v10, &v11};
        QVERIFY(!node.core.readRegisterList(&infos, &values, blockRead, false));
        const QStringList expected{"Error reading register.", "Firmware error occured", "I2C IO-Error occurred."};
        QCOMPARE(chain(node.core.error()), expected);
        QCOMPARE(node.core.error().errorCode(), -1);
        QCOMPARE(chain(v10.error()), expected);
        QCOMPARE(chain(v11.error()), expected);
        // The failed register's value is cleared to 0.
        QCOMPARE(v11.value(), 0u);
    }

    // A write is followed by a read back of the same register, and observers get the written value
    // once.
    void writeIsVerified()
    {
        Node node;
        RegisterInfoStd info = reg(0x10);
        RegisterValue value(0x3C);
        QVERIFY(node.core.writeRegister(&info, &value));
        QCOMPARE(node.bus.memory.value(0x10), 0x3Cu);
        QCOMPARE(node.bus.log, (QStringList{"write 0x10 0x3c", "read 0x10"}));
        QCOMPARE(node.observer.changes, QStringList{"0x10=0x3c"});
    }

    void writeWhoseReadBackDiffersFails()
    {
        Node node;
        // setStuckBits makes the read back of 0x10 differ from the written 0xFF. That must fail
        // the write with code -3 and the verify error, which is also copied into the value.
        node.bus.setStuckBits(0x10, 0x80);
        RegisterInfoStd info = reg(0x10);
        RegisterValue value(0xFF);
        QVERIFY(!node.core.writeRegister(&info, &value));
        QCOMPARE(node.core.error().errorCode(), -3);
        QCOMPARE(node.core.error().localMessage(),
                 QStringLiteral("Read back value does not match written value. [Error verifying register write.]"));
        QCOMPARE(value.error().localMessage(), node.core.error().localMessage());
        // Observers see the value that was written, marked as failed.
        QCOMPARE(node.observer.changes, QStringList{"0x10=0xff!"});
    }

    // The read-only check refuses the write with code -2 before anything reaches the bus.
    void writeOfReadOnlyRegisterIsRefused()
    {
        Node node;
        RegisterInfoStd info = reg(0x10, 0xFF);
        info.setWriteMask(0);
        RegisterValue value(1);
        QVERIFY(!node.core.writeRegister(&info, &value));
        QCOMPARE(node.core.error().localMessage(), QStringLiteral("Register is read only [Error writing register.]"));
        QCOMPARE(node.core.error().errorCode(), -2);
        QVERIFY(node.bus.log.isEmpty());
    }

    // With a modify command, the device applies 0xA0 under mask 0xF0 and the node reads back.
    // Without one, the node reads 0x05, writes the merged 0xA5 and reads back. Both paths end with
    // 0xA5 in memory.
    void modify_data()
    {
        QTest::addColumn<bool>("inDevice");
        QTest::addColumn<QStringList>("commands");
        QTest::newRow("device read-modify-write") << true << QStringList{"modify 0x10 0xa0/0xf0", "read 0x10"};
        QTest::newRow("in software") << false << QStringList{"read 0x10", "write 0x10 0xa5", "read 0x10"};
    }

    void modify()
    {
        QFETCH(bool, inDevice);
        Node node;
        ProviderWithoutModify software;
        software.setConfiguration(0x40, 1, 1, BE, BE);
        if (!inDevice)
            node.core.setComObjectProvider(&software);
        node.bus.memory[0x10] = 0x05;
        RegisterInfoStd info = reg(0x10);
        RegisterValue value(0xA0);
        RegisterValue mask(0xF0);
        // On failure the node's error message is printed.
        QVERIFY2(node.core.modifyRegister(&info, &value, &mask), qPrintable(node.core.error().message()));
        QCOMPARE(node.bus.memory.value(0x10), 0xA5u);
        QTEST(node.bus.log, "commands");
        // Only the last notification is checked, the one carrying the merged 0xA5.
        QCOMPARE(node.observer.changes.last(), QStringLiteral("0x10=0xa5"));
    }

    // Modifying needs both access directions; with no read bits the call is refused as "write or
    // read only" and the value carries code -2.
    void modifyNeedsAReadableWritableRegister()
    {
        Node node;
        RegisterInfoStd info = reg(0x10);
        info.setReadMask(0);
        RegisterValue value(1), mask(1);
        QVERIFY(!node.core.modifyRegister(&info, &value, &mask));
        QCOMPARE(node.core.error().localMessage(),
                 QStringLiteral("Register is write or read only [Error writing register.]"));
        QCOMPARE(value.error().errorCode(), -2);
    }

    // Each setRegisterSet reaches every registered observer once; after unregisterObserver the
    // second observer stops counting.
    void registerSetChangeReachesObserversInOrder()
    {
        Node node;
        RecordingObserver second(QStringLiteral("second"));
        node.core.registerObserver(&second);
        node.core.setRegisterSet(nullptr);
        QCOMPARE(node.observer.setChanges, 1);
        QCOMPARE(second.setChanges, 1);
        node.core.unregisterObserver(&second);
        node.core.setRegisterSet(nullptr);
        QCOMPARE(second.setChanges, 1);
    }

    // Each row names a KEL_DEATH_CASE defined above, the source path the assertion must report,
    // and the message it must end with.
    void fatalAssertions_data()
    {
        QTest::addColumn<QByteArray>("deathCase");
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("virtual read") << QByteArray("virtualRead") << QByteArray("Communication/virtualregisterinfo")
                                      << QByteArray("Not implemented.");
        QTest::newRow("virtual order") << QByteArray("virtualOrder") << QByteArray("Communication/virtualregisterinfo")
                                       << QByteArray("Not supported.");
        QTest::newRow("null mask") << QByteArray("modifyWithNullMask") << QByteArray("Communication/registervalue")
                                   << QByteArray("modMask is Null!");
        QTest::newRow("list lengths") << QByteArray("listLengthsDiffer") << QByteArray("Communication/iccomcore")
                                      << QByteArray("Numbers of items in infos and values does not match.");
        QTest::newRow("null value") << QByteArray("readNullValue") << QByteArray("Communication/iccomcore")
                                    << QByteArray("value is Null!");
    }

    void fatalAssertions()
    {
        QFETCH(QByteArray, deathCase);
        QFETCH(QByteArray, source);
        QFETCH(QByteArray, message);
        // DeathTest::run runs the named case and reports whether it crashed and what it wrote to
        // standard error.
        const DeathTest::Result r = DeathTest::run(deathCase.constData());
        QVERIFY(r.crashed);
        // The line number is left out of the match, so moving the assertion within its source file
        // does not break the test.
        QVERIFY2(r.standardError.startsWith("Assert in: " + source + ", line "), r.standardError);
        QVERIFY2(r.standardError.endsWith("Message: " + message + "\n"), r.standardError);
    }
};

KEL_DEATH_TEST_MAIN(TestRegisterCommunication)
#include "tst_registercommunication.moc"

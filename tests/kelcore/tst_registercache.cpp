// SPDX-License-Identifier: GPL-3.0-or-later
// The register cache over an IcComCore on a fake register device: pass-through
// without a register set, virtual registers made of slices of real ones,
// batched notifications and the spreading of read failures.

#include "Communication/I2c/i2ccomobjectprovider.h"
#include "Communication/iccomcore.h"
#include "Communication/icomobserver.h"
#include "Communication/registerinfostd.h"
#include "Communication/registervalue.h"
#include "Register/registercache.h"
#include "Register/registerset.h"

#include "deathtest.h"
#include "fakeregisterbus.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace KelCore::Communication;
using KelCore::Communication::I2c::I2cComObjectProvider;
using KelCore::Register::RegisterCache;
using KelCore::Register::RegisterSet;

namespace {

// 0x10 and 0x11 plain, 0x12 with a read-only top bit; MIX takes bits 7..4
// of 0x10 as its bits 3..0 and bits 3..0 of 0x11 as its bits 7..4.
const char* const CacheMap = R"(<?xml version="1.0"?>
<map>
  <chip_info addressBitWidth="8" valueBitWidth="8"/>
  <registers>
    <reg address="16"><bits><bit no="0"/><bit no="1"/><bit no="2"/><bit no="3"/>
      <bit no="4"/><bit no="5"/><bit no="6"/><bit no="7"/></bits></reg>
    <reg address="17"><bits address="LOW"><bit no="0"/><bit no="1"/><bit no="2"/><bit no="3"/></bits>
      <bits address="HIGH"><bit no="4"/><bit no="5"/><bit no="6"/><bit no="7"/></bits></reg>
    <reg address="18"><bits><bit no="0"/><bit no="1"/><bit no="2"/><bit no="3"/>
      <bit no="4"/><bit no="5"/><bit no="6"/><bit no="7" ro="1"/></bits></reg>
    <reg address="MIX">
      <bits refReg="0x10" lsb="0" width="4" refLsb="4"/>
      <bits refReg="0x11" lsb="4" width="4" refLsb="0"/>
    </reg>
  </registers>
</map>
)";

// Records each value change as "id=0xhex" and counts register-set changes. It uses no filter, so
// every register is reported.
class RecordingObserver : public IComObserver
{
public:
    bool useFilter() override { return false; }
    QList<IRegisterInfo*> getFilter() override { return {}; }
    void onValueChanged(IRegisterInfo* info, IRegisterValue* value) override
    {
        // The hex is lowercase without padding, so 0xA5 on register 0x10 becomes "0x10=0xa5".
        // Where notification order is not fixed, the lists are sorted before comparing.
        changes << QStringLiteral("%1=0x%2").arg(info->id()).arg(value->value(), 0, 16);
    }
    void onRegisterSetChanged(KelCore::Register::RegisterSet*) override { ++setChanges; }
    QString toString() override { return QStringLiteral("recorder"); }

    QStringList changes;
    int setChanges = 0;
};

// A cache over an IcComCore over the fake device; the map is installed
// when asked for.
struct Stack
{
    FakeRegisterBus bus;
    I2cComObjectProvider provider;
    // The core takes the addresses of bus and provider, which is why they are declared, and so
    // built, before it.
    IcComCore core{&bus, &provider};
    RegisterCache cache;
    RegisterSet set;
    RecordingObserver cacheObserver;
    RecordingObserver coreObserver;

    explicit Stack(bool withMap = true)
    {
        provider.setConfiguration(0x40, 1, 1, IRegisterComObject::BigEndian, IRegisterComObject::BigEndian);
        // The core and the cache each have their own recorder. The tests can then tell what
        // reached the node from what the cache itself announced.
        core.registerObserver(&coreObserver);
        // The cache sits on top of the core, and every access it cannot serve itself goes down to
        // the core.
        QVERIFY(cache.setNextNode(&core));
        cache.registerObserver(&cacheObserver);
        if (withMap) {
            // loadDescriptions reads from a path, so the map is written to a temporary file first.
            // The directory is removed when the constructor returns, after loading.
            QTemporaryDir dir;
            QFile file(dir.filePath("map.xml"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(CacheMap);
            file.close();
            QVERIFY2(set.loadDescriptions(file.fileName(), true), qPrintable(set.error().message()));
            // The set is installed on the core and not on the cache. The cache takes it from
            // below, as newRegisterSetRebuildsTheCache checks.
            core.setRegisterSet(&set);
        }
    }

    IRegisterInfo* info(const char* id) { return set.findRegisterInfo(QString::fromLatin1(id)); }
};

// Walks from the outermost error through innerError while isError holds, collecting each local
// message from outer to inner.
QStringList chain(const KelError& error)
{
    QStringList messages;
    for (KelError e = error; e.isError(); e = e.innerError())
        messages << e.localMessage();
    return messages;
}

} // namespace

// fatalAssertions runs this case in a child process. A second resume after a single suspend must
// assert.
KEL_DEATH_CASE(resumeWithoutSuspend)
{
    RegisterCache cache;
    cache.suspend();
    cache.resume();
    cache.resume();
}
KEL_DEATH_CASE(setRegisterSetWithoutFlag)
{
    // With false, the cache may not take a set of its own, so setRegisterSet must assert.
    RegisterCache cache(false);
    RegisterSet set;
    cache.setRegisterSet(&set);
}
KEL_DEATH_CASE(streamOfCache)
{
    RegisterCache cache;
    cache.stream();
}

class TestRegisterCache : public QObject
{
    Q_OBJECT

private slots:
    void withoutRegisterSetEverythingPassesThrough()
    {
        // Without a map the cache passes every call to the core unchanged, including the caller's
        // raise flag.
        Stack s(false);
        s.bus.memory[0x30] = 0x12;
        RegisterInfoStd info(0x30, 8, 8, 0xFF);
        RegisterValue value;
        QVERIFY(s.cache.readRegister(&info, &value, true));
        QCOMPARE(value.value(), 0x12u);
        // The read with raise true makes the core notify once. The next read, with false, adds
        // nothing.
        QCOMPARE(s.coreObserver.changes, QStringList{"0x30=0x12"}); // the caller's raise flag reached the node
        QVERIFY(s.cache.readRegister(&info, &value, false));
        QCOMPARE(s.coreObserver.changes.size(), 1);
        RegisterValue written(0x34);
        QVERIFY(s.cache.writeRegister(&info, &written));
        RegisterValue bits(0x80), mask(0xF0);
        QVERIFY(s.cache.modifyRegister(&info, &bits, &mask));
        // The masked bits are replaced: (0x34 & ~0xF0) | 0x80 gives 0x04 | 0x80 = 0x84. The log
        // shows a read-back after the write and after the modify.
        QCOMPARE(s.bus.memory.value(0x30), 0x84u);
        QCOMPARE(s.bus.log, (QStringList{"read 0x30", "read 0x30", "write 0x30 0x34", "read 0x30",
                                         "modify 0x30 0x80/0xf0", "read 0x30"}));
        // The cache itself holds nothing.
        QVERIFY(s.cacheObserver.changes.isEmpty());
        QVERIFY(!s.cache.contains(&info));
    }

    void unknownRegisterWithoutBypassFails()
    {
        Stack s;
        // With bypass off, an unknown register is not passed down. The read fails with -6 and a
        // two-level reason chain, and the bus is never touched.
        s.cache.setBypassUnknownRegisters(false);
        RegisterInfoStd unknown(0x30, 8, 8, 0xFF);
        RegisterValue value;
        QVERIFY(!s.cache.readRegister(&unknown, &value, false));
        QCOMPARE(s.cache.error().errorCode(), -6);
        QCOMPARE(chain(s.cache.error()),
                 (QStringList{"Error reading from cache when reading register 0x30. [Can not read register.]",
                              "Cache does not contain element with the key 0x30 [Element not in cache.]"}));
        QVERIFY(s.bus.log.isEmpty());
    }

    void virtualRegisterReadsItsRealRegistersInOneRequest()
    {
        Stack s;
        s.bus.memory[0x10] = 0xA5;
        s.bus.memory[0x11] = 0x3C;
        RegisterValue value;
        // MIX bits 3..0 are 0x10 bits 7..4 (0xA5 gives 0xA), and bits 7..4 are 0x11 bits 3..0
        // (0x3C gives 0xC), so MIX is 0xCA. Both real registers come from one block read of two
        // addresses in one execution.
        QVERIFY2(s.cache.readRegister(s.info("MIX"), &value, true), qPrintable(s.cache.error().message()));
        QCOMPARE(value.value(), 0xCAu);
        QCOMPARE(s.bus.executions, 1);
        QCOMPARE(s.bus.log, QStringList{"block 0x10 x2"});
        // The real registers and every register built from them are cached.
        RegisterValue cached;
        QVERIFY(s.cache.readFromCache(s.info("0x10"), &cached));
        QCOMPARE(cached.value(), 0xA5u);
        // From 0x11 = 0x3C, HIGH (bits 7..4) is 0x3 and LOW (bits 3..0) is 0xC. All of them are
        // filled by that one block read.
        QVERIFY(s.cache.readFromCache(s.info("HIGH"), &cached));
        QCOMPARE(cached.value(), 0x3u);
        QVERIFY(s.cache.readFromCache(s.info("LOW"), &cached));
        QCOMPARE(cached.value(), 0xCu);
        s.cacheObserver.changes.sort();
        QCOMPARE(s.cacheObserver.changes, (QStringList{"0x10=0xa5", "0x11=0x3c", "HIGH=0x3", "LOW=0xc", "MIX=0xca"}));
    }

    void writingAVirtualRegisterWritesTheRealOnes()
    {
        Stack s;
        s.bus.memory[0x10] = 0xA5;
        s.bus.memory[0x11] = 0x3C;
        RegisterValue value;
        QVERIFY(s.cache.readRegister(s.info("MIX"), &value, false));
        s.bus.log.clear();
        s.cacheObserver.changes.clear();
        RegisterValue written(0xF0);
        // Writing 0xF0: the low nibble 0 goes to 0x10 bits 7..4, keeping its low 5, giving 0x05.
        // The high nibble F goes to 0x11 bits 3..0, keeping its high 3, giving 0x3F. Each real
        // write is followed by its read-back.
        QVERIFY2(s.cache.writeRegister(s.info("MIX"), &written), qPrintable(s.cache.error().message()));
        QCOMPARE(s.bus.memory.value(0x10), 0x05u);
        QCOMPARE(s.bus.memory.value(0x11), 0x3Fu);
        QCOMPARE(s.bus.log, (QStringList{"write 0x10 0x5", "read 0x10", "write 0x11 0x3f", "read 0x11"}));
        RegisterValue cached;
        QVERIFY(s.cache.readFromCache(s.info("MIX"), &cached));
        QCOMPARE(cached.value(), 0xF0u);
        // One notification per register, after the whole write.
        s.cacheObserver.changes.sort();
        QCOMPARE(s.cacheObserver.changes, (QStringList{"0x10=0x5", "0x11=0x3f", "HIGH=0x3", "LOW=0xf", "MIX=0xf0"}));
    }

    void modifyingABusRegisterModifiesItsBitsOnly()
    {
        Stack s;
        s.bus.memory[0x11] = 0x3C;
        RegisterValue value;
        // This read puts 0x11 = 0x3C into the cache, which supplies the untouched bits of the
        // modify below.
        QVERIFY(s.cache.readRegister(s.info("0x11"), &value, false));
        s.bus.log.clear();
        RegisterValue bits(0x9), mask(0xF);
        // HIGH's 0x9 under mask 0xF moves to bits 7..4 as 0x90/0xF0, and the cached low nibble C
        // is merged in. The device therefore gets "modify 0x11 0x9c/0xf0" and ends at 0x9C.
        QVERIFY2(s.cache.modifyRegister(s.info("HIGH"), &bits, &mask), qPrintable(s.cache.error().message()));
        QCOMPARE(s.bus.memory.value(0x11), 0x9Cu);
        QCOMPARE(s.bus.log, (QStringList{"modify 0x11 0x9c/0xf0", "read 0x11"}));
    }

    void readOnlyBitsStayInTheCopy()
    {
        Stack s;
        s.bus.memory[0x12] = 0x80;
        // After this, the device reports bit 7 of 0x12 as set whatever is written. The read-back
        // below shows 0xFF after a write of 0x7F.
        s.bus.setStuckBits(0x12, 0x80);
        RegisterValue value;
        QVERIFY(s.cache.readRegister(s.info("0x12"), &value, false));
        RegisterValue written(0x7F);
        // Only the writable bits are compared: the read-only bit 7 may differ.
        QVERIFY2(s.cache.writeRegister(s.info("0x12"), &written), qPrintable(s.cache.error().message()));
        RegisterValue cached;
        QVERIFY(s.cache.readFromCache(s.info("0x12"), &cached));
        QCOMPARE(cached.value(), 0xFFu);
    }

    void notificationsWaitForResume()
    {
        Stack s;
        s.bus.memory[0x10] = 1;
        // While suspended, notifications wait. The reads of 1 and then 2 collapse into a single
        // notification carrying 2 when resume is called.
        s.cache.suspend();
        RegisterValue value;
        QVERIFY(s.cache.readRegister(s.info("0x10"), &value, true));
        s.bus.memory[0x10] = 2;
        QVERIFY(s.cache.readRegister(s.info("0x10"), &value, true));
        QVERIFY(s.cacheObserver.changes.isEmpty());
        s.cache.resume();
        // Several changes of one register: one notification with the last value.
        QVERIFY(s.cacheObserver.changes.contains("0x10=0x2"));
        QCOMPARE(s.cacheObserver.changes.count("0x10=0x2"), 1);
        QVERIFY(!s.cacheObserver.changes.contains("0x10=0x1"));

        s.cacheObserver.changes.clear();
        s.cache.suspend();
        QVERIFY(s.cache.readRegister(s.info("0x10"), &value, true));
        // close discards the waiting notification and ends the suspension, so a fresh suspend and
        // resume has nothing to send.
        QVERIFY(s.cache.close()); // drops what waits
        QVERIFY(!s.cache.isSuspended());
        s.cache.suspend();
        s.cache.resume();
        QVERIFY(s.cacheObserver.changes.isEmpty());
    }

    void deviceReportsBelowUpdateTheCopy()
    {
        Stack s;
        s.bus.memory[0x11] = 0x5A;
        RegisterValue value;
        // Read straight from the node: the cache hears it as observer.
        QVERIFY(s.core.readRegister(s.info("0x11"), &value, true));
        RegisterValue cached;
        QVERIFY(s.cache.readFromCache(s.info("LOW"), &cached));
        QCOMPARE(cached.value(), 0xAu);
        QVERIFY(s.cacheObserver.changes.contains("LOW=0xa"));
    }

    void failedReadSpreadsToTheRegistersBuiltFromIt()
    {
        Stack s;
        s.bus.memory[0x10] = 0xA5;
        s.bus.memory[0x11] = 0x3C;
        RegisterValue value;
        QVERIFY(s.cache.readRegister(s.info("MIX"), &value, false));
        // The fake device now answers accesses to 0x10 with status -3. The read fails, the cache
        // reports -6, and the value's own error chain carries the I2C IO error.
        s.bus.statusAt[0x10] = -3;
        QVERIFY(!s.cache.readRegister(s.info("0x10"), &value, false));
        QCOMPARE(s.cache.error().errorCode(), -6);
        QVERIFY2(chain(value.error()).join('\n').contains("I2C IO-Error occurred."),
                 qPrintable(value.error().message()));
        RegisterValue cached;
        // MIX is built from 0x10, so its cached copy becomes invalid. readFromCache fails with
        // -12, and the second reason names 0x10 as the source.
        QVERIFY(!s.cache.readFromCache(s.info("MIX"), &cached));
        QCOMPARE(s.cache.error().errorCode(), -12);
        const QStringList reasons = chain(s.cache.error());
        QCOMPARE(reasons.value(0), QStringLiteral("Read invalid value from cache. [Propagating invalid value.]"));
        QCOMPARE(reasons.value(1),
                 QStringLiteral("Error inherited from real register: 0x10 [Error inherited from real value.]"));
        // Once the device answers again, the value is valid again.
        s.bus.statusAt.clear();
        // With the status cleared, reading MIX goes to the device again and yields 0xCA, and its
        // cached copy is valid again.
        QVERIFY(s.cache.readRegister(s.info("MIX"), &value, false));
        QCOMPARE(value.value(), 0xCAu);
        QVERIFY(s.cache.readFromCache(s.info("MIX"), &cached));
    }

    void newRegisterSetRebuildsTheCache()
    {
        Stack s;
        QSignalSpy changed(&s.cache, &RegisterCache::registerSetChanged);
        const int toldBefore = s.cacheObserver.setChanges;
        RegisterInfoStd r10(0x10, 8, 8, 0xFF);
        // r10 is built separately from the set's own info for 0x10 and is still found, so lookup
        // does not depend on the object's identity.
        QVERIFY(s.cache.contains(&r10));
        // Removing the set on the core reaches the cache from below. The cache emits
        // registerSetChanged once, tells its observers and drops its entries. Restoring the set
        // rebuilds them.
        s.core.setRegisterSet(nullptr);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(s.cacheObserver.setChanges, toldBefore + 1);
        QVERIFY(!s.cache.contains(&r10));
        QCOMPARE(s.cache.registerSet(), static_cast<RegisterSet*>(nullptr));
        s.core.setRegisterSet(&s.set);
        QVERIFY(s.cache.contains(&r10));
        // The cache's filter holds as many entries as the set has register infos.
        QCOMPARE(s.cache.getFilter().size(), s.set.registerInfos().size());
        QCOMPARE(s.cache.toString(), QStringLiteral("KelRegisterCache"));
    }

    void customRegisterSet()
    {
        Stack s;
        // With true the cache keeps a set of its own. It does not adopt the core's set, even
        // though the core has one.
        RegisterCache custom(true);
        QVERIFY(custom.setNextNode(&s.core));
        // Passing nullptr as the next node is refused.
        QVERIFY(!custom.setNextNode(nullptr));
        RegisterInfoStd r10(0x10, 8, 8, 0xFF);
        QVERIFY(!custom.contains(&r10)); // a custom set is not taken from below
        custom.setRegisterSet(&s.set);
        QVERIFY(custom.contains(&r10));
        s.bus.memory[0x10] = 7;
        RegisterValue value;
        QVERIFY(custom.readRegister(&r10, &value, false));
        QCOMPARE(value.value(), 7u);
    }

    void fatalAssertions_data()
    {
        QTest::addColumn<QByteArray>("deathCase");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("resume") << QByteArray("resumeWithoutSuspend") << QByteArray("Calling resume without suspend");
        QTest::newRow("set") << QByteArray("setRegisterSetWithoutFlag")
                             << QByteArray("A RegisterSet can be set only if RegisterCache is initialized with "
                                           "'useCustomRegisterSet = true'.");
        QTest::newRow("stream") << QByteArray("streamOfCache") << QByteArray("Not implemented");
    }

    void fatalAssertions()
    {
        QFETCH(QByteArray, deathCase);
        QFETCH(QByteArray, message);
        // Each row runs one death case in a child process. Standard error must start with the
        // cache's assert location and end with that row's message.
        const DeathTest::Result r = DeathTest::run(deathCase.constData());
        QVERIFY(r.crashed);
        QVERIFY2(r.standardError.startsWith("Assert in: Register/registercache, line "), r.standardError);
        QVERIFY2(r.standardError.endsWith("Message: " + message + "\n"), r.standardError);
    }
};

KEL_DEATH_TEST_MAIN(TestRegisterCache)
#include "tst_registercache.moc"

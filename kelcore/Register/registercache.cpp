// SPDX-License-Identifier: GPL-3.0-or-later
#include "registercache.h"

#include "cachemappingentry.h"
#include "registerbusdescription.h"
#include "registerdescription.h"
#include "registerset.h"

#include "Communication/iregisterinfo.h"
#include "Communication/iregistervalue.h"
#include "Communication/registerinfostd.h"
#include "Communication/registervalue.h"
#include "Communication/virtualregisterinfo.h"
#include "kelerrorsupport.h"

#include <QScopedPointer>

namespace KelCore {
namespace Register {

using Communication::IComExecutor;
using Communication::ICommunicationNode;
using Communication::IComObserver;
using Communication::IRegisterCommunication;
using Communication::IRegisterInfo;
using Communication::IRegisterValue;
using Communication::RegisterInfoStd;
using Communication::RegisterValue;
using Communication::VirtualRegisterInfo;

namespace {

// A mask that selects every bit: for a full-register write, and for registers without a write
// mask.
constexpr unsigned int AllBits = 0xFFFFFFFFu;

// Shifts by a slice position; a position outside the register moves every
// bit out instead of being undefined.
unsigned int shiftLeft(unsigned int value, int count)
{
    // Shifting a 32-bit value by 32 or more, or by a negative count, is undefined in C++. For
    // example, shiftLeft(0xF, 32) returns 0 here.
    return count < 0 || count >= MaxRegisterBits ? 0u : value << count;
}

unsigned int shiftRight(unsigned int value, int count)
{
    return count < 0 || count >= MaxRegisterBits ? 0u : value >> count;
}

} // namespace

// Records one of the error codes defined in the constructor in the cache's own error cache, with
// optional text and an inner error.
#define CACHE_ERROR(code, ...) KEL_PREDEFINED_ERROR(&itsErrorCache, (code), ##__VA_ARGS__)

// The error cache keeps a single error. Registers the cache has no element for are forwarded to
// the communication by default.
RegisterCache::RegisterCache(bool useCustomRegisterSet)
    : QObject(nullptr),
      itsCommunication(nullptr),
      itsRegisterSet(nullptr),
      itsSuspendCount(0),
      itsErrorCache(KelErrorCache::SingleMode),
      itsUseCustomRegisterSet(useCustomRegisterSet),
      itsAvoidBlockRead(false),
      itsBypassUnknownRegisters(true)
{
    // Each code used with CACHE_ERROR needs a definition here first, before it can be reported.
    itsErrorCache.defineError(ElementNotInCache, QStringLiteral("Element not in cache."));
    itsErrorCache.defineError(UnderlyingCommunicationError, QStringLiteral("Error in underlying communication."));
    itsErrorCache.defineError(CannotWriteToCommunication, QStringLiteral("Can not write to underlying communication."));
    itsErrorCache.defineError(CannotReadFromCommunication,
                              QStringLiteral("Can not read from underlying communication."));
    itsErrorCache.defineError(CannotModifyViaCommunication,
                              QStringLiteral("Can not modify register via underlying communication."));
    itsErrorCache.defineError(CannotReadRegister, QStringLiteral("Can not read register."));
    itsErrorCache.defineError(CannotWriteRegister, QStringLiteral("Can not write register."));
    itsErrorCache.defineError(CannotModifyRegister, QStringLiteral("Can not modify register."));
    itsErrorCache.defineError(VerifyFailed, QStringLiteral("Error when verifying register."));
    itsErrorCache.defineError(InheritedFromRealValue, QStringLiteral("Error inherited from real value."));
    itsErrorCache.defineError(InheritedFromVirtualValue, QStringLiteral("Error inherited from virtual value."));
    itsErrorCache.defineError(PropagatingInvalidValue, QStringLiteral("Propagating invalid value."));
}

RegisterCache::~RegisterCache()
{
    // Detaching first unregisters the cache as an observer. clearMapping then frees every cached
    // value and mapping entry.
    setCommunication(nullptr);
    clearMapping();
}

void RegisterCache::setCommunication(IRegisterCommunication* communication)
{
    // Without a custom set, the register set always follows the communication, so the set is
    // dropped with the old communication and taken from the new one.
    if (itsCommunication) {
        itsCommunication->unregisterObserver(this);
        if (!itsUseCustomRegisterSet)
            itsRegisterSet = nullptr;
    }
    itsCommunication = communication;
    if (itsCommunication) {
        itsCommunication->registerObserver(this);
        if (!itsUseCustomRegisterSet)
            itsRegisterSet = itsCommunication->registerSet();
    }
    // Rebuilding always discards every cached value, including when the communication stays the
    // same.
    updateMapping();
}

IRegisterCommunication* RegisterCache::communication()
{
    return itsCommunication;
}

bool RegisterCache::setNextNode(ICommunicationNode* node)
{
    // Only register communications can follow the cache. For any other node the current
    // communication stays and false is returned.
    auto* communication = dynamic_cast<IRegisterCommunication*>(node);
    if (!communication)
        return false;
    setCommunication(communication);
    return true;
}

void RegisterCache::setRegisterSet(RegisterSet* registerSet)
{
    // Without a custom set, the set is owned by the communication choice and would be overwritten
    // on the next setCommunication().
    KEL_ASSERT(itsUseCustomRegisterSet,
               "A RegisterSet can be set only if RegisterCache is initialized with 'useCustomRegisterSet = true'.");
    setRegisterSetInternal(registerSet);
}

void RegisterCache::onRegisterSetChanged(RegisterSet* registerSet)
{
    setRegisterSetInternal(registerSet);
}

void RegisterCache::setRegisterSetInternal(RegisterSet* registerSet)
{
    // Signals stay blocked while the mapping is rebuilt. The previous blocking state is restored
    // instead of simply unblocking.
    const bool wereBlocked = blockSignals(true);
    itsRegisterSet = registerSet;
    if (itsCommunication) {
        // Registering again makes the communication take the new filter.
        itsCommunication->unregisterObserver(this);
        itsCommunication->registerObserver(this);
    }
    updateMapping();
    blockSignals(wereBlocked);
    // The cache's own observers are told before the Qt signal. The list is copied first, so
    // observers may unregister during the loop.
    const QList<IComObserver*> observers = itsObservers.observers();
    for (IComObserver* observer : observers)
        observer->onRegisterSetChanged(registerSet);
    emit registerSetChanged();
}

RegisterSet* RegisterCache::registerSet()
{
    return itsRegisterSet;
}

void RegisterCache::setAvoidBlockRead(bool avoid)
{
    itsAvoidBlockRead = avoid;
}

void RegisterCache::setBypassUnknownRegisters(bool bypass)
{
    itsBypassUnknownRegisters = bypass;
}

void RegisterCache::suspend()
{
    // Suspension nests. Each suspend() needs a matching resume() before notifications flow again.
    ++itsSuspendCount;
}

void RegisterCache::resume()
{
    --itsSuspendCount;
    KEL_ASSERT(itsSuspendCount >= 0, "Calling resume without suspend");
    if (itsSuspendCount != 0)
        return;
    // Only the outermost resume() flushes. Each register changed while suspended is reported once,
    // with the value recorded first.
    const QList<IRegisterInfo*> pending = itsPendingChanges.keys();
    for (IRegisterInfo* info : pending)
        notifyChanges(info);
    itsPendingChanges.clear();
}

void RegisterCache::resetSuspend()
{
    // Pending notifications are dropped without being sent, whatever the nesting depth.
    itsPendingChanges.clear();
    itsSuspendCount = 0;
}

bool RegisterCache::isSuspended()
{
    return itsSuspendCount > 0;
}

bool RegisterCache::open()
{
    return true;
}

bool RegisterCache::isOpen()
{
    return true;
}

bool RegisterCache::close()
{
    // Closing the cache affects only notification state. The communication and cached values are
    // untouched.
    resetSuspend();
    return true;
}

void RegisterCache::setStream(IComExecutor* stream)
{
    Q_UNUSED(stream)
    KEL_ASSERT(false, "Not implemented");
}

IComExecutor* RegisterCache::stream()
{
    KEL_ASSERT(false, "Not implemented");
    return nullptr;
}

bool RegisterCache::registerObserver(IComObserver* observer)
{
    itsObservers.append(observer);
    return true;
}

bool RegisterCache::unregisterObserver(IComObserver* observer)
{
    itsObservers.remove(observer);
    return true;
}

bool RegisterCache::useFilter()
{
    return true;
}

QList<IRegisterInfo*> RegisterCache::getFilter()
{
    // The filter comes from the communication's own set, not from itsRegisterSet, so a custom set
    // does not change it. With no communication or set it is empty.
    if (itsCommunication && itsCommunication->registerSet())
        return itsCommunication->registerSet()->registerInfos();
    return {};
}

QString RegisterCache::toString()
{
    return QStringLiteral("KelRegisterCache");
}

KelErrorCache* RegisterCache::errorCache()
{
    return &itsErrorCache;
}

KelError RegisterCache::error()
{
    return itsErrorCache.error();
}

bool RegisterCache::contains(IRegisterInfo* info) const
{
    KEL_ASSERT_NOT_NULL(info);
    return itsElements.contains(info->id());
}

const RegisterCache::CacheElement* RegisterCache::element(const QString& id) const
{
    // The pointer refers into itsElements and is valid only until the mapping is next cleared or
    // rebuilt.
    const auto it = itsElements.constFind(id);
    return it == itsElements.constEnd() ? nullptr : &it.value();
}

unsigned int RegisterCache::writableBits(IRegisterInfo* info)
{
    auto* real = dynamic_cast<RegisterInfoStd*>(info);
    // Only real registers carry a write mask. Virtual registers are treated as fully writable, and
    // their bits are filtered later per real register.
    return real ? real->writeMask() : AllBits;
}

void RegisterCache::clearMapping()
{
    // Elements own their values. Entries are owned by itsEntries, and the two index maps only
    // share those pointers.
    for (const CacheElement& e : qAsConst(itsElements))
        delete e.value;
    itsElements.clear();
    qDeleteAll(itsEntries);
    itsEntries.clear();
    itsEntriesByRegister.clear();
    itsEntriesByRealRegister.clear();
    // Pending notifications point at the values just deleted, so they must go too.
    itsPendingChanges.clear();
}

void RegisterCache::updateMapping()
{
    clearMapping();
    if (!itsRegisterSet)
        return;
    const QList<RegisterDescription*> descriptions = itsRegisterSet->descriptions(RegisterDescription::AllTypes);

    // Each entry is indexed twice. By receiving register, it serves reads and writes; by real
    // register, it serves distributing freshly read bits.
    auto addEntry = [this](CacheMappingEntry* entry) {
        itsEntries.append(entry);
        itsEntriesByRegister[entry->registerName].append(entry);
        itsEntriesByRealRegister[entry->realRegisterName].append(entry);
    };

    // Real registers first: virtual registers refer to their elements. A
    // second description with an id already taken is skipped, since entries
    // point at the first one's value.
    for (RegisterDescription* description : descriptions) {
        auto* info = dynamic_cast<RegisterInfoStd*>(description->regInfo());
        if (!info || itsElements.contains(info->id()))
            continue;
        const QString id = info->id();
        // The cache copy of each register is created by its info and owned by the element.
        CacheElement e{info, info->createValue()};
        itsElements.insert(id, e);
        // A real register maps onto itself with one full-width entry, so reads and writes handle
        // real and virtual registers the same way.
        auto* self = new CacheMappingEntry;
        self->registerName = id;
        self->realRegisterName = id;
        self->lsb = 0;
        self->realLsb = 0;
        self->bitWidth = info->valueBitWidth();
        self->registerInfo = info;
        self->realRegisterInfo = info;
        self->registerValue = e.value;
        self->realRegisterValue = e.value;
        addEntry(self);
    }

    for (RegisterDescription* description : descriptions) {
        auto* info = dynamic_cast<VirtualRegisterInfo*>(description->regInfo());
        if (!info || itsElements.contains(info->id()))
            continue;
        const QString id = info->id();
        CacheElement e{info, info->createValue()};
        itsElements.insert(id, e);
        for (RegisterBusDescription* bus : description->busDescriptions()) {
            const QString realName = bus->refRegisterAddress();
            // A bus that is still a bus reference has an empty register address, so it is dropped
            // by the check below.
            auto* realInfo = dynamic_cast<RegisterInfoStd*>(itsRegisterSet->findRegisterInfo(realName));
            const int lsb = bus->lsb();
            const int width = bus->bitWidth();
            // A reference without width, or one that does not fit into 32
            // bits on either side, maps no bits.
            const int realLsb = qMax(0, bus->refRegisterLsb());
            if (realName.isEmpty() || !realInfo || width <= 0 || lsb < 0 || lsb + width > MaxRegisterBits
                || realLsb + width > MaxRegisterBits)
                continue;
            auto* entry = new CacheMappingEntry;
            entry->registerName = id;
            entry->lsb = lsb;
            entry->bitWidth = width;
            entry->realRegisterName = realName;
            entry->realLsb = realLsb;
            entry->registerInfo = info;
            entry->realRegisterInfo = realInfo;
            entry->registerValue = e.value;
            // The real element is looked up, not assumed. If the real register has no element, the
            // entry exists but moves no bits.
            const CacheElement* real = element(realName);
            entry->realRegisterValue = real ? real->value : nullptr;
            addEntry(entry);
        }
    }
}

bool RegisterCache::readRegister(IRegisterInfo* info, IRegisterValue* value, bool raise)
{
    KEL_ASSERT_NOT_NULL(info);
    KEL_ASSERT_NOT_NULL(value);
    // Registers outside the cache go straight to the communication. The failure is recorded both
    // in the cache and in the caller's value.
    if (itsBypassUnknownRegisters && !itsElements.contains(info->id())) {
        KelErrorGuard guard(&itsErrorCache, value->errorCache());
        if (!itsCommunication)
            guard.setError(
                CACHE_ERROR(UnderlyingCommunicationError,
                            QStringLiteral("Reading register %1 failed because underlying communication is not set.")
                                .arg(info->id())));
        else if (!itsCommunication->readRegister(info, value, raise))
            guard.setError(CACHE_ERROR(
                UnderlyingCommunicationError,
                QStringLiteral("Error in underlying communication when reading register %1.").arg(info->id()),
                itsCommunication->error()));
        return guard.ok();
    }
    QList<IRegisterInfo*> infos{info};
    QList<IRegisterValue*> values{value};
    // A single register still goes through the list path, so it gets the same real-register
    // expansion and batching.
    return readRegisterList(&infos, &values, !itsAvoidBlockRead, raise);
}

bool RegisterCache::readRegisterList(QList<IRegisterInfo*>* infos, QList<IRegisterValue*>* values, bool blockRead,
                                     bool raise)
{
    KEL_ASSERT_NOT_NULL(infos);
    KEL_ASSERT_NOT_NULL(values);
    KEL_ASSERT(infos->size() == values->size(), "Size of given infos and values does not match.");
    QList<KelErrorCache*> valueCaches;
    for (IRegisterValue* value : qAsConst(*values)) {
        KEL_ASSERT_NOT_NULL(value);
        valueCaches.append(value->errorCache());
    }
    // Errors set through this guard reach the cache's error cache and each caller value's cache.
    KelErrorGuard guard(&itsErrorCache, valueCaches);

    if (itsBypassUnknownRegisters) {
        int unknown = 0;
        for (IRegisterInfo* info : qAsConst(*infos)) {
            KEL_ASSERT_NOT_NULL(info);
            if (!itsElements.contains(info->id()))
                ++unknown;
        }
        // A list made only of unknown registers is forwarded whole to the communication. A mixed
        // list is refused and nothing is read. With bypassing off, unknown registers fail later in
        // readFromCache.
        if (unknown == infos->size()) {
            if (!itsCommunication)
                guard.setError(CACHE_ERROR(
                    UnderlyingCommunicationError,
                    QStringLiteral("Reading registers failed because underlying communication is not set.")));
            else if (!itsCommunication->readRegisterList(infos, values, blockRead, raise))
                guard.setError(CACHE_ERROR(UnderlyingCommunicationError,
                                           QStringLiteral("Error in underlying communication when reading registers."),
                                           itsCommunication->error()));
            return guard.ok();
        }
        if (unknown > 0) {
            guard.setError(CACHE_ERROR(
                CannotReadRegister,
                QStringLiteral("Reading registers failed because some of them are not found in the register set.")));
            return false;
        }
    }

    // Notifications raised while distributing are held back until resume() at the end, so
    // observers see one update per register.
    suspend();
    QStringList readList;
    for (int i = 0; i < infos->size(); ++i) {
        values->at(i)->errorCache()->clear();
        // readList gathers each real register needed once, in first-seen order. For example,
        // reading virtual V (built from R1 and R2) together with R1 gives [R1, R2].
        const QList<CacheMappingEntry*> entries = itsEntriesByRegister.value(infos->at(i)->id());
        for (CacheMappingEntry* entry : entries) {
            if (!readList.contains(entry->realRegisterName))
                readList.append(entry->realRegisterName);
            entry->registerValue->errorCache()->clear();
        }
    }
    // itsAvoidBlockRead overrides any caller request for block reads.
    if (!readFromCom(readList, blockRead && !itsAvoidBlockRead))
        guard.setError(CACHE_ERROR(
            CannotReadRegister, QStringLiteral("Error reading from communication when reading multiple registers.")));
    // Also after a failed read: the registers built from a real register
    // that could not be read must carry its error, not a stale value.
    for (const QString& name : qAsConst(readList))
        distributeBitsToVirtualValues(name, raise);
    if (!guard.error().isError()) {
        // Caller values are filled only after a clean device read. The first register that fails
        // to copy stops the loop.
        for (int i = 0; i < infos->size(); ++i) {
            if (!readFromCache(infos->at(i), values->at(i))) {
                guard.setError(CACHE_ERROR(
                    CannotReadRegister,
                    QStringLiteral("Error reading from cache when reading register %1.").arg(infos->at(i)->id())));
                break;
            }
        }
    }
    resume();
    return guard.ok();
}

bool RegisterCache::writeRegister(IRegisterInfo* info, IRegisterValue* value)
{
    KEL_ASSERT_NOT_NULL(info);
    KEL_ASSERT_NOT_NULL(value);
    // An unknown register is written straight to the communication. Here the cache copy is never
    // touched.
    KelErrorGuard guard(&itsErrorCache, value->errorCache());
    const QString id = info->id();
    if (itsBypassUnknownRegisters && !itsElements.contains(id)) {
        if (!itsCommunication)
            guard.setError(CACHE_ERROR(
                UnderlyingCommunicationError,
                QStringLiteral("Writing register %1 failed because underlying communication is not set.").arg(id)));
        else if (!itsCommunication->writeRegister(info, value))
            guard.setError(
                CACHE_ERROR(UnderlyingCommunicationError,
                            QStringLiteral("Error in underlying communication when writing register %1.").arg(id),
                            itsCommunication->error()));
        return guard.ok();
    }

    suspend();
    // The cache copy takes only the writable bits of the new value. For example, mask 0x0F, new
    // 0xAB and old 0x50 give 0x5B.
    if (!writeToCache(info, value))
        guard.setError(CACHE_ERROR(CannotWriteRegister,
                                   QStringLiteral("Error writing to cache when writing to register %1.").arg(id)));
    QMap<QString, unsigned int> masks;
    // AllBits selects every slice. masks then holds, for each real register touched, the bits that
    // changed in it.
    if (!guard.error().isError() && !distributeBitsToRealValues(id, &masks, AllBits))
        guard.setError(CACHE_ERROR(CannotWriteRegister,
                                   QStringLiteral("Error distributing bits when writing to register %1.").arg(id)));
    if (!guard.error().isError()) {
        for (CacheMappingEntry* entry : itsEntriesByRegister.value(id)) {
            if (entry->realRegisterValue)
                entry->realRegisterValue->errorCache()->clear();
        }
        // Whole cached real registers are written, in the QMap's name order rather than mapping
        // order. A failure stops the loop, so earlier registers stay written.
        if (!writeToCom(masks.keys()))
            guard.setError(
                CACHE_ERROR(CannotWriteRegister,
                            QStringLiteral("Error writing to communication when writing to register %1.").arg(id)));
    }
    if (!guard.error().isError() && !verify(info, value, nullptr))
        guard.setError(CACHE_ERROR(CannotWriteRegister, QStringLiteral("Verify write to register %1.").arg(id)));
    resume();
    return guard.ok();
}

bool RegisterCache::modifyRegister(IRegisterInfo* info, IRegisterValue* value, IRegisterValue* mask)
{
    KEL_ASSERT_NOT_NULL(info);
    KEL_ASSERT_NOT_NULL(value);
    KEL_ASSERT_NOT_NULL(mask);
    // Unlike write, this guard records only into the cache's error cache. The caller's value cache
    // is left alone.
    KelErrorGuard guard(&itsErrorCache);
    const QString id = info->id();
    if (itsBypassUnknownRegisters && !itsElements.contains(id)) {
        if (!itsCommunication)
            guard.setError(CACHE_ERROR(
                UnderlyingCommunicationError,
                QStringLiteral("Modifying register %1 failed because underlying communication is not set.").arg(id)));
        else if (!itsCommunication->modifyRegister(info, value, mask))
            guard.setError(
                CACHE_ERROR(UnderlyingCommunicationError,
                            QStringLiteral("Error in underlying communication when modifying register %1.").arg(id),
                            itsCommunication->error()));
        return guard.ok();
    }

    suspend();
    // The merge is done on a scratch value so the caller's value and mask stay unchanged.
    QScopedPointer<IRegisterValue> fresh(info->createValue());
    // The bits outside the mask come from the copy, whatever its state: only
    // the masked bits reach the device.
    readFromCache(info, fresh.data());
    fresh->modifyValue(value, mask);
    writeToCache(info, fresh.data());
    // Any errors the three cache steps above recorded are dropped, so a stale or invalid copy does
    // not fail the modify.
    itsErrorCache.clear();

    QMap<QString, unsigned int> masks;
    // The caller's mask is carried over to each real register. For example, mask 0x0C on a slice
    // at lsb 2, width 4, realLsb 8 becomes 0x300 on that real register.
    if (!distributeBitsToRealValues(id, &masks, mask->value()))
        guard.setError(CACHE_ERROR(CannotModifyRegister,
                                   QStringLiteral("Error distributing bits when modifying register %1.").arg(id)));
    if (!guard.error().isError() && !modifyViaCom(masks))
        guard.setError(CACHE_ERROR(CannotModifyRegister, QStringLiteral("Error modifying register %1.").arg(id)));
    if (!guard.error().isError() && !verify(info, fresh.data(), mask))
        guard.setError(
            CACHE_ERROR(CannotModifyRegister, QStringLiteral("Verify value after modifying register %1.").arg(id)));
    // The scratch value is freed before resume(), so no notification sent from there can reach it.
    fresh.reset();
    resume();
    return guard.ok();
}

bool RegisterCache::readFromCache(IRegisterInfo* info, IRegisterValue* value)
{
    KEL_ASSERT_NOT_NULL(info);
    KEL_ASSERT_NOT_NULL(value);
    KelErrorGuard guard(&itsErrorCache, value->errorCache());
    const CacheElement* e = element(info->id());
    if (!e) {
        guard.setError(CACHE_ERROR(ElementNotInCache,
                                   QStringLiteral("Cache does not contain element with the key %1").arg(info->id())));
        return false;
    }
    // The value is copied even when the cached copy carries an error. The caller then gets the
    // data together with a false result.
    value->setValue(e->value->value());
    if (e->value->errorCache()->hasError())
        guard.setError(
            CACHE_ERROR(PropagatingInvalidValue, QStringLiteral("Read invalid value from cache."), e->value->error()));
    return guard.ok();
}

bool RegisterCache::writeToCache(IRegisterInfo* info, IRegisterValue* value)
{
    KEL_ASSERT_NOT_NULL(info);
    KEL_ASSERT_NOT_NULL(value);
    KelErrorGuard guard(&itsErrorCache);
    const CacheElement* e = element(info->id());
    if (!e) {
        guard.setError(CACHE_ERROR(ElementNotInCache,
                                   QStringLiteral("Cache does not contain element with the key %1").arg(info->id())));
        return false;
    }
    const unsigned int mask = writableBits(info);
    // Non-writable bits keep their cached state. The element's error cache is not changed here.
    e->value->setValue((value->value() & mask) | (e->value->value() & ~mask));
    return true;
}

bool RegisterCache::readFromCom(QStringList names, bool blockRead)
{
    KelErrorGuard guard(&itsErrorCache);
    QList<IRegisterInfo*> infos;
    QList<IRegisterValue*> values;
    for (const QString& name : qAsConst(names)) {
        // An unknown name ends the collection but not the read. Registers gathered before it are
        // still read, and the result is false.
        const CacheElement* e = element(name);
        if (!e) {
            guard.setError(CACHE_ERROR(ElementNotInCache,
                                       QStringLiteral("Cache does not contain element with the key %1").arg(name)));
            break;
        }
        infos.append(e->info);
        values.append(e->value);
        // The communication reads directly into the cache copies, so their old errors are cleared
        // first.
        e->value->errorCache()->clear();
    }
    if (infos.isEmpty())
        return guard.ok();
    if (!itsCommunication) {
        if (!guard.error().isError())
            guard.setError(
                CACHE_ERROR(UnderlyingCommunicationError,
                            QStringLiteral("Reading registers failed because underlying communication is not set.")));
        // Without a communication, every copy is marked invalid, so the virtual registers built
        // from them inherit the error.
        for (IRegisterValue* value : qAsConst(values))
            value->errorCache()->setError(guard.error());
        return false;
    }
    // A single register uses a plain read. Several use a list read, which is a block read when
    // blockRead is set.
    const bool read = infos.size() == 1 ? itsCommunication->readRegister(infos.first(), values.first(), false)
                                        : itsCommunication->readRegisterList(&infos, &values, blockRead, false);
    if (!read && !guard.error().isError())
        guard.setError(CACHE_ERROR(CannotReadFromCommunication, QStringLiteral("Error reading registers"),
                                   itsCommunication->error()));
    return guard.ok();
}

bool RegisterCache::writeToCom(QStringList names)
{
    KelErrorGuard guard(&itsErrorCache);
    for (const QString& name : qAsConst(names)) {
        const CacheElement* e = element(name);
        if (!e) {
            guard.setError(CACHE_ERROR(ElementNotInCache,
                                       QStringLiteral("Cache does not contain element with the key %1").arg(name)));
            return false;
        }
        if (!itsCommunication) {
            guard.setError(CACHE_ERROR(
                UnderlyingCommunicationError,
                QStringLiteral("Writing register %1 failed because underlying communication is not set.").arg(name)));
            return false;
        }
        // The full cached value is sent, not just the changed slice. Bits outside the slice come
        // from the current cache copy.
        if (!itsCommunication->writeRegister(e->info, e->value)) {
            guard.setError(CACHE_ERROR(CannotWriteToCommunication,
                                       QStringLiteral("Error writing to register %1").arg(name),
                                       itsCommunication->error()));
            return false;
        }
    }
    return true;
}

bool RegisterCache::modifyViaCom(const QMap<QString, unsigned int>& masks)
{
    KelErrorGuard guard(&itsErrorCache);
    for (auto it = masks.constBegin(); it != masks.constEnd(); ++it) {
        const CacheElement* e = element(it.key());
        if (!e) {
            guard.setError(CACHE_ERROR(ElementNotInCache,
                                       QStringLiteral("Cache does not contain element with the key %1").arg(it.key())));
            return false;
        }
        if (!itsCommunication) {
            guard.setError(
                CACHE_ERROR(UnderlyingCommunicationError,
                            QStringLiteral("Modifying register %1 failed because underlying communication is not set.")
                                .arg(it.key())));
            return false;
        }
        // Each real register gets its own mask value, built by its info and freed at the end of
        // the iteration.
        QScopedPointer<IRegisterValue> mask(e->info->createValue());
        mask->setValue(it.value());
        if (!itsCommunication->modifyRegister(e->info, e->value, mask.data())) {
            guard.setError(CACHE_ERROR(CannotModifyViaCommunication,
                                       QStringLiteral("Error modifying register %1").arg(it.key()),
                                       itsCommunication->error()));
            return false;
        }
    }
    return true;
}

bool RegisterCache::distributeBitsToVirtualValues(QString realName, bool notify)
{
    const QList<CacheMappingEntry*> entries = itsEntriesByRealRegister.value(realName);
    for (CacheMappingEntry* entry : entries) {
        // An entry whose real register has no element has no source bits and is skipped.
        if (!entry->realRegisterValue)
            continue;
        const unsigned int mask = entry->sliceMask();
        // Plain values on the stack: this runs for every register read.
        RegisterValue slice(
            shiftLeft(shiftRight(entry->realRegisterValue->value(), entry->realLsb) & mask, entry->lsb));
        // For example, realLsb 8, lsb 2, width 4 and real value 0x0A00 give slice 0x28 under mask
        // 0x3C. The other bits of the receiving value stay as they are.
        RegisterValue sliceMask(shiftLeft(mask, entry->lsb));
        entry->registerValue->modifyValue(&slice, &sliceMask);
        // With notify set, each receiving register is reported, including the real register
        // through its own entry. While suspended, this only records the change.
        if (notify)
            notifyChanges(entry->registerInfo);
        // An error already on the receiving value is kept. Otherwise it inherits the real
        // register's error. Never fails: the result is always true.
        if (!entry->registerValue->errorCache()->hasError() && entry->realRegisterValue->errorCache()->hasError())
            entry->registerValue->errorCache()->setError(CACHE_ERROR(
                InheritedFromRealValue, QStringLiteral("Error inherited from real register: %1").arg(realName)));
    }
    return true;
}

bool RegisterCache::distributeBitsToRealValues(QString name, QMap<QString, unsigned int>* masks, uint32_t virtualMask)
{
    KEL_ASSERT_NOT_NULL(masks);
    const QList<CacheMappingEntry*> entries = itsEntriesByRegister.value(name);
    for (CacheMappingEntry* entry : entries) {
        const unsigned int mask = entry->sliceMask();
        // The requested bits are moved from receiving-register positions to real positions. For
        // example, virtualMask AllBits, lsb 0, width 4, realLsb 4 gives 0xF0.
        const unsigned int bits = shiftLeft(shiftRight(virtualMask, entry->lsb) & mask, entry->realLsb);
        (*masks)[entry->realRegisterName] = masks->value(entry->realRegisterName, 0) | bits;
        // A real register's own entry only contributes its mask, since its value is already the
        // real copy.
        if (entry->realRegisterName == name || !entry->realRegisterValue)
            continue;
        RegisterValue slice(shiftLeft(shiftRight(entry->registerValue->value(), entry->lsb) & mask, entry->realLsb));
        RegisterValue sliceMask(bits);
        entry->realRegisterValue->modifyValue(&slice, &sliceMask);
        // The real copy inherits the receiving register's error unless it has one of its own. The
        // result is always true.
        if (!entry->realRegisterValue->errorCache()->hasError() && entry->registerValue->errorCache()->hasError())
            entry->realRegisterValue->errorCache()->setError(CACHE_ERROR(
                InheritedFromVirtualValue, QStringLiteral("Error inherited from virtual register: %1").arg(name)));
    }
    return true;
}

bool RegisterCache::verify(IRegisterInfo* info, IRegisterValue* expectedValue, IRegisterValue* mask)
{
    KEL_ASSERT_NOT_NULL(info);
    KEL_ASSERT_NOT_NULL(expectedValue);
    KelErrorGuard guard(&itsErrorCache, expectedValue->errorCache());
    // A write-only register cannot be read back, so it always passes and its observers are not
    // notified.
    if (info->isWriteOnly())
        return true;
    const CacheElement* e = element(info->id());
    if (!e) {
        guard.setError(CACHE_ERROR(VerifyFailed, QStringLiteral("Mapping entry '%1' not found.").arg(info->id())));
        return false;
    }
    // Only bits that are both writable and masked are compared. For example, writable 0xFF and
    // mask 0x0C compare 0x0C, so cache 0x5B against expected 0x57 fails.
    unsigned int compared = writableBits(info);
    if (mask)
        compared &= mask->value();
    // The copy holds what the communication read back during the write.
    if (((e->value->value() ^ expectedValue->value()) & compared) != 0)
        guard.setError(
            CACHE_ERROR(CannotWriteToCommunication, QStringLiteral("Read back value does not match written value.")));
    // Observers are told after every check, whether it matched or not.
    notifyChanges(info);
    return guard.ok();
}

void RegisterCache::notifyChanges(IRegisterInfo* info)
{
    KEL_ASSERT_NOT_NULL(info);
    const QList<CacheMappingEntry*> entries = itsEntriesByRegister.value(info->id());
    // Registers with no mapping entry are never reported.
    if (entries.isEmpty())
        return;
    // Keyed by the set's own info, whichever object with that id the caller had.
    IRegisterInfo* key = entries.first()->registerInfo;
    // Only the first value recorded for a register is kept. Later changes while suspended just
    // confirm the pending entry.
    if (!itsPendingChanges.contains(key))
        itsPendingChanges.insert(key, entries.first()->registerValue);
    if (isSuspended())
        return;
    // take() removes the entry, so a later resume() does not report it again.
    IRegisterValue* value = itsPendingChanges.take(key);
    if (!value)
        return;
    // Only observers interested in this register are called, with the cache copy as the value.
    const QList<IComObserver*> observers = itsObservers.findObservers(key);
    for (IComObserver* observer : observers)
        observer->onValueChanged(key, value);
}

void RegisterCache::onValueChanged(IRegisterInfo* info, IRegisterValue* value)
{
    KEL_ASSERT_NOT_NULL(info);
    KEL_ASSERT_NOT_NULL(value);
    // The cache updates the real copy and every virtual register built from it as one batch, so
    // observers get one notification each.
    suspend();
    const CacheElement* e = element(info->id());
    // Changes for registers the cache has no element for are ignored.
    if (e) {
        e->value->setValue(value->value());
        distributeBitsToVirtualValues(info->id(), true);
    }
    resume();
}

} // namespace Register
} // namespace KelCore

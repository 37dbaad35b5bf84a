// SPDX-License-Identifier: GPL-3.0-or-later
#include "iccomcore.h"

#include "icomexecutor.h"
#include "icomobject.h"
#include "icomobserver.h"
#include "iregisterinfo.h"
#include "iregistervalue.h"

#include "kelerrorsupport.h"

namespace KelCore {
namespace Communication {

namespace {
// Used whenever a provider leaves a null entry in a queue; such a queue is deleted unexecuted and
// no response step runs on it.
const char* const NullObjectText = "An object of the communication sequence is null and could not be created";
} // namespace

// The cache runs in per-thread mode, so error() on each thread reports that thread's last failure;
// the four codes are defined up front so KEL_PREDEFINED_ERROR can attach their texts.
IcComCore::IcComCore(IComExecutor* executor, IRegisterComObjectProvider* provider)
    : itsComObjectProvider(provider),
      itsRegisterSet(nullptr),
      itsExecutor(executor),
      itsIsOpen(false),
      itsErrorCache(KelErrorCache::PerThreadMode)
{
    itsErrorCache.defineError(ReadFailed, QStringLiteral("Error reading register."));
    itsErrorCache.defineError(WriteFailed, QStringLiteral("Error writing register."));
    itsErrorCache.defineError(VerifyFailed, QStringLiteral("Error verifying register write."));
    itsErrorCache.defineError(OpenFailed, QStringLiteral("Error opening connection."));
}

IcComCore::~IcComCore() = default;

KelErrorCache* IcComCore::errorCache()
{
    return &itsErrorCache;
}

KelError IcComCore::error()
{
    return itsErrorCache.error();
}

// Opens nothing downstream, it only checks the executor; itsIsOpen follows the guard's outcome, so
// a failed check also marks a node that was open as closed.
bool IcComCore::open()
{
    KelErrorGuard guard(&itsErrorCache);
    if (!itsExecutor)
        guard.setError(KEL_PREDEFINED_ERROR(&itsErrorCache, OpenFailed, QStringLiteral("Executor not set.")));
    else if (!itsExecutor->isOpen())
        guard.setError(KEL_PREDEFINED_ERROR(&itsErrorCache, OpenFailed, QStringLiteral("Executor not open.")));
    itsIsOpen = !guard.error().isError();
    return guard.ok();
}

bool IcComCore::isOpen()
{
    return itsIsOpen;
}

// The executor is left as it is; only this node's flag drops.
bool IcComCore::close()
{
    itsIsOpen = false;
    return true;
}

// dynamic_cast of a null or non-executor node yields null, so such a node is refused and the
// current executor is kept.
bool IcComCore::setNextNode(ICommunicationNode* node)
{
    auto* executor = dynamic_cast<IComExecutor*>(node);
    if (!executor)
        return false;
    itsExecutor = executor;
    return true;
}

bool IcComCore::containsNull(const QQueue<IComObject*>& queue)
{
    return queue.contains(nullptr);
}

// Deletes every object the queue holds, then empties it; null entries are harmless to delete.
void IcComCore::deleteQueue(QQueue<IComObject*>* queue)
{
    qDeleteAll(*queue);
    queue->clear();
}

// Objects are checked before execute()'s own result: with three objects where the second holds a
// device error, that error is returned even if execute() returned true. The queue is left full
// here; the caller's response step must consume it.
KelError IcComCore::executeQueue(QQueue<IComObject*>* queue)
{
    const bool executed = itsExecutor->execute(queue);
    // A device status (a wrong slave address, a bus error) stays in the
    // object while the exchange as such succeeds.
    for (IComObject* object : qAsConst(*queue)) {
        if (object->errorCache()->hasError())
            return object->error();
    }
    if (!executed) {
        const KelError executorError = itsExecutor->error();
        if (executorError.isError())
            return executorError;
        // Reached only when execute() returned false yet left no error; callers wrap this in their
        // own predefined error.
        return KelError(Tools::RttiHelper::typeName(*this), QString::fromLatin1(Q_FUNC_INFO), __LINE__,
                        QStringLiteral("The executor failed without an error."), ReadFailed);
    }
    return KelError();
}

bool IcComCore::readRegister(IRegisterInfo* info, IRegisterValue* value, bool raise)
{
    KEL_ASSERT_NOT_NULL(info);
    KEL_ASSERT_NOT_NULL(value);
    // ok carries the guard's result out of the inner scope, so the guard has finished before any
    // observer runs.
    bool ok = false;
    {
        KelErrorGuard guard(&itsErrorCache);
        // The value reports this read only.
        value->errorCache()->clear();
        {
            // The mutex covers the checks, request building, execution and response processing; it
            // is released before the value's error is set and observers are told.
            QMutexLocker locker(&itsMutex);
            if (!itsExecutor) {
                guard.setError(
                    KEL_PREDEFINED_ERROR(&itsErrorCache, ReadFailed, QStringLiteral("Executor is not set.")));
            } else if (!itsComObjectProvider) {
                guard.setError(
                    KEL_PREDEFINED_ERROR(&itsErrorCache, ReadFailed, QStringLiteral("ComObjectProvider is not set.")));
            } else if (info->isWriteOnly()) {
                guard.setError(
                    KEL_PREDEFINED_ERROR(&itsErrorCache, ReadFailed, QStringLiteral("Register is write only")));
            } else {
                QQueue<IComObject*> queue;
                // The info fills the queue with every com object its read needs; the response step
                // below must take all of them off again.
                info->processReadRegisterRequest(&queue, value, itsComObjectProvider);
                if (containsNull(queue)) {
                    deleteQueue(&queue);
                    guard.setError(
                        KEL_PREDEFINED_ERROR(&itsErrorCache, ReadFailed, QString::fromLatin1(NullObjectText)));
                } else {
                    const KelError failure = executeQueue(&queue);
                    // Runs even when execution failed, so every object is taken back off the
                    // queue; the failure is only recorded afterwards.
                    info->processReadRegisterResponse(&queue, value);
                    KEL_ASSERT(queue.isEmpty(), "Communication queue not empty.");
                    if (failure.isError())
                        guard.setError(KEL_PREDEFINED_ERROR(&itsErrorCache, ReadFailed, failure));
                }
            }
        }
        // Copies the node's error into the value, so the caller can read it from either.
        if (guard.error().isError())
            value->errorCache()->setError(guard.error());
        ok = guard.ok();
    }
    // After the guard: whatever an observer does cannot change this result.
    if (raise)
        raiseValueChanged(info, value);
    return ok;
}

bool IcComCore::readRegisterList(QList<IRegisterInfo*>* infos, QList<IRegisterValue*>* values, bool blockRead,
                                 bool raise)
{
    KEL_ASSERT_NOT_NULL(infos);
    KEL_ASSERT_NOT_NULL(values);
    KEL_ASSERT(infos->size() == values->size(), "Numbers of items in infos and values does not match.");
    bool ok = false;
    {
        KelErrorGuard guard(&itsErrorCache);
        // Every value is cleared first, including write-only ones, which receive their own error
        // below.
        for (IRegisterValue* value : qAsConst(*values)) {
            KEL_ASSERT_NOT_NULL(value);
            value->errorCache()->clear();
        }
        {
            QMutexLocker locker(&itsMutex);
            if (!itsExecutor) {
                guard.setError(KEL_PREDEFINED_ERROR(&itsErrorCache, ReadFailed, QStringLiteral("Executor not set.")));
            } else if (!itsComObjectProvider) {
                guard.setError(
                    KEL_PREDEFINED_ERROR(&itsErrorCache, ReadFailed, QStringLiteral("ComObjectProvider not set.")));
            } else {
                // The registers to read, by index into the given lists.
                QList<int> toRead;
                // A write-only register gets its error in its value directly, not through the
                // guard, so on its own it does not fail the list.
                for (int i = 0; i < infos->size(); ++i) {
                    KEL_ASSERT(infos->at(i) != nullptr, "infos contains a null object");
                    if (infos->at(i)->isWriteOnly())
                        values->at(i)->errorCache()->setError(
                            KelError(Tools::RttiHelper::typeName(*this), QString::fromLatin1(Q_FUNC_INFO), __LINE__,
                                     QStringLiteral("Register is write only"), ReadFailed));
                    else
                        toRead.append(i);
                }

                // Runs of registers read together: one block read each, or
                // one register each without block reads.
                QList<QList<int>> runs;
                // With toRead {0,1,2,4}, where info 1 directly follows info 0, info 2 follows info
                // 1 and info 4 does not follow info 2, block reads give runs {0,1,2} and {4};
                // without them each index is its own run. A candidate is compared only with the
                // last index of the current run.
                for (int index : qAsConst(toRead)) {
                    if (blockRead && !runs.isEmpty()
                        && infos->at(index)->isDirectSuccessorOf(infos->at(runs.last().last())))
                        runs.last().append(index);
                    else
                        runs.append(QList<int>{index});
                }

                QQueue<IComObject*> queue;
                QList<QList<IRegisterValue*>> runValues;
                QList<int> entryCounts;
                // entryCounts records how many objects each run's request added, so the response
                // step can check that each run takes back exactly its own.
                for (const QList<int>& run : qAsConst(runs)) {
                    const int before = queue.size();
                    // The value list lives in runValues so the response step can hand the same
                    // list, by run index, back to the first info of the run.
                    if (blockRead) {
                        QList<IRegisterValue*> list;
                        for (int index : run)
                            list.append(values->at(index));
                        runValues.append(list);
                        infos->at(run.first())
                            ->processBlockReadRegisterRequest(&queue, &runValues.last(), itsComObjectProvider);
                    } else {
                        // Without block reads each run holds one index, so run.first() is its only
                        // register.
                        infos->at(run.first())
                            ->processReadRegisterRequest(&queue, values->at(run.first()), itsComObjectProvider);
                    }
                    entryCounts.append(queue.size() - before);
                }

                // A null anywhere discards the whole list before anything is sent.
                if (containsNull(queue)) {
                    deleteQueue(&queue);
                    guard.setError(
                        KEL_PREDEFINED_ERROR(&itsErrorCache, ReadFailed, QString::fromLatin1(NullObjectText)));
                } else if (!queue.isEmpty()) {
                    // Unlike executeQueue, the executor's error comes first, also when execute()
                    // returned true but its cache still holds an error; only otherwise is the
                    // first object holding an error used.
                    const bool executed = itsExecutor->execute(&queue);
                    KelError failure;
                    if (!executed || itsExecutor->errorCache()->hasError())
                        failure = itsExecutor->error();
                    // A device status stays in the object while the exchange
                    // as such succeeds; it is as much a failed read.
                    for (int i = 0; i < queue.size() && !failure.isError(); ++i) {
                        if (queue.at(i)->errorCache()->hasError())
                            failure = queue.at(i)->error();
                    }
                    // Responses are taken in run order, the order the requests were built in, so
                    // each run reads its own objects from the front of the queue; a run that added
                    // two objects must leave the queue two shorter.
                    for (int r = 0; r < runs.size(); ++r) {
                        const int before = queue.size();
                        if (blockRead)
                            infos->at(runs.at(r).first())->processBlockReadRegisterResponse(&queue, &runValues[r]);
                        else
                            infos->at(runs.at(r).first())
                                ->processReadRegisterResponse(&queue, values->at(runs.at(r).first()));
                        KEL_ASSERT(before - queue.size() == entryCounts.at(r), "Communication queue not empty.");
                    }
                    KEL_ASSERT(queue.isEmpty(), "Communication queue not empty.");
                    if (failure.isError())
                        guard.setError(KEL_PREDEFINED_ERROR(&itsErrorCache, ReadFailed, failure));
                }
            }
        }
        // A list-wide failure overwrites every value's error, including the write-only message set
        // above.
        if (guard.error().isError()) {
            for (IRegisterValue* value : qAsConst(*values))
                value->errorCache()->setError(guard.error());
        }
        ok = guard.ok();
    }
    // Every register of the list is announced, failed and write-only ones included.
    if (raise) {
        for (int i = 0; i < infos->size(); ++i)
            raiseValueChanged(infos->at(i), values->at(i));
    }
    return ok;
}

bool IcComCore::writeRegister(IRegisterInfo* info, IRegisterValue* value)
{
    KEL_ASSERT_NOT_NULL(info);
    KEL_ASSERT_NOT_NULL(value);
    bool ok = false;
    {
        KelErrorGuard guard(&itsErrorCache);
        value->errorCache()->clear();
        // The lock is held for the rest of the guarded block, verify included, and released before
        // observers are told of a failure.
        QMutexLocker locker(&itsMutex);
        if (!itsExecutor) {
            guard.setError(KEL_PREDEFINED_ERROR(&itsErrorCache, WriteFailed, QStringLiteral("Executor is not set.")));
        } else if (!itsComObjectProvider) {
            guard.setError(
                KEL_PREDEFINED_ERROR(&itsErrorCache, WriteFailed, QStringLiteral("ComObjectProvider is not set.")));
        } else if (info->isReadOnly()) {
            guard.setError(KEL_PREDEFINED_ERROR(&itsErrorCache, WriteFailed, QStringLiteral("Register is read only")));
        } else {
            QQueue<IComObject*> queue;
            info->processWriteRegisterRequest(&queue, value, itsComObjectProvider);
            if (containsNull(queue)) {
                deleteQueue(&queue);
                guard.setError(KEL_PREDEFINED_ERROR(&itsErrorCache, WriteFailed, QString::fromLatin1(NullObjectText)));
            } else {
                const KelError failure = executeQueue(&queue);
                info->processWriteRegisterResponse(&queue, value);
                KEL_ASSERT(queue.isEmpty(), "Communication queue not empty.");
                if (failure.isError())
                    guard.setError(KEL_PREDEFINED_ERROR(&itsErrorCache, WriteFailed, failure));
            }
        }
        // On success verify reads the register back; its outcome reaches the value's cache and,
        // when it matches, observers hear the value read back.
        if (guard.error().isError())
            value->errorCache()->setError(guard.error());
        else
            verify(info, value, nullptr);
        ok = guard.ok();
    }
    // A verified write was announced with the value read back.
    if (!ok)
        raiseValueChanged(info, value);
    return ok;
}

bool IcComCore::verify(IRegisterInfo* info, IRegisterValue* written, IRegisterValue* mask)
{
    KEL_ASSERT_NOT_NULL(info);
    KEL_ASSERT_NOT_NULL(written);
    // Both caches go to the guard; modifyRegister relies on a verify failure showing up in
    // written's cache.
    KelErrorGuard guard(&itsErrorCache, written->errorCache());
    // A write-only register cannot be read back, so it passes unverified and no observer is told.
    if (info->isWriteOnly())
        return true;
    if (!itsExecutor || !itsComObjectProvider) {
        guard.setError(KEL_PREDEFINED_ERROR(&itsErrorCache, VerifyFailed,
                                            QStringLiteral("Executor or ComObjectProvider is not set.")));
        return false;
    }
    // readBack is owned here and deleted below on every path past this point.
    IRegisterValue* readBack = info->createValue();
    QQueue<IComObject*> queue;
    info->processReadRegisterRequest(&queue, readBack, itsComObjectProvider);
    if (containsNull(queue)) {
        deleteQueue(&queue);
        guard.setError(KEL_PREDEFINED_ERROR(&itsErrorCache, VerifyFailed, QString::fromLatin1(NullObjectText)));
    } else {
        // Adds VerifyTraceBit on top of each object's existing pattern, so traces can tell
        // verification reads from ordinary ones.
        for (IComObject* object : qAsConst(queue))
            object->setTracePattern(object->tracePattern() | VerifyTraceBit);
        const KelError failure = executeQueue(&queue);
        info->processReadRegisterResponse(&queue, readBack);
        KEL_ASSERT(queue.isEmpty(), "Communication queue not empty.");
        if (failure.isError()) {
            guard.setError(KEL_PREDEFINED_ERROR(&itsErrorCache, VerifyFailed, failure));
        } else {
            // With written 0x12, read back 0x13 and mask 0xF0, both sides give 0x10 and the check
            // passes; without a mask 0x13 != 0x12 fails.
            const bool same = mask ? (readBack->value() & mask->value()) == (written->value() & mask->value())
                                   : readBack->value() == written->value();
            if (!same)
                guard.setError(KEL_PREDEFINED_ERROR(&itsErrorCache, VerifyFailed,
                                                    QStringLiteral("Read back value does not match written value.")));
        }
    }
    // Observers hear the value read back, not the one written, and only when verification
    // succeeded.
    if (!guard.error().isError())
        raiseValueChanged(info, readBack);
    delete readBack;
    return guard.ok();
}

bool IcComCore::modifyRegister(IRegisterInfo* info, IRegisterValue* value, IRegisterValue* mask)
{
    KEL_ASSERT_NOT_NULL(info);
    KEL_ASSERT_NOT_NULL(value);
    KEL_ASSERT_NOT_NULL(mask);
    bool ok = false;
    {
        KelErrorGuard guard(&itsErrorCache);
        value->errorCache()->clear();
        // No lock is held for these checks; it is taken only around the device request below.
        if (!itsExecutor) {
            guard.setError(KEL_PREDEFINED_ERROR(&itsErrorCache, WriteFailed, QStringLiteral("Executor is not set.")));
        } else if (!itsComObjectProvider) {
            guard.setError(
                KEL_PREDEFINED_ERROR(&itsErrorCache, WriteFailed, QStringLiteral("ComObjectProvider is not set.")));
        } else if (info->isReadOnly() || info->isWriteOnly()) {
            guard.setError(
                KEL_PREDEFINED_ERROR(&itsErrorCache, WriteFailed, QStringLiteral("Register is write or read only")));
        } else {
            // A scratch value owned here, deleted at the end on both paths.
            IRegisterValue* fresh = info->createValue();
            bool inSoftware = false;
            {
                QMutexLocker locker(&itsMutex);
                QQueue<IComObject*> queue;
                info->processModifyRegisterRequest(&queue, value, mask, itsComObjectProvider);
                // A provider that makes no device read-modify-write leaves the queue empty or with
                // a null head; such a queue is deleted and the software path taken once the lock
                // is released.
                if (!queue.isEmpty() && queue.head() != nullptr) {
                    // The device does the read-modify-write itself.
                    fresh->setValue(value->value());
                    const KelError failure = executeQueue(&queue);
                    info->processModifyRegisterResponse(&queue, fresh, mask);
                    KEL_ASSERT(queue.isEmpty(), "Communication queue not empty.");
                    if (failure.isError()) {
                        guard.setError(KEL_PREDEFINED_ERROR(&itsErrorCache, WriteFailed, failure));
                    } else {
                        // fresh now merges the requested bits under the mask into what the
                        // response left; verify then compares only the mask's bits.
                        fresh->modifyValue(value, mask);
                        verify(info, fresh, mask);
                        // A verify failure shows in fresh's cache; it becomes the guard's error
                        // and the node's cache is cleared of the inner error.
                        if (fresh->errorCache()->hasError()) {
                            guard.setError(fresh->error());
                            itsErrorCache.clear();
                        }
                    }
                } else {
                    deleteQueue(&queue);
                    inSoftware = true;
                }
            }
            // Runs after the lock is released; readRegister and writeRegister take it themselves.
            // The read passes raise = false, so observers hear nothing of the intermediate value.
            if (inSoftware) {
                if (!readRegister(info, fresh, false)) {
                    guard.setError(KEL_PREDEFINED_ERROR(&itsErrorCache, WriteFailed,
                                                        QStringLiteral("Error reading value for modifying"),
                                                        fresh->error()));
                    // The inner failure becomes the inner error of a WriteFailed; the node's cache
                    // is cleared of the inner call's own error.
                    itsErrorCache.clear();
                } else {
                    fresh->modifyValue(value, mask);
                    if (!writeRegister(info, fresh)) {
                        guard.setError(KEL_PREDEFINED_ERROR(
                            &itsErrorCache, WriteFailed, QStringLiteral("Error writing modified value for modifying"),
                            fresh->error()));
                        itsErrorCache.clear();
                    }
                }
            }
            delete fresh;
        }
        if (guard.error().isError())
            value->errorCache()->setError(guard.error());
        ok = guard.ok();
    }
    // On success verify has already announced the value read back; only a failure announces the
    // value as passed.
    if (!ok)
        raiseValueChanged(info, value);
    return ok;
}

void IcComCore::setRegisterSet(KelCore::Register::RegisterSet* registerSet)
{
    // Stored before observers are told, so an observer calling registerSet() sees the new set.
    itsRegisterSet = registerSet;
    // A copy: an observer may register or unregister while it is told.
    const QList<IComObserver*> observers = itsObservers.observers();
    for (IComObserver* observer : observers)
        observer->onRegisterSetChanged(registerSet);
}

KelCore::Register::RegisterSet* IcComCore::registerSet()
{
    return itsRegisterSet;
}

void IcComCore::setStream(IComExecutor* stream)
{
    // Replaces the executor without the lock and leaves itsIsOpen as it was; open() must be called
    // again to check the new one.
    itsExecutor = stream;
}

IComExecutor* IcComCore::stream()
{
    return itsExecutor;
}

void IcComCore::setComObjectProvider(IRegisterComObjectProvider* provider)
{
    itsComObjectProvider = provider;
}

IRegisterComObjectProvider* IcComCore::comObjectProvider()
{
    return itsComObjectProvider;
}

bool IcComCore::registerObserver(IComObserver* observer)
{
    itsObservers.append(observer);
    // Returns true whatever the cache does with the observer.
    return true;
}

bool IcComCore::unregisterObserver(IComObserver* observer)
{
    itsObservers.remove(observer);
    return true;
}

void IcComCore::raiseValueChanged(IRegisterInfo* info, IRegisterValue* value)
{
    KEL_ASSERT_NOT_NULL(info);
    // Only observers the cache finds for this register are told; the list is a local copy, so an
    // observer may register or unregister while it is called.
    const QList<IComObserver*> observers = itsObservers.findObservers(info);
    for (IComObserver* observer : observers)
        observer->onValueChanged(info, value);
}

} // namespace Communication
} // namespace KelCore

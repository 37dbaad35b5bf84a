// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef FAKEREGISTERBUS_H
#define FAKEREGISTERBUS_H

// A command executor double that acts as a device with registers: it carries
// out the register commands it is given (read, write, modify, block read) on
// an in-memory register map, so that register communication and the register
// cache can be tested without a stream. Faults: addresses that answer with a
// device status, bits that never take a written value, and a failing
// executor. It records what it did, one line per command.

#include "Communication/iblockregistercomobject.h"
#include "Communication/icomexecutor.h"
#include "Communication/icomobject.h"
#include "Communication/imodifyregistercomobject.h"
#include "Communication/iregistercomobject.h"
#include "Communication/iserializable.h"
#include "kelerrorsupport.h"

#include <QMap>
#include <QQueue>
#include <QSet>
#include <QStringList>

class FakeRegisterBus : public KelCore::Communication::IComExecutor
{
public:
    using IComObject = KelCore::Communication::IComObject;

    FakeRegisterBus()
        : itsErrorCache(KelErrorCache::PerThreadMode)
    {
        itsErrorCache.defineError(-1, QStringLiteral("Bus failure"));
    }

    KelErrorCache* errorCache() override { return &itsErrorCache; }
    KelError error() override { return itsErrorCache.error(); }
    bool open() override { return isOpenFlag = true; }
    bool close() override
    {
        isOpenFlag = false;
        return true;
    }
    bool isOpen() override { return isOpenFlag; }

    bool execute(IComObject* comObject) override
    {
        QQueue<IComObject*> queue;
        queue.enqueue(comObject);
        return execute(&queue);
    }

    // Like the command stream: a failing executor gives every object its
    // error; a device status stays in the object and the exchange succeeds.
    bool execute(QQueue<IComObject*>* queue) override
    {
        KelErrorGuard guard(&itsErrorCache);
        ++executions;
        queueSizes.append(queue->size());
        if (failExecute) {
            guard.setError(KEL_PREDEFINED_ERROR(&itsErrorCache, -1, QStringLiteral("scripted executor failure")));
            for (IComObject* object : qAsConst(*queue))
                object->errorCache()->setError(guard.error());
            return false;
        }
        for (IComObject* object : qAsConst(*queue))
            carryOut(object);
        return true;
    }

    // The bits of `stuck` at an address never change on a write.
    void setStuckBits(unsigned int address, unsigned int stuck) { stuckBits.insert(address, stuck); }

    QMap<unsigned int, unsigned int> memory;
    QMap<unsigned int, unsigned int> stuckBits;
    // Addresses that answer with this status (e.g. -3, an I2C IO error).
    QMap<unsigned int, int> statusAt;
    bool failExecute = false;
    bool isOpenFlag = true;
    int executions = 0;
    QList<int> queueSizes;
    QStringList log;

private:
    void store(unsigned int address, unsigned int value)
    {
        const unsigned int stuck = stuckBits.value(address, 0);
        memory[address] = (value & ~stuck) | (memory.value(address, 0) & stuck);
    }

    bool failsWithStatus(IComObject* object, unsigned int address)
    {
        if (!statusAt.contains(address))
            return false;
        dynamic_cast<KelCore::Communication::ISerializable*>(object)->setStatus(char(statusAt.value(address)));
        return true;
    }

    void carryOut(IComObject* object)
    {
        using namespace KelCore::Communication;
        if (auto* block = dynamic_cast<IBlockRegisterComObject*>(object)) {
            const unsigned int start = block->startAddress();
            log << QStringLiteral("block 0x%1 x%2").arg(start, 0, 16).arg(block->valueCount());
            QByteArray data;
            for (unsigned int i = 0; i < block->valueCount(); ++i) {
                if (failsWithStatus(object, start + i))
                    return;
                const unsigned int value = memory.value(start + i, 0);
                for (int b = block->valueWidth() - 1; b >= 0; --b)
                    data.append(char(value >> (8 * b)));
            }
            if (!data.isEmpty())
                block->setData(reinterpret_cast<unsigned char*>(data.data()), block->valueCount(), block->valueWidth());
            return;
        }
        if (auto* modify = dynamic_cast<IModifyRegisterComObject*>(object)) {
            const unsigned int address = modify->registerAddress();
            log << QStringLiteral("modify 0x%1 0x%2/0x%3")
                       .arg(address, 0, 16)
                       .arg(modify->registerValue(), 0, 16)
                       .arg(modify->mask(), 0, 16);
            if (!failsWithStatus(object, address))
                store(address,
                      (memory.value(address, 0) & ~modify->mask()) | (modify->registerValue() & modify->mask()));
            return;
        }
        if (auto* reg = dynamic_cast<IRegisterComObject*>(object)) {
            const unsigned int address = reg->registerAddress();
            if (object->callingType() == IComObject::RequestAndResponse) {
                log << QStringLiteral("read 0x%1").arg(address, 0, 16);
                if (!failsWithStatus(object, address))
                    reg->setRegisterValue(memory.value(address, 0));
            } else {
                log << QStringLiteral("write 0x%1 0x%2").arg(address, 0, 16).arg(reg->registerValue(), 0, 16);
                if (!failsWithStatus(object, address))
                    store(address, reg->registerValue());
            }
        }
    }

    KelErrorCache itsErrorCache;
};

#endif // FAKEREGISTERBUS_H

// SPDX-License-Identifier: GPL-3.0-or-later
#include "instanceguard.h"

#include <QCryptographicHash>

#include <unistd.h>

const QString InstanceGuard::ProgramKey = QStringLiteral("NimbusA_Instance_Detection_Key");

namespace {
// Holds the semaphore for one operation on the segment.
class LockHolder
{
public:
    explicit LockHolder(QSystemSemaphore& lock)
        : itsLock(lock)
    {
        itsLock.acquire();
    }
    ~LockHolder() { itsLock.release(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

private:
    QSystemSemaphore& itsLock;
};
} // namespace

QString InstanceGuard::deriveIpcKey(const QString& key, const QString& suffix)
{
    QByteArray data = key.toUtf8();
    data.append(suffix.toUtf8());
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex());
}

QString InstanceGuard::userKey(const QString& key)
{
    return QStringLiteral("%1_%2").arg(key).arg(::getuid());
}

InstanceGuard::InstanceGuard(const QString& key)
    : itsKey(key),
      itsLockKey(deriveIpcKey(key, QStringLiteral("NimbusA_MemLock_Key"))),
      itsMemoryKey(deriveIpcKey(key, QStringLiteral("NimbusA_SharedMem_Key"))),
      itsSharedMemory(itsMemoryKey),
      itsMemoryLock(itsLockKey, 1, QSystemSemaphore::Open)
{
    // A segment that a killed instance left behind has no one attached:
    // attaching and letting go removes it. A living instance stays attached.
    LockHolder lock(itsMemoryLock);
    QSharedMemory leftOver(itsMemoryKey);
    leftOver.attach();
}

InstanceGuard::~InstanceGuard()
{
    releaseInstance();
}

bool InstanceGuard::isOtherInstanceRunning()
{
    if (itsSharedMemory.isAttached())
        return false;
    LockHolder lock(itsMemoryLock);
    const bool attached = itsSharedMemory.attach();
    if (attached)
        itsSharedMemory.detach();
    return attached;
}

bool InstanceGuard::tryClaimInstance()
{
    // Claimed already: creating again would fail and let go of the claim.
    if (itsSharedMemory.isAttached())
        return true;
    if (isOtherInstanceRunning())
        return false;
    bool created = false;
    {
        LockHolder lock(itsMemoryLock);
        created = itsSharedMemory.create(SegmentSize);
    }
    if (!created)
        releaseInstance();
    return created;
}

void InstanceGuard::releaseInstance()
{
    LockHolder lock(itsMemoryLock);
    if (itsSharedMemory.isAttached())
        itsSharedMemory.detach();
}

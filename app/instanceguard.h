// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef INSTANCEGUARD_H
#define INSTANCEGUARD_H

#include <QSharedMemory>
#include <QString>
#include <QSystemSemaphore>

// Keeps a second copy of the program from running beside the first (both
// would open the same evaluation module). A running instance holds a small
// named shared memory segment; a second one finds it by attaching to it.
// Every access to the segment is made while holding a named system
// semaphore, so two programs starting at the same moment cannot both win.
//
//   InstanceGuard guard(InstanceGuard::userKey(InstanceGuard::ProgramKey));
//   const bool anotherInstanceRunning = !guard.tryClaimInstance();
//
// A segment left behind by a killed instance does not block the next start:
// the constructor attaches to it and lets go at once, and letting go of a
// segment nobody else holds removes it.
class InstanceGuard
{
public:
    // "NimbusA_Instance_Detection_Key"
    static const QString ProgramKey;
    static constexpr int SegmentSize = 8;

    explicit InstanceGuard(const QString& key);
    ~InstanceGuard();

    InstanceGuard(const InstanceGuard&) = delete;
    InstanceGuard& operator=(const InstanceGuard&) = delete;

    // Whether another holder of the key runs (never this guard itself).
    bool isOtherInstanceRunning();
    // Takes the key for this process; false when another instance holds it
    // or the segment cannot be made.
    bool tryClaimInstance();
    void releaseInstance();

    // key for the current user: the segment's name is not per user, so
    // without this one user's program would refuse another user's.
    static QString userKey(const QString& key);
    // The SHA-1 of key and suffix (UTF-8), as 40 lower-case hex digits.
    static QString deriveIpcKey(const QString& key, const QString& suffix);

private:
    const QString itsKey;
    const QString itsLockKey;
    const QString itsMemoryKey;
    QSharedMemory itsSharedMemory;
    QSystemSemaphore itsMemoryLock;
};

#endif // INSTANCEGUARD_H

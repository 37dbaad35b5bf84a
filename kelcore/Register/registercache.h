// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef REGISTERCACHE_H
#define REGISTERCACHE_H

#include "Communication/comobservercache.h"
#include "Communication/icommunicationnode.h"
#include "Communication/icomobserver.h"
#include "Communication/iregistercommunication.h"
#include "kelerrorcache.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QStringList>

namespace KelCore {
namespace Register {

class CacheMappingEntry;
class RegisterSet;

// A register communication on top of another one (normally the IcComCore)
// that keeps a copy of every register of a register set:
// - reads, writes and modifications go to the device and update the copy;
//   the copy also follows whatever the communication below reports;
// - virtual registers (made of bit slices of real registers) are read by
//   reading the real registers behind them and written by writing those;
// - observers of the cache hear about changes in batches: while suspended,
//   changes wait for the matching resume(), and several changes of one
//   register give one notification.
// Registers without a cache element are passed straight to the
// communication below (unless bypassing is switched off).
//
// Errors (single mode): -1 "Element not in cache.", -2 "Error in underlying
// communication.", -3 "Can not write to underlying communication.", -4 "Can
// not read from underlying communication.", -5 "Can not modify register via
// underlying communication.", -6 "Can not read register.", -7 "Can not write
// register.", -8 "Can not modify register.", -9 "Error when verifying
// register.", -10 "Error inherited from real value.", -11 "Error inherited
// from virtual value.", -12 "Propagating invalid value.". A cached value
// whose error is set is invalid: reading it from the cache fails with -12.
//
// No lock: use it from one thread (the communication below has its own).
// The register set and the communication are not owned and must outlive
// their installation here; setting a new one rebuilds the cache (all cached
// values start at 0 again).
class RegisterCache : public QObject,
                      public virtual KelCore::Communication::IComObserver,
                      public virtual KelCore::Communication::IRegisterCommunication,
                      public virtual KelCore::Communication::ICommunicationNode
{
    Q_OBJECT

public:
    enum PredefinedError {
        ElementNotInCache = -1,
        UnderlyingCommunicationError = -2,
        CannotWriteToCommunication = -3,
        CannotReadFromCommunication = -4,
        CannotModifyViaCommunication = -5,
        CannotReadRegister = -6,
        CannotWriteRegister = -7,
        CannotModifyRegister = -8,
        VerifyFailed = -9,
        InheritedFromRealValue = -10,
        InheritedFromVirtualValue = -11,
        PropagatingInvalidValue = -12
    };

    // With `useCustomRegisterSet` the set is given by setRegisterSet;
    // otherwise it is the communication's.
    explicit RegisterCache(bool useCustomRegisterSet = false);
    RegisterCache(const RegisterCache&) = delete;
    RegisterCache& operator=(const RegisterCache&) = delete;
    ~RegisterCache() override;

    virtual void setCommunication(KelCore::Communication::IRegisterCommunication* communication);
    virtual KelCore::Communication::IRegisterCommunication* communication();
    // Only with useCustomRegisterSet; fatal otherwise.
    void setRegisterSet(RegisterSet* registerSet) override;
    virtual void setAvoidBlockRead(bool avoid);
    virtual void setBypassUnknownRegisters(bool bypass);
    RegisterSet* registerSet() override;
    virtual void suspend();
    // Resuming more often than suspending is fatal.
    virtual void resume();
    // Drops the waiting notifications and ends every suspension.
    virtual void resetSuspend();
    virtual bool isSuspended();

    // Always true: the cache has nothing to open.
    bool open() override;
    bool isOpen() override;
    bool close() override;
    bool readRegister(KelCore::Communication::IRegisterInfo* info, KelCore::Communication::IRegisterValue* value,
                      bool raise) override;
    bool readRegisterList(QList<KelCore::Communication::IRegisterInfo*>* infos,
                          QList<KelCore::Communication::IRegisterValue*>* values, bool blockRead, bool raise) override;
    bool writeRegister(KelCore::Communication::IRegisterInfo* info,
                       KelCore::Communication::IRegisterValue* value) override;
    bool modifyRegister(KelCore::Communication::IRegisterInfo* info, KelCore::Communication::IRegisterValue* value,
                        KelCore::Communication::IRegisterValue* mask) override;
    // Not supported: fatal.
    void setStream(KelCore::Communication::IComExecutor* stream) override;
    KelCore::Communication::IComExecutor* stream() override;
    bool registerObserver(KelCore::Communication::IComObserver* observer) override;
    bool unregisterObserver(KelCore::Communication::IComObserver* observer) override;

    // As an observer of the communication below: it watches every register
    // of that communication's set.
    bool useFilter() override;
    QList<KelCore::Communication::IRegisterInfo*> getFilter() override;
    void onValueChanged(KelCore::Communication::IRegisterInfo* info,
                        KelCore::Communication::IRegisterValue* value) override;
    void onRegisterSetChanged(RegisterSet* registerSet) override;
    QString toString() override;
    // Accepts a register communication as the communication below.
    bool setNextNode(KelCore::Communication::ICommunicationNode* node) override;
    KelErrorCache* errorCache() override;
    KelError error() override;

    // The cached value of a register, without any device access. Fails with
    // -1 when the register has no element and -12 when the cached value is
    // invalid (its last read failed).
    bool readFromCache(KelCore::Communication::IRegisterInfo* info, KelCore::Communication::IRegisterValue* value);
    // Whether the register has a cache element.
    bool contains(KelCore::Communication::IRegisterInfo* info) const;

signals:
    void registerSetChanged();

protected:
    bool writeToCache(KelCore::Communication::IRegisterInfo* info, KelCore::Communication::IRegisterValue* value);
    bool readFromCom(QStringList names, bool blockRead);
    bool writeToCom(QStringList names);
    bool modifyViaCom(const QMap<QString, unsigned int>& masks);
    bool distributeBitsToVirtualValues(QString realName, bool notify);
    bool distributeBitsToRealValues(QString name, QMap<QString, unsigned int>* masks, uint32_t virtualMask);
    bool verify(KelCore::Communication::IRegisterInfo* info, KelCore::Communication::IRegisterValue* expectedValue,
                KelCore::Communication::IRegisterValue* mask);
    void notifyChanges(KelCore::Communication::IRegisterInfo* info);
    void updateMapping();

private:
    struct CacheElement
    {
        KelCore::Communication::IRegisterInfo* info;
        KelCore::Communication::IRegisterValue* value;
    };

    void setRegisterSetInternal(RegisterSet* registerSet);
    void clearMapping();
    const CacheElement* element(const QString& id) const;
    static unsigned int writableBits(KelCore::Communication::IRegisterInfo* info);

    KelCore::Communication::IRegisterCommunication* itsCommunication;
    RegisterSet* itsRegisterSet;
    QList<CacheMappingEntry*> itsEntries;
    QMap<QString, CacheElement> itsElements;
    // Entries in creation order under each key.
    QMap<QString, QList<CacheMappingEntry*>> itsEntriesByRegister;
    QMap<QString, QList<CacheMappingEntry*>> itsEntriesByRealRegister;
    KelCore::Communication::ComObserverCache itsObservers;
    QMap<KelCore::Communication::IRegisterInfo*, KelCore::Communication::IRegisterValue*> itsPendingChanges;
    int itsSuspendCount;
    KelErrorCache itsErrorCache;
    bool itsUseCustomRegisterSet;
    bool itsAvoidBlockRead;
    bool itsBypassUnknownRegisters;
};

} // namespace Register
} // namespace KelCore

#endif // REGISTERCACHE_H

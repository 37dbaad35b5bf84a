// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef COMOBSERVERCACHE_H
#define COMOBSERVERCACHE_H

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

namespace KelCore {
namespace Communication {

class IComObserver;
class IRegisterInfo;

// Which observer hears about which register, by register key. An observer
// with a filter is listed under each register of its filter; one without is
// listed under every register known when it registers and, as an unfiltered
// observer, hears about any register (also those registered later by a
// filtered observer). Observers and registers are not owned.
class ComObserverCache
{
public:
    ComObserverCache();
    ComObserverCache(const ComObserverCache&) = delete;
    ComObserverCache& operator=(const ComObserverCache&) = delete;
    virtual ~ComObserverCache();

    // Adding an observer twice changes nothing.
    void append(IComObserver* observer);
    void remove(IComObserver* observer);
    // The observers of the register's key; when the key is unknown, the
    // unfiltered observers.
    QList<IComObserver*> findObservers(IRegisterInfo* regInfo) const;
    // All observers, in registration order.
    QList<IComObserver*> observers() const;
    QString toString() const;

private:
    QMap<QByteArray, QList<IComObserver*>*> itsObserversByKey;
    QMap<QByteArray, IRegisterInfo*> itsRegistersByKey;
    QList<IComObserver*> itsUnfilteredObservers;
    QList<IComObserver*> itsObservers;
};

} // namespace Communication
} // namespace KelCore

#endif // COMOBSERVERCACHE_H

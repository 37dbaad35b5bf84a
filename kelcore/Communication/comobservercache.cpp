// SPDX-License-Identifier: GPL-3.0-or-later
#include "comobservercache.h"

#include "icomobserver.h"
#include "iregisterinfo.h"

#include "kelassert.h"

namespace KelCore {
namespace Communication {

ComObserverCache::ComObserverCache() = default;

ComObserverCache::~ComObserverCache()
{
    // Only the per-key lists are owned. The observers and register infos they refer to are left
    // alone.
    qDeleteAll(itsObserversByKey);
}

void ComObserverCache::append(IComObserver* observer)
{
    KEL_ASSERT_NOT_NULL(observer);
    if (!itsObservers.contains(observer))
        itsObservers.append(observer);
    // A filtered observer is listed only under the registers of its filter. An unfiltered one is
    // listed under every register known so far, and it is added to the unfiltered list before the
    // loop, so lists created for new keys already contain it.
    const bool filtered = observer->useFilter();
    const QList<IRegisterInfo*> watched = filtered ? observer->getFilter() : itsRegistersByKey.values();
    if (!filtered && !itsUnfilteredObservers.contains(observer))
        itsUnfilteredObservers.append(observer);
    for (IRegisterInfo* info : watched) {
        // Null entries in a filter are skipped.
        if (!info)
            continue;
        const QByteArray key = info->key();
        QList<IComObserver*>* list = itsObserversByKey.value(key, nullptr);
        if (!list) {
            // An observer without filter wants every register, including
            // the ones that become known only now.
            list = new QList<IComObserver*>(itsUnfilteredObservers);
            itsObserversByKey.insert(key, list);
        }
        if (!list->contains(observer))
            list->append(observer);
        // Registering the same key again replaces the stored info with the latest one.
        itsRegistersByKey.insert(key, info);
    }
}

void ComObserverCache::remove(IComObserver* observer)
{
    KEL_ASSERT_NOT_NULL(observer);
    itsObservers.removeAll(observer);
    itsUnfilteredObservers.removeAll(observer);
    // A list left empty is deleted together with its register entry. The key then becomes unknown,
    // so findObservers falls back to the unfiltered observers for it.
    for (auto it = itsObserversByKey.begin(); it != itsObserversByKey.end();) {
        QList<IComObserver*>* list = it.value();
        list->removeAll(observer);
        if (list->isEmpty()) {
            itsRegistersByKey.remove(it.key());
            delete list;
            it = itsObserversByKey.erase(it);
        } else {
            ++it;
        }
    }
}

QList<IComObserver*> ComObserverCache::findObservers(IRegisterInfo* regInfo) const
{
    KEL_ASSERT_NOT_NULL(regInfo);
    // The lookup is by key, so register infos with equal keys share their observers. A copy of the
    // list is returned.
    const QList<IComObserver*>* list = itsObserversByKey.value(regInfo->key(), nullptr);
    if (list)
        return *list;
    return itsUnfilteredObservers;
}

QList<IComObserver*> ComObserverCache::observers() const
{
    return itsObservers;
}

QString ComObserverCache::toString() const
{
    QString text = QStringLiteral("ComObserverCache entries:\n");
    for (auto it = itsObserversByKey.constBegin(); it != itsObserversByKey.constEnd(); ++it) {
        // Each key is printed with its register's text, or as raw Latin-1 key bytes when no info
        // is stored.
        IRegisterInfo* info = itsRegistersByKey.value(it.key(), nullptr);
        text +=
            QStringLiteral("    ") + (info ? info->toString() : QString::fromLatin1(it.key())) + QStringLiteral("\n");
        for (IComObserver* observer : *it.value())
            text += QStringLiteral("        Observer: %1\n").arg(observer->toString());
    }
    return text;
}

} // namespace Communication
} // namespace KelCore

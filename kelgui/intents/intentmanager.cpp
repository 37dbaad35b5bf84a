// SPDX-License-Identifier: GPL-3.0-or-later
#include "intents/intentmanager.h"

#include "intents/iintent.h"
#include "intents/iintentexecuteparameter.h"
#include "intents/iintentexecutor.h"
#include "intents/intentupdateparameter.h"
#include "kelassert.h"

#include <QMetaMethod>
#include <QThread>

namespace KelGui {
namespace Intents {

namespace {

// The type names a slot may spell its parameter with, depending on the
// namespaces in scope where it is declared.
bool parameterTypeIs(const QMetaMethod& method, const char* className)
{
    // Only a slot with exactly one parameter can match.
    if (method.parameterCount() != 1)
        return false;
    const QByteArray type = method.parameterTypes().at(0);
    const QByteArray pointer = QByteArray(className) + '*';
    // For "IntentUpdateParameter" this accepts "IntentUpdateParameter*",
    // "Intents::IntentUpdateParameter*" and "KelGui::Intents::IntentUpdateParameter*"; a const
    // pointer or a reference matches none of them.
    return type == pointer || type == "Intents::" + pointer || type == "KelGui::Intents::" + pointer;
}

// The one slot of an executor for an intent. A slot redeclared in a derived
// class appears once per class in the meta-object but must run once, so the
// search starts at the most derived class; a slot taking the parameter wins
// over one without arguments.
QMetaMethod findSlot(const QMetaObject* metaObject, const QByteArray& slotName, const char* parameterClass,
                     bool allowNoArgument)
{
    QMetaMethod withoutArgument;
    // A derived class's methods have higher indices than its bases', so counting down meets the
    // most derived declaration first.
    for (int i = metaObject->methodCount() - 1; i >= 0; --i) {
        const QMetaMethod method = metaObject->method(i);
        // Invokable methods count as well as slots; signals and constructors do not.
        if (method.methodType() != QMetaMethod::Slot && method.methodType() != QMetaMethod::Method)
            continue;
        if (method.name() != slotName)
            continue;
        if (parameterTypeIs(method, parameterClass))
            return method;
        // Keeps only the first, most derived, argument-free match but goes on searching, so a
        // parameter slot found later in a base class still wins over it.
        if (allowNoArgument && method.parameterCount() == 0 && !withoutArgument.isValid())
            withoutArgument = method;
    }
    // Invalid when nothing matched; callers test isValid.
    return withoutArgument;
}

} // namespace

IntentManager::IntentManager()
    : QObject(nullptr)
{
}

IntentManager* IntentManager::instance()
{
    static IntentManager manager;
    return &manager;
}

void IntentManager::registerIntent(IIntent* intent)
{
    KEL_ASSERT_NOT_NULL(intent);
    itsIntents.append(intent);
}

void IntentManager::unregisterIntent(IIntent* intent)
{
    KEL_ASSERT_NOT_NULL(intent);
    itsIntents.removeAll(intent);
}

void IntentManager::registerExecutor(IIntentExecutor* executor)
{
    KEL_ASSERT_NOT_NULL(executor);
    // An executor that is no QObject gets a null pointer here and is filtered out by
    // liveExecutors, so it is never called.
    itsExecutors.append({executor, dynamic_cast<QObject*>(executor)});
}

void IntentManager::unregisterExecutor(IIntentExecutor* executor)
{
    KEL_ASSERT_NOT_NULL(executor);
    // Counting down keeps removeAt from skipping the entry that moves into the freed index.
    for (int i = itsExecutors.size() - 1; i >= 0; --i) {
        if (itsExecutors.at(i).executor == executor)
            itsExecutors.removeAt(i);
    }
}

IIntent* IntentManager::findIntent(const QString& name) const
{
    for (IIntent* intent : itsIntents) {
        if (QString::fromUtf8(intent->name()) == name)
            return intent;
    }
    return nullptr;
}

bool IntentManager::executeIntent(const QString& name)
{
    IIntent* intent = findIntent(name);
    if (!intent)
        return false;
    // A direct call, not one from an action's triggered signal.
    intent->execute();
    return true;
}

bool IntentManager::isRegistered(const IIntentExecutor* executor) const
{
    for (const Executor& entry : itsExecutors) {
        if (entry.executor == executor)
            return true;
    }
    return false;
}

QList<IntentManager::Executor> IntentManager::liveExecutors() const
{
    // Entries whose QObject is already gone are dropped from the copy.
    QList<Executor> live;
    for (const Executor& entry : itsExecutors) {
        if (entry.object)
            live.append(entry);
    }
    return live;
}

void IntentManager::execute(IIntent* intent, IIntentExecuteParameter* parameter)
{
    KEL_ASSERT_NOT_NULL(intent);
    // For the intent "intExit" the slot looked for is "intExit_execute".
    const QByteArray slotName = QByteArray(intent->name()) + "_execute";
    // A slot may register or unregister executors (or delete one); walk a copy
    // and call only those still registered and alive.
    for (const Executor& entry : liveExecutors()) {
        QObject* object = entry.object.data();
        // An earlier slot in this loop may have deleted this executor or unregistered it.
        if (!object || !isRegistered(entry.executor))
            continue;
        // true: an argument-free slot is accepted when no slot takes the parameter.
        const QMetaMethod slot = findSlot(object->metaObject(), slotName, "IIntentExecuteParameter", true);
        if (!slot.isValid())
            continue;
        if (object->thread() != QThread::currentThread()) {
            qWarning("Intent %s not executed by %s: it lives in another thread", intent->name(),
                     object->metaObject()->className());
            continue;
        }
        // A one-parameter slot gets the parameter, which may be null.
        if (slot.parameterCount() == 1)
            slot.invoke(object, Qt::DirectConnection, Q_ARG(KelGui::Intents::IIntentExecuteParameter*, parameter));
        else
            slot.invoke(object, Qt::DirectConnection);
    }
}

void IntentManager::update(IIntent* intent, IntentUpdateParameter* parameter)
{
    KEL_ASSERT_NOT_NULL(intent);
    KEL_ASSERT_NOT_NULL(parameter);
    const QByteArray slotName = QByteArray(intent->name()) + "_update";
    for (const Executor& entry : liveExecutors()) {
        QObject* object = entry.object.data();
        if (!object || !isRegistered(entry.executor))
            continue;
        // false: only slots taking the parameter can change it, so argument-free ones are not
        // looked for.
        const QMetaMethod slot = findSlot(object->metaObject(), slotName, "IntentUpdateParameter", false);
        // Executors of another thread are skipped without the warning execute gives.
        if (!slot.isValid() || object->thread() != QThread::currentThread())
            continue;
        slot.invoke(object, Qt::DirectConnection, Q_ARG(KelGui::Intents::IntentUpdateParameter*, parameter));
    }
}

void IntentManager::updateIntent(IIntent* intent)
{
    KEL_ASSERT_NOT_NULL(intent);
    IntentUpdateParameter parameter(true, intent->isChecked());
    update(intent, &parameter);
    // The intent may be gone if an update slot deleted it.
    if (!itsIntents.contains(intent))
        return;
    // An Intent emits stateChanged from these only when a value changes.
    intent->setEnabled(parameter.isEnabled());
    // A non-checkable intent keeps its checked flag whatever the executors set.
    if (intent->isCheckable())
        intent->setChecked(parameter.isChecked());
}

void IntentManager::updateIntents()
{
    // A copy, since an update slot may register or unregister intents; those removed meanwhile are
    // skipped, those added are not updated in this pass.
    const QList<IIntent*> intents = itsIntents;
    for (IIntent* intent : intents) {
        if (itsIntents.contains(intent))
            updateIntent(intent);
    }
}

} // namespace Intents
} // namespace KelGui

// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef DELEGATE_H
#define DELEGATE_H

#include <QByteArray>
#include <QGenericArgument>
#include <QGenericReturnArgument>
#include <QObject>

namespace KelCore {
namespace Tools {

// A slot of an object named at run time, called directly.
class Delegate
{
public:
    Delegate();
    virtual ~Delegate();

    // `slotSignature` as SLOT() makes it: "1", name, parameter list.
    bool set(QObject* receiver, const char* slotSignature);
    // Takes over another delegate's receiver and method name; false, changing nothing, for null.
    bool set(Delegate* other);
    // Afterwards isSet() is false and invoke() returns false without calling anything.
    void reset();
    // True only with a non-null receiver and a non-empty method name.
    bool isSet() const;

    // Held as a plain pointer: the delegate never deletes the receiver and does not notice when it
    // is destroyed.
    QObject* receiver() const { return itsReceiver; }
    QByteArray methodName() const { return itsMethodName; }

    // `ret` receives the slot's return value; the slot runs directly, not queued.
    bool invoke(QGenericReturnArgument ret, QGenericArgument val0 = QGenericArgument(nullptr),
                QGenericArgument val1 = QGenericArgument(), QGenericArgument val2 = QGenericArgument(),
                QGenericArgument val3 = QGenericArgument(), QGenericArgument val4 = QGenericArgument(),
                QGenericArgument val5 = QGenericArgument(), QGenericArgument val6 = QGenericArgument(),
                QGenericArgument val7 = QGenericArgument(), QGenericArgument val8 = QGenericArgument(),
                QGenericArgument val9 = QGenericArgument());
    // For slots whose return value is not needed.
    bool invoke(QGenericArgument val0 = QGenericArgument(nullptr), QGenericArgument val1 = QGenericArgument(),
                QGenericArgument val2 = QGenericArgument(), QGenericArgument val3 = QGenericArgument(),
                QGenericArgument val4 = QGenericArgument(), QGenericArgument val5 = QGenericArgument(),
                QGenericArgument val6 = QGenericArgument(), QGenericArgument val7 = QGenericArgument(),
                QGenericArgument val8 = QGenericArgument(), QGenericArgument val9 = QGenericArgument());

private:
    // Not owned; null while unset.
    QObject* itsReceiver;
    // The bare slot name without the leading '1' or the parameter list, as invokeMethod expects
    // it.
    QByteArray itsMethodName;
};

} // namespace Tools
} // namespace KelCore

#endif // DELEGATE_H

// SPDX-License-Identifier: GPL-3.0-or-later
#include "delegate.h"

#include <QMetaObject>

namespace KelCore {
namespace Tools {

// Starts unset: isSet() stays false until set() supplies both a receiver and a method name.
Delegate::Delegate()
    : itsReceiver(nullptr)
{
}

Delegate::~Delegate() = default;

// Accepts only text whose first character is '1', the code SLOT() puts in front; a rejected or
// null signature returns false and keeps the previous target. The name is cut at the first '(', so
// "1onDone(int)" is stored as "onDone".
bool Delegate::set(QObject* receiver, const char* slotSignature)
{
    if (!slotSignature || slotSignature[0] != '1')
        return false;
    const QByteArray text = QByteArray(slotSignature).mid(1);
    const int paren = text.indexOf('(');
    itsReceiver = receiver;
    // A null receiver also clears the name, so the delegate ends unset even though set() returns
    // true.
    itsMethodName = receiver ? (paren >= 0 ? text.left(paren) : text) : QByteArray();
    return true;
}

// Copies the other delegate's receiver and name; a null other returns false and changes nothing.
bool Delegate::set(Delegate* other)
{
    if (!other)
        return false;
    itsReceiver = other->itsReceiver;
    itsMethodName = other->itsMethodName;
    return true;
}

void Delegate::reset()
{
    itsReceiver = nullptr;
    itsMethodName.clear();
}

bool Delegate::isSet() const
{
    return itsReceiver != nullptr && !itsMethodName.isEmpty();
}

// Calls the slot synchronously in the calling thread. QMetaObject::invokeMethod looks the method
// up by the stored name and the argument types, so a name that matches no method with these
// arguments returns false, as does an unset delegate.
bool Delegate::invoke(QGenericReturnArgument ret, QGenericArgument val0, QGenericArgument val1, QGenericArgument val2,
                      QGenericArgument val3, QGenericArgument val4, QGenericArgument val5, QGenericArgument val6,
                      QGenericArgument val7, QGenericArgument val8, QGenericArgument val9)
{
    if (!isSet())
        return false;
    return QMetaObject::invokeMethod(itsReceiver, itsMethodName.constData(), Qt::DirectConnection, ret, val0, val1,
                                     val2, val3, val4, val5, val6, val7, val8, val9);
}

bool Delegate::invoke(QGenericArgument val0, QGenericArgument val1, QGenericArgument val2, QGenericArgument val3,
                      QGenericArgument val4, QGenericArgument val5, QGenericArgument val6, QGenericArgument val7,
                      QGenericArgument val8, QGenericArgument val9)
{
    if (!isSet())
        return false;
    return QMetaObject::invokeMethod(itsReceiver, itsMethodName.constData(), Qt::DirectConnection, val0, val1, val2,
                                     val3, val4, val5, val6, val7, val8, val9);
}

} // namespace Tools
} // namespace KelCore

// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef MULTIDELEGATE_H
#define MULTIDELEGATE_H

#include "delegate.h"

#include <QList>

namespace KelCore {
namespace Tools {

// Several delegates called in order with the same arguments.
class MultiDelegate
{
public:
    MultiDelegate() = default;
    MultiDelegate(const MultiDelegate&) = delete;
    MultiDelegate& operator=(const MultiDelegate&) = delete;
    virtual ~MultiDelegate();

    bool add(QObject* receiver, const char* slotSignature);
    int count() const { return itsDelegates.size(); }

    // Calls every delegate, even after one failed; true when all succeeded.
    bool invoke(QGenericArgument val0 = QGenericArgument(nullptr), QGenericArgument val1 = QGenericArgument(),
                QGenericArgument val2 = QGenericArgument(), QGenericArgument val3 = QGenericArgument(),
                QGenericArgument val4 = QGenericArgument(), QGenericArgument val5 = QGenericArgument(),
                QGenericArgument val6 = QGenericArgument(), QGenericArgument val7 = QGenericArgument(),
                QGenericArgument val8 = QGenericArgument(), QGenericArgument val9 = QGenericArgument());

private:
    QList<Delegate*> itsDelegates;
};

} // namespace Tools
} // namespace KelCore

#endif // MULTIDELEGATE_H

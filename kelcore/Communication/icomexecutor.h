// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef ICOMEXECUTOR_H
#define ICOMEXECUTOR_H

#include "ierrorsource.h"

#include <QQueue>

namespace KelCore {
namespace Communication {

class IComObject;

// Runs commands: sends each one and, where an answer is expected, reads it.
class IComExecutor : public virtual IErrorSource
{
public:
    ~IComExecutor() override = default;

    virtual bool open() = 0;
    virtual bool close() = 0;
    virtual bool isOpen() = 0;
    virtual bool execute(IComObject* comObject) = 0;
    // Stops at the first command that fails; the later ones are not sent.
    virtual bool execute(QQueue<IComObject*>* cmdQueue) = 0;
};

} // namespace Communication
} // namespace KelCore

#endif // ICOMEXECUTOR_H

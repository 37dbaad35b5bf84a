// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef IEXECUTABLE_H
#define IEXECUTABLE_H

namespace KelCore {
namespace Communication {

// Marks a command that an executor runs as a whole rather than a stream
// frames it; a trace player hands such commands to IComExecutor::execute
// even when the executor is a stream.
class IExecutable
{
public:
    virtual ~IExecutable() = default;
};

} // namespace Communication
} // namespace KelCore

#endif // IEXECUTABLE_H

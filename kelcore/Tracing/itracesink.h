#ifndef ITRACESINK_H
#define ITRACESINK_H

#include <QString>

namespace KelCore {
namespace Tracing {

// Receives the XML telegram of every exchange of a command stream.
class ITraceSink
{
public:
    virtual ~ITraceSink() = default;
    virtual bool trace(QString telegram) = 0;
};

} // namespace Tracing
} // namespace KelCore

#endif // ITRACESINK_H

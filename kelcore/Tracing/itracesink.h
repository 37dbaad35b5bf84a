// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef ITRACESINK_H
#define ITRACESINK_H

#include "kelerror.h"

#include <QString>

namespace KelCore {
namespace Tracing {

// Receives the XML telegram of every exchange of a command stream.
//
// A stream asks isTracing() before it builds a telegram, so that a sink
// that would drop it anyway costs the exchange nothing but that call. It
// hands each telegram to traceExchange() with what became of the exchange;
// sinks that only want the telegrams implement trace() alone.
class ITraceSink
{
public:
    // What became of the exchange a telegram belongs to.
    enum class Exchange {
        Sent,      // a request telegram (also a flush), after sending it
        Answered,  // a response telegram, after reading the answer
        Unanswered // the request telegram of a command whose answer could not be read
    };

    virtual ~ITraceSink() = default;

    virtual bool trace(QString telegram) = 0;

    // Whether a telegram handed over now would be used at all.
    virtual bool isTracing() const { return true; }

    // `outcome` is the error the exchange left (an empty record for none).
    // Unanswered is no telegram of its own: plain sinks never see it.
    virtual bool traceExchange(QString telegram, Exchange exchange, const KelError& outcome)
    {
        Q_UNUSED(outcome)
        return exchange == Exchange::Unanswered || trace(std::move(telegram));
    }
};

} // namespace Tracing
} // namespace KelCore

#endif // ITRACESINK_H

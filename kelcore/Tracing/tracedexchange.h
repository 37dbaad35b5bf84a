// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef TRACEDEXCHANGE_H
#define TRACEDEXCHANGE_H

#include "kelerror.h"

#include <QtGlobal>

namespace KelCore {
namespace Tracing {

// When a telegram the viewer keeps was traced and what became of its
// exchange; the telegram itself is the viewer's CommandInfo beside it.
struct TracedExchange
{
    // Milliseconds since the epoch.
    qint64 time = 0;
    // A response telegram, or a request whose response did not come.
    bool response = false;
    // The answer could not be read: the info is that of the request.
    bool unanswered = false;
    // The error the exchange left (an empty record for none).
    KelError outcome;
};

} // namespace Tracing
} // namespace KelCore

#endif // TRACEDEXCHANGE_H

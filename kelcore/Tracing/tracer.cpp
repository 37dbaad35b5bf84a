// SPDX-License-Identifier: GPL-3.0-or-later
#include "tracer.h"

#include "traceplayer.h"
#include "traceprogrammer.h"
#include "tracerecorder.h"
#include "traceviewer.h"

namespace KelCore {
namespace Tracing {

// All four parts are children of the tracer and are deleted with it. The player starts without an
// executor until setComExecutor binds it.
Tracer::Tracer(QObject* parent)
    : QObject(parent),
      itsRecorder(new TraceRecorder(this)),
      itsViewer(new TraceViewer(this)),
      itsPlayer(new TracePlayer(this, nullptr)),
      itsProgrammer(new TraceProgrammer(this)),
      itsIsTracing(false)
{
    itsProgrammer->setRecorder(itsRecorder);
    itsProgrammer->setPlayer(itsPlayer);
    // Each enable change of the recorder or the viewer recomputes the flag; the call below sets it
    // from their starting states.
    connect(itsRecorder, &TraceRecorder::enabledChanged, this, &Tracer::updateTracing);
    connect(itsViewer, &TraceViewer::enabledChanged, this, &Tracer::updateTracing);
    updateTracing();
}

Tracer::~Tracer() = default;

TraceRecorder* Tracer::recorder() const
{
    return itsRecorder;
}

TraceViewer* Tracer::viewer() const
{
    return itsViewer;
}

TracePlayer* Tracer::player() const
{
    return itsPlayer;
}

TraceProgrammer* Tracer::programmer() const
{
    return itsProgrammer;
}

void Tracer::setComExecutor(Communication::IComExecutor* executor)
{
    itsPlayer->setComExecutor(executor);
}

bool Tracer::trace(QString telegram)
{
    // Both are called before the results are combined, so the viewer still gets the telegram when
    // the recorder refuses it.
    const bool recorded = itsRecorder->trace(telegram);
    const bool viewed = itsViewer->trace(telegram);
    return recorded && viewed;
}

bool Tracer::isTracing() const
{
    return itsIsTracing;
}

void Tracer::updateTracing()
{
    // The flag is cached here, because streams read it on every exchange.
    itsIsTracing = itsRecorder->isTracing() || itsViewer->isTracing();
}

bool Tracer::traceExchange(QString telegram, Exchange exchange, const KelError& outcome)
{
    // An unanswered exchange counts as recorded without reaching the recorder. For example,
    // unanswered with a viewer that takes it gives true.
    const bool recorded = exchange == Exchange::Unanswered || itsRecorder->trace(telegram);
    const bool viewed = itsViewer->traceExchange(telegram, exchange, outcome);
    return recorded && viewed;
}

} // namespace Tracing
} // namespace KelCore

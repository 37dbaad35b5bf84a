// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef TRACER_H
#define TRACER_H

#include "Tracing/itracesink.h"

#include <QObject>

namespace KelCore {
namespace Communication {
class IComExecutor;
}

namespace Tracing {

class TracePlayer;
class TraceProgrammer;
class TraceRecorder;
class TraceViewer;

// The trace sink of one command stream: hands every telegram to its
// recorder (a trace file) and its viewer (recent telegrams), and replays
// files and programs through its player on the stream it is bound to
// (setComExecutor; the EVM stack binds it to its stream).
//
// A stream builds telegrams only while the recorder records or the viewer
// is enabled (isTracing); with both off, an installed tracer costs the
// stream's exchanges nothing measurable (bench/tracing). The viewer starts
// enabled: disable it while nobody looks at it.
class Tracer : public QObject, public ITraceSink
{
    Q_OBJECT

public:
    explicit Tracer(QObject* parent = nullptr);
    ~Tracer() override;

    TraceRecorder* recorder() const;
    TraceViewer* viewer() const;
    TracePlayer* player() const;
    TraceProgrammer* programmer() const;

    // The player's executor; not owned, null detaches it.
    void setComExecutor(Communication::IComExecutor* executor);

    // Recorder, then viewer (both always); true when both took it.
    bool trace(QString telegram) override;
    bool isTracing() const override;
    // The viewer also learns how the exchange went; an unanswered request
    // goes to the viewer only (the file holds telegrams, and none came).
    bool traceExchange(QString telegram, Exchange exchange, const KelError& outcome) override;

private:
    void updateTracing();

    TraceRecorder* itsRecorder;
    TraceViewer* itsViewer;
    TracePlayer* itsPlayer;
    TraceProgrammer* itsProgrammer;
    // Whether the recorder records or the viewer is enabled, kept up to date
    // from their signals: a stream asks on every exchange.
    bool itsIsTracing;
};

} // namespace Tracing
} // namespace KelCore

#endif // TRACER_H

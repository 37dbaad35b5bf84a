// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef TRACEVIEWER_H
#define TRACEVIEWER_H

#include "Tracing/itracesink.h"
#include "Tracing/tracedexchange.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVector>

namespace KelCore {
namespace Communication {
class CommandInfo;
}

namespace Tracing {

// Keeps the most recent telegrams as CommandInfos (at most
// maxCommandCount(); the clearAmount() oldest go when it is reached), for a
// window that shows them (TraceViewerModel).
//
// A telegram is kept when its trace pattern matches the filter and not the
// negative filter. A request-and-response command is shown by its response,
// which carries its input and output properties: its request is dropped,
// unless the exchange failed (no response follows it then).
//
// Enabled from the start; a disabled viewer costs a stream nothing, so a
// window that is not shown should disable it. Signals are emitted in the
// thread that traces (the stream's).
class TraceViewer : public QObject, public ITraceSink
{
    Q_OBJECT

public:
    explicit TraceViewer(QObject* parent = nullptr);
    ~TraceViewer() override;

    // Initially 0xFFFFFFFF; emits filterChanged on a change.
    void setFilter(unsigned int pattern);
    unsigned int filter() const;
    // Telegrams with any of these bits are ignored; initially 0.
    void setNegativeFilter(unsigned int pattern);
    unsigned int negativeFilter() const;
    // Always true; emits enabledChanged on a change.
    bool setEnabled(bool enabled);
    bool isEnabled() const;

    // The kept telegrams, oldest first (owned by the viewer).
    const QList<Communication::CommandInfo*>& getTracedProperties() const;
    // When and how the exchange of the telegram at that index went.
    TracedExchange exchangeAt(int index) const;

    // clearAmount must lie in 1..maxCommandCount (fatal otherwise). Clears
    // the list.
    void setMaxCommandCount(int maxCommandCount, int clearAmount);
    int maxCommandCount() const;
    int clearAmount() const;
    void clear();
    // Copies (owned by the caller) of count entries from position on; a
    // negative count: all to the end. A negative position is fatal.
    QList<Communication::CommandInfo*> exportCommands(int position, int count) const;

    // False while disabled, and for a matching text that is no telegram.
    bool trace(QString telegram) override;
    bool isTracing() const override;
    bool traceExchange(QString telegram, Exchange exchange, const KelError& outcome) override;
    bool matchFilter(QString telegram) const;

    // False for a request of a request-and-response command, which is shown
    // by its response. A null info is fatal.
    static bool filterAndTransform(Communication::CommandInfo* commandInfo);

signals:
    void telegramTraced(KelCore::Communication::CommandInfo* commandInfo);
    void commandsDeleted(int position, int count);
    void enabledChanged(bool enabled);
    void filterChanged(unsigned int pattern);

private:
    void deleteOldest(int count);

    unsigned int itsFilter;
    unsigned int itsNegativeFilter;
    bool itsEnabled;
    QList<Communication::CommandInfo*> itsCommands;
    QVector<TracedExchange> itsExchanges; // parallel to itsCommands
    int itsMaxCommandCount;
    int itsClearAmount;
};

} // namespace Tracing
} // namespace KelCore

#endif // TRACEVIEWER_H

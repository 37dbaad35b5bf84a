// SPDX-License-Identifier: GPL-3.0-or-later
#include "traceviewer.h"

#include "Communication/commandinfo.h"
#include "Communication/commandmanager.h"
#include "kelassert.h"
#include "tracepattern.h"

#include <QDateTime>

using KelCore::Communication::CommandInfo;
using KelCore::Communication::CommandManager;

namespace KelCore {
namespace Tracing {

// Starts enabled, with every filter bit set and no negative bits, so every telegram is kept; at
// most 10000 are held, and one oldest entry goes each time that is reached.
TraceViewer::TraceViewer(QObject* parent)
    : QObject(parent),
      itsFilter(0xFFFFFFFFu),
      itsNegativeFilter(0),
      itsEnabled(true),
      itsMaxCommandCount(10000),
      itsClearAmount(1)
{
}

TraceViewer::~TraceViewer()
{
    // The viewer owns every kept CommandInfo, so they are deleted with it.
    qDeleteAll(itsCommands);
}

void TraceViewer::setFilter(unsigned int pattern)
{
    if (pattern == itsFilter)
        return;
    itsFilter = pattern;
    emit filterChanged(pattern);
}

unsigned int TraceViewer::filter() const
{
    return itsFilter;
}

void TraceViewer::setNegativeFilter(unsigned int pattern)
{
    // Unlike setFilter, this emits no signal.
    itsNegativeFilter = pattern;
}

unsigned int TraceViewer::negativeFilter() const
{
    return itsNegativeFilter;
}

bool TraceViewer::setEnabled(bool enabled)
{
    if (enabled != itsEnabled) {
        itsEnabled = enabled;
        emit enabledChanged(enabled);
    }
    return true;
}

bool TraceViewer::isEnabled() const
{
    return itsEnabled;
}

const QList<CommandInfo*>& TraceViewer::getTracedProperties() const
{
    return itsCommands;
}

TracedExchange TraceViewer::exchangeAt(int index) const
{
    // An index outside the list yields a default TracedExchange instead of asserting.
    return index >= 0 && index < itsExchanges.size() ? itsExchanges.at(index) : TracedExchange();
}

void TraceViewer::setMaxCommandCount(int maxCommandCount, int clearAmount)
{
    KEL_ASSERT(clearAmount <= maxCommandCount, "The clear intervall must be smaller than the maximum command count");
    KEL_ASSERT(clearAmount > 0, "The clear amount cant be set to 0");
    KEL_ASSERT(maxCommandCount > 0, "The max amount cant be set to 0");
    itsMaxCommandCount = maxCommandCount;
    itsClearAmount = clearAmount;
    // New limits drop every kept telegram, so the list never starts above the new maximum; an
    // empty list is left alone and nothing is emitted.
    if (!itsCommands.isEmpty())
        clear();
}

int TraceViewer::maxCommandCount() const
{
    return itsMaxCommandCount;
}

int TraceViewer::clearAmount() const
{
    return itsClearAmount;
}

void TraceViewer::clear()
{
    const int count = itsCommands.size();
    qDeleteAll(itsCommands);
    itsCommands.clear();
    itsExchanges.clear();
    // Listeners hear of the removal only after both lists are already empty; count may be 0.
    emit commandsDeleted(0, count);
}

QList<CommandInfo*> TraceViewer::exportCommands(int position, int count) const
{
    KEL_ASSERT(position >= 0, "Position out of range.");
    QList<CommandInfo*> copies;
    // Example: with 5 kept, position 3 and count 10 give end min(5, 13) = 5, copying entries 3 and
    // 4; qint64 keeps position + count from overflowing. A position past the end copies nothing.
    const int end = count < 0 ? itsCommands.size() : int(qMin<qint64>(itsCommands.size(), qint64(position) + count));
    for (int i = position; i < end; ++i)
        copies.append(new CommandInfo(*itsCommands.at(i)));
    return copies;
}

bool TraceViewer::trace(QString telegram)
{
    // A plain trace counts as a sent telegram without error.
    return traceExchange(std::move(telegram), Exchange::Sent, KelError());
}

bool TraceViewer::isTracing() const
{
    return itsEnabled;
}

bool TraceViewer::traceExchange(QString telegram, Exchange exchange, const KelError& outcome)
{
    if (!itsEnabled)
        return false;
    // A telegram outside the filters is not a failure.
    if (!matchFilter(telegram))
        return true;
    // Telegrams come from the commands' own writers; one that does not read
    // back is dropped rather than taking the program down with it.
    CommandInfo* info = CommandManager::instance()->convertToCommandInfo(telegram);
    // The text matched the filters but could not be read as a command, so it is not kept.
    if (!info)
        return false;
    // A failed exchange is kept even when filterAndTransform would drop it, because no response
    // will follow to show that command.
    const bool failed = exchange == Exchange::Unanswered || outcome.isError();
    if (!filterAndTransform(info) && !failed) {
        delete info;
        return true;
    }
    // Example: with a maximum of 10000 and a clear amount of 1, the 10001st kept telegram first
    // deletes the oldest, so the list stays at 10000.
    if (itsCommands.size() >= itsMaxCommandCount)
        deleteOldest(itsClearAmount);

    TracedExchange traced;
    traced.time = QDateTime::currentMSecsSinceEpoch();
    traced.unanswered = exchange == Exchange::Unanswered;
    // Unanswered exchanges are marked as responses too, as is any telegram whose TelegramType
    // reads "Response".
    traced.response =
        traced.unanswered || info->getPropertyValue(QStringLiteral("TelegramType")) == QLatin1String("Response");
    traced.outcome = outcome;
    // Both lists grow together, so index i in each describes the same telegram; the signal
    // follows, so a listener already finds the new entry at the end.
    itsCommands.append(info);
    itsExchanges.append(traced);
    emit telegramTraced(info);
    return true;
}

bool TraceViewer::matchFilter(QString telegram) const
{
    return TracePattern::matches(telegram, itsFilter, itsNegativeFilter);
}

bool TraceViewer::filterAndTransform(CommandInfo* commandInfo)
{
    KEL_ASSERT_NOT_NULL(commandInfo);
    // Only a Request whose CallingType is RequestAndResponse gives false; any other combination,
    // including absent properties, gives true.
    return !(commandInfo->getPropertyValue(QStringLiteral("TelegramType")) == QLatin1String("Request")
             && commandInfo->getPropertyValue(QStringLiteral("CallingType")) == QLatin1String("RequestAndResponse"));
}

void TraceViewer::deleteOldest(int count)
{
    // Clamped, so asking for more than are kept removes them all, and commandsDeleted reports the
    // clamped count.
    count = qMin(count, itsCommands.size());
    for (int i = 0; i < count; ++i)
        delete itsCommands.takeFirst();
    itsExchanges.remove(0, count);
    emit commandsDeleted(0, count);
}

} // namespace Tracing
} // namespace KelCore

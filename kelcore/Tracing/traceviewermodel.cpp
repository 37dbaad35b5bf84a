// SPDX-License-Identifier: GPL-3.0-or-later
#include "traceviewermodel.h"

#include "Communication/commandinfo.h"
#include "kelassert.h"
#include "traceviewer.h"

#include <QDateTime>

using KelCore::Communication::CommandInfo;

namespace KelCore {
namespace Tracing {

TraceViewerModel::TraceViewerModel(TraceViewer* viewer, QObject* parent)
    : QAbstractTableModel(parent),
      itsViewer(viewer),
      itsRowCount(0)
{
    KEL_ASSERT_NOT_NULL(viewer);
    // Starts with the telegrams the viewer already holds, so a model created late shows them as
    // rows.
    itsRowCount = viewer->getTracedProperties().size();
    connect(viewer, &TraceViewer::telegramTraced, this, &TraceViewerModel::onTelegramTraced);
    connect(viewer, &TraceViewer::commandsDeleted, this, &TraceViewerModel::onCommandsDeleted);
}

int TraceViewerModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: a valid parent has no child rows.
    return parent.isValid() ? 0 : itsRowCount;
}

int TraceViewerModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TraceViewerModel::data(const QModelIndex& index, int role) const
{
    // Null for an invalid index or a row the viewer no longer holds; every role then yields an
    // empty QVariant.
    const CommandInfo* info = index.isValid() ? commandInfo(index.row()) : nullptr;
    if (!info)
        return QVariant();
    const TracedExchange traced = exchange(index.row());
    // FailedRole answers the same for every column of the row.
    if (role == FailedRole)
        return traced.outcome.isError();
    if (role == Qt::ToolTipRole) {
        // The status tool tip shows the whole report from message(), while the cell shows only the
        // innermost local message.
        if (index.column() == StatusColumn && traced.outcome.isError())
            return traced.outcome.message();
        if (index.column() == CommandColumn && !info->comment.isEmpty())
            return info->comment;
        return QVariant();
    }
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
    case TimeColumn:
        // The time of tracing, in local time with milliseconds.
        return QDateTime::fromMSecsSinceEpoch(traced.time).toString(QStringLiteral("hh:mm:ss.zzz"));
    case DirectionColumn:
        return traced.response ? QStringLiteral("Response") : QStringLiteral("Request");
    case CommandColumn:
        return info->name;
    case StatusColumn:
        return statusText(traced.outcome);
    case TracePatternColumn:
        return info->getPropertyValue(QStringLiteral("Trace"));
    default:
        return QVariant();
    }
}

QVariant TraceViewerModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and other roles fall back to the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case TimeColumn:
        return QStringLiteral("Time");
    case DirectionColumn:
        return QStringLiteral("Direction");
    case CommandColumn:
        return QStringLiteral("Command");
    case StatusColumn:
        return QStringLiteral("Status");
    case TracePatternColumn:
        return QStringLiteral("Trace pattern");
    default:
        return QVariant();
    }
}

CommandInfo* TraceViewerModel::commandInfo(int row) const
{
    // The viewer may already have dropped rows that are still being removed.
    if (!itsViewer || row < 0 || row >= itsRowCount || row >= itsViewer->getTracedProperties().size())
        return nullptr;
    // Only reached when the row lies within both the model's count and the viewer's list.
    return itsViewer->getTracedProperties().at(row);
}

TracedExchange TraceViewerModel::exchange(int row) const
{
    // Going through commandInfo applies the same bounds, so a row being removed yields a default
    // exchange.
    return commandInfo(row) ? itsViewer->exchangeAt(row) : TracedExchange();
}

QString TraceViewerModel::statusText(const KelError& outcome)
{
    if (!outcome.isError())
        return QStringLiteral("OK");
    KelError innermost = outcome;
    // Follows inner records while they are errors. Example: A with inner B with inner C, all
    // errors, shows C's local message; a non-error inner record stops the walk.
    while (innermost.hasInnerError() && innermost.innerError().isError())
        innermost = innermost.innerError();
    return innermost.localMessage();
}

void TraceViewerModel::onTelegramTraced()
{
    // The viewer always appends, so exactly one row is announced at the end.
    beginInsertRows(QModelIndex(), itsRowCount, itsRowCount);
    ++itsRowCount;
    endInsertRows();
}

void TraceViewerModel::onCommandsDeleted(int position, int count)
{
    // Clamped to the rows the model still has; example: with 3 rows, deleting 5 from position 0
    // removes rows 0 to 2. A clear of an empty viewer (count 0) changes nothing.
    count = qMin(count, itsRowCount - position);
    if (position < 0 || count <= 0)
        return;
    beginRemoveRows(QModelIndex(), position, position + count - 1);
    itsRowCount -= count;
    endRemoveRows();
}

} // namespace Tracing
} // namespace KelCore

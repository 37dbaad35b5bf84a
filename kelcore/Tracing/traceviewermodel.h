// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef TRACEVIEWERMODEL_H
#define TRACEVIEWERMODEL_H

#include "Tracing/tracedexchange.h"

#include <QAbstractTableModel>
#include <QPointer>

namespace KelCore {
namespace Communication {
class CommandInfo;
}

namespace Tracing {

class TraceViewer;

// The viewer's telegrams as a table, one row per telegram, oldest first:
// time, direction, command, status, trace pattern. Rows follow the viewer
// as it traces and drops telegrams; the model must live in the thread that
// traces (the viewer's signals arrive directly).
//
//   Time          Direction  Command         Status                   Trace pattern
//   14:03:07.250  Response   FirmwareNumber  OK                       40000000
//   14:03:07.283  Response   GetActiveModule Timeout error occurred.  02000000
//
// The status is "OK" or the innermost message of the exchange's error (its
// tool tip the whole report); FailedRole says whether there was one.
class TraceViewerModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { TimeColumn, DirectionColumn, CommandColumn, StatusColumn, TracePatternColumn, ColumnCount };
    enum Role { FailedRole = Qt::UserRole + 1 };

    explicit TraceViewerModel(TraceViewer* viewer, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The telegram of a row (owned by the viewer; null for a bad row), for
    // showing its properties.
    Communication::CommandInfo* commandInfo(int row) const;
    TracedExchange exchange(int row) const;

    // "OK", or the innermost message of the error.
    static QString statusText(const KelError& outcome);

private slots:
    void onTelegramTraced();
    void onCommandsDeleted(int position, int count);

private:
    QPointer<TraceViewer> itsViewer;
    // Follows the viewer's signals, so that rows are announced in order
    // even though the viewer changes its list before it signals.
    int itsRowCount;
};

} // namespace Tracing
} // namespace KelCore

#endif // TRACEVIEWERMODEL_H

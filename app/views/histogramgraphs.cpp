// SPDX-License-Identifier: GPL-3.0-or-later
#include "histogramgraphs.h"

#include <qcustomplot.h>

namespace HistogramGraphs {

// Each call installs a new ticker, which replaces the axis's current one along with any settings
// made on it.
void setLogarithmic(QCPAxis* axis, bool logarithmic)
{
    if (logarithmic) {
        axis->setScaleType(QCPAxis::stLogarithmic);
        axis->setTicker(QSharedPointer<QCPAxisTickerLog>(new QCPAxisTickerLog));
    } else {
        axis->setScaleType(QCPAxis::stLinear);
        axis->setTicker(QSharedPointer<QCPAxisTicker>(new QCPAxisTicker));
    }
}

void copyIntoSnapshot(const QCPGraph* live, QCPGraph* snapshot)
{
    // realVisibility is also false when the graph's layer or the graph itself is hidden. Such a
    // curve, like an empty one, returns before the snapshot is made visible.
    if (!live->realVisibility() || live->data()->isEmpty())
        return;
    snapshot->setVisible(true);
    // The data is copied as a whole, so later frames on the live graph leave the frozen curve
    // unchanged.
    snapshot->data()->set(*live->data());
}

void clearSnapshots(const QList<QCPGraph*>& snapshots)
{
    for (QCPGraph* snapshot : snapshots) {
        // Snapshots that are already empty are skipped; a repeated clear changes nothing.
        if (snapshot->data()->isEmpty())
            continue;
        snapshot->setVisible(false);
        snapshot->data()->clear();
    }
}

} // namespace HistogramGraphs

// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef HISTOGRAMGRAPHS_H
#define HISTOGRAMGRAPHS_H

#include <QList>

class QCPAxis;
class QCPGraph;

// Graph handling that the histogram plot and the histogram matrix share:
// each live curve has a snapshot twin that can be frozen for comparison.
namespace HistogramGraphs {

// Logarithmic or linear scale, with the ticker that suits it.
void setLogarithmic(QCPAxis* axis, bool logarithmic);

// Freezes a shown live curve into its snapshot; a hidden or empty one leaves
// the snapshot as it was.
void copyIntoSnapshot(const QCPGraph* live, QCPGraph* snapshot);

// Hides and empties every snapshot that holds data.
void clearSnapshots(const QList<QCPGraph*>& snapshots);

} // namespace HistogramGraphs

#endif

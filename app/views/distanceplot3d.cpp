// SPDX-License-Identifier: GPL-3.0-or-later
#include "distanceplot3d.h"

#include "getresultscommand.h"
#include "nimbusacolors.h"
#include "openglcheck.h"
#include "viewresources.h"
#include "zonemode.h"

#include <QtDataVisualization/Q3DCamera>
#include <QtDataVisualization/Q3DScene>
#include <QtDataVisualization/QBarDataProxy>
#include <QtDataVisualization/qutils.h>

#include <QElapsedTimer>
#include <QImage>
#include <QQuaternion>

#include <algorithm>
#include <cstring>

using namespace QtDataVisualization;

namespace {

// Every zone plate and the centre plate share this mesh resource.
const QString thePlateMesh = QStringLiteral(":/items/plate.obj");
constexpr float theDefaultMaximumDistance = 2500.0f;
constexpr float thePlateHeightScale = 0.25f;
// The centre plate is 1.25 times as wide and as deep as a zone plate of the same grid, so it
// stands out among them.
constexpr float theCentreScaleFactor = 1.25f;
// Serves both as the top of the value axis in confidence mode and as the limit of a plate's alpha.
constexpr int theMaximumConfidence = 255;
const QColor theCentreColour(255, 127, 127, 127);

// Exponential smoothing. The factor is clamped to 0..1: 1 takes the fresh value and 0 keeps the
// stored one. For example, stored 100, fresh 200 and factor 0.1 give 110.
float smoothed(float stored, float fresh, float factor)
{
    const float a = std::clamp(factor, 0.0f, 1.0f);
    return a * fresh + (1.0f - a) * stored;
}

} // namespace

DistancePlot3D::DistancePlot3D()
    : Q3DBars(surfaceFormat(), nullptr),
      itsIsUsable(false),
      itsSeries(nullptr),
      itsValueAxis(nullptr),
      itsMinimumDistance(0.0f),
      itsMaximumDistance(theDefaultMaximumDistance),
      itsRowAxis(nullptr),
      itsColumnAxis(nullptr),
      itsSegmentCount(4),
      itsSubSegmentCount(3),
      itsGridRows(MaxGrid),
      itsGridColumns(MaxGrid),
      itsConfidenceThreshold(0),
      itsInterruptHighlight(false),
      itsInterruptLowerDistance(0),
      itsInterruptUpperDistance(0),
      itsInterruptPersistence(0),
      itsInterruptZoneMask(0xFFFFFFFFu),
      itsConfidenceMode(false),
      itsCentrePlate(nullptr),
      itsCentreColumn(0.0f),
      itsCentreRow(0.0f),
      itsCentreDistance(0.0f),
      itsDistanceSmoothing(0.5f),
      itsCentreSmoothing(0.1f),
      itsShowObjectCentre(false),
      itsShowZones(true),
      itsLastRenderMs(-1)
{
    itsHandOverTimer.setSingleShot(true);
    connect(&itsHandOverTimer, &QTimer::timeout, this, &DistancePlot3D::handOverPlates);
    ViewResources::initialize();
    // All zones start empty (confidence 0), so nothing is visible until results arrive. The plate
    // pointers stay null until createPlates, and stay null for good when there is no context.
    std::memset(itsConfidence, 0, sizeof(itsConfidence));
    std::memset(itsDistance, 0, sizeof(itsDistance));
    std::memset(itsPlates, 0, sizeof(itsPlates));

    // Adding a series or showing the window without a context crashes the graph.
    itsIsUsable = hasContext();
    if (!itsIsUsable)
        return;

    itsSeries = new QBar3DSeries;
    itsValueAxis = new QValue3DAxis;
    itsRowAxis = new QCategory3DAxis;
    itsColumnAxis = new QCategory3DAxis;

    itsSeries->setItemLabelFormat(QStringLiteral("First Hit - @colLabel @rowLabel: @valueLabel"));
    itsSeries->setMesh(QAbstract3DSeries::MeshBevelBar);
    itsSeries->setMeshSmooth(false);

    itsValueAxis->setTitle(QStringLiteral("Distance"));
    itsValueAxis->setSegmentCount(itsSegmentCount);
    itsValueAxis->setSubSegmentCount(itsSubSegmentCount);
    // The initial range runs from 0 to the default maximum of 2500.
    itsValueAxis->setRange(itsMinimumDistance, itsMaximumDistance);
    itsValueAxis->setLabelAutoRotation(30.0f);
    itsValueAxis->setTitleVisible(true);

    itsRowAxis->setTitle(QStringLiteral("Row"));
    itsRowAxis->setLabelAutoRotation(30.0f);
    itsRowAxis->setTitleVisible(false);
    itsColumnAxis->setTitle(QStringLiteral("Column"));
    itsColumnAxis->setLabelAutoRotation(30.0f);
    itsColumnAxis->setTitleVisible(false);

    addSeries(itsSeries);
    setValueAxis(itsValueAxis);
    setRowAxis(itsRowAxis);
    setColumnAxis(itsColumnAxis);
    scene()->activeCamera()->setCameraPosition(20.0f, 30.0f, 100.0f);
    setShadowQuality(QAbstract3DGraph::ShadowQualityNone);

    // The series must be added before the floor grid fills it. The plates must exist before redraw
    // computes and hands over their states.
    buildFloorGrid();
    createPlates();
    redraw();
}

DistancePlot3D::~DistancePlot3D() = default;

const QSurfaceFormat* DistancePlot3D::surfaceFormat()
{
    // A software renderer shades every sample of a multisampled picture: with
    // the graph's default of 8 samples (4 with Mesa's llvmpipe) the 3D tab
    // took most of a core. Without a GPU the view draws one sample per pixel;
    // with one it keeps the graph's own default.
    if (!OpenGlCheck::isSoftwareRenderer())
        return nullptr;
    // Built once and kept for the program's life, so the returned pointer stays valid. Zero
    // samples turns multisampling off.
    static const QSurfaceFormat singleSample = [] {
        QSurfaceFormat format = qDefaultSurfaceFormat(false);
        format.setSamples(0);
        return format;
    }();
    return &singleSample;
}

bool DistancePlot3D::isUsable() const
{
    return itsIsUsable;
}

void DistancePlot3D::buildFloorGrid()
{
    // Every bar has the value 0, so the bars form a flat floor of cells. The distances are shown
    // by the plates floating above it. resetArray gives the array to the proxy.
    auto* array = new QBarDataArray;
    array->reserve(itsGridRows);
    for (int row = 0; row < itsGridRows; ++row) {
        auto* items = new QBarDataRow(itsGridColumns);
        for (QBarDataItem& item : *items)
            item.setValue(0.0f);
        array->append(items);
    }
    itsSeries->dataProxy()->resetArray(array);
    // For two rows the bars are half as wide as deep, like the two-row plates (0.25 by 0.5).
    setBarThickness(itsGridRows == 2 ? 0.5f : 1.0f);
}

void DistancePlot3D::setZoneMode(const ZoneMode& mode)
{
    setZoneGrid(mode.columns, mode.rows);
}

// The arguments are clamped to 8: a request for 10 rows gives 8. Both value arrays are cleared so
// values of the old layout do not show up in other cells.
void DistancePlot3D::setZoneGrid(uint8_t gridRows, uint8_t gridColumns)
{
    // The per-cell arrays hold at most 8 x 8 cells.
    itsGridRows = std::min<int>(gridRows, MaxGrid);
    itsGridColumns = std::min<int>(gridColumns, MaxGrid);
    std::memset(itsConfidence, 0, sizeof(itsConfidence));
    std::memset(itsDistance, 0, sizeof(itsDistance));
    if (!itsIsUsable)
        return;
    // The plates are kept and only resized and hidden: deleting custom items
    // and creating new ones before the graph has rendered lets its renderer
    // take a new item for a deleted one at the same address and show stale
    // plates. Keeping them also spares the slow creation of items.
    {
        // Every slot and every cell of the full 8 x 8 is reset, not only the new grid, because
        // cells outside a smaller grid must stay hidden.
        const QVector3D scaling = plateScaling(itsGridRows);
        for (int slot = 0; slot < SlotCount; ++slot) {
            for (int row = 0; row < MaxGrid; ++row) {
                for (int column = 0; column < MaxGrid; ++column) {
                    QCustom3DItem* item = itsPlates[slot][row][column];
                    item->setVisible(false);
                    item->setScaling(scaling);
                    itsPlateStates[slot][row][column].visible = false;
                    // Both the shown and the wanted state are cleared, so the next hand-over shows
                    // nothing from the old layout.
                    itsWantedPlates[slot][row][column].visible = false;
                }
            }
        }
        itsCentrePlate->setVisible(false);
        itsCentrePlate->setScaling(centrePlateScaling(itsGridRows));
        itsCentreState.visible = false;
        itsWantedCentre.visible = false;
        // Drops a hand-over that is still waiting with the old layout's plates.
        itsHandOverTimer.stop();
    }
    buildFloorGrid();
}

int DistancePlot3D::gridRows() const
{
    return itsGridRows;
}

int DistancePlot3D::gridColumns() const
{
    return itsGridColumns;
}

void DistancePlot3D::setZoneObject(uint8_t gridColumn, uint8_t zoneGroup, uint8_t slot, float distance,
                                   uint8_t confidence)
{
    // Zones, columns or slots outside the current grid are ignored.
    if (zoneGroup >= itsGridRows || gridColumn >= itsGridColumns || slot >= SlotCount)
        return;
    // Zone groups are stored bottom-up. With 4 rows, group 0 goes to row 3 and group 3 to row 0.
    const int row = itsGridRows - 1 - zoneGroup;
    int storedConfidence = confidence;
    // In distance mode, a distance beyond the maximum is stored as an empty cell (0, confidence
    // 0). In confidence mode it is kept, because the height there shows confidence.
    if (distance > itsMaximumDistance && !itsConfidenceMode) {
        distance = 0.0f;
        storedConfidence = 0;
    }
    // Distances below the minimum are raised to it.
    itsDistance[slot][row][gridColumn] = std::max(distance, itsMinimumDistance);
    itsConfidence[slot][row][gridColumn] = storedConfidence;
}

void DistancePlot3D::showResults(const GetResultsCommand& results)
{
    setZoneSlots(results);
    const int zones = itsGridRows * itsGridColumns;
    for (int zone = 0; zone < zones; ++zone) {
        const auto z = static_cast<uint8_t>(zone);
        const float d0 = results.object0Distance(z);
        const float d1 = results.object1Distance(z);
        const uint8_t c0 = results.object0Confidence(z);
        const uint8_t c1 = results.object1Confidence(z);
        // The zone number is split row by row. With 4 columns, zone 6 is column 2 of group 1.
        const auto column = static_cast<uint8_t>(zone % itsGridColumns);
        const auto group = static_cast<uint8_t>(zone / itsGridColumns);
        // Slot 0 holds the strictly nearer object.
        if (d0 < d1) {
            setZoneObject(column, group, 0, d0, c0);
            setZoneObject(column, group, 1, d1, c1);
        } else {
            setZoneObject(column, group, 1, d0, c0);
            setZoneObject(column, group, 0, d1, c1);
        }
    }
}

void DistancePlot3D::setZoneSlots(const GetResultsCommand& results)
{
    const int zones = itsGridRows * itsGridColumns;
    // The slot table is reallocated only when the zone count changes, not every frame.
    if (itsZoneSlots.size() != zones)
        itsZoneSlots.resize(zones);
    for (int zone = 0; zone < zones; ++zone)
        itsZoneSlots[zone] = results.zoneSlot(static_cast<uint8_t>(zone));
}

void DistancePlot3D::setMaximumDistance(float millimetres)
{
    itsMaximumDistance = millimetres;
    // In confidence mode the axis keeps 0..255. The new maximum reaches the axis when
    // setConfidenceMode(false) restores the distance range.
    if (itsIsUsable && !itsConfidenceMode)
        itsValueAxis->setRange(itsMinimumDistance, itsMaximumDistance);
}

float DistancePlot3D::maximumDistance() const
{
    return itsMaximumDistance;
}

// This setter and the next ones only store their value. It takes effect when redraw next computes
// the plates.
void DistancePlot3D::setConfidenceThreshold(int threshold)
{
    itsConfidenceThreshold = threshold;
}

void DistancePlot3D::setShowZones(bool show)
{
    itsShowZones = show;
}

void DistancePlot3D::setShowObjectCentre(bool show)
{
    itsShowObjectCentre = show;
}

void DistancePlot3D::setConfidenceMode(bool on)
{
    itsConfidenceMode = on;
    if (!itsIsUsable)
        return;
    if (on)
        itsValueAxis->setRange(0.0f, float(theMaximumConfidence));
    else
        itsValueAxis->setRange(itsMinimumDistance, itsMaximumDistance);
}

void DistancePlot3D::setInterruptHighlight(bool on)
{
    itsInterruptHighlight = on;
}

void DistancePlot3D::setInterruptLowerDistance(int millimetres)
{
    itsInterruptLowerDistance = millimetres;
}

void DistancePlot3D::setInterruptUpperDistance(int millimetres)
{
    itsInterruptUpperDistance = millimetres;
}

void DistancePlot3D::setInterruptPersistence(int persistence)
{
    itsInterruptPersistence = persistence;
}

void DistancePlot3D::setInterruptZoneMask(uint32_t mask)
{
    itsInterruptZoneMask = mask;
}

void DistancePlot3D::createPlates()
{
    // Every cell of the largest grid gets its plates once; cells outside the
    // used grid keep them hidden.
    const QImage clear = plateTexture(QColor(0, 0, 0, 0));
    // Each plate starts transparent. Its recorded colour is that transparent pixel, so showPlate
    // re-textures it as soon as a real colour is wanted.
    const QVector3D scaling = plateScaling(itsGridRows);
    for (int slot = 0; slot < SlotCount; ++slot) {
        for (int row = 0; row < MaxGrid; ++row) {
            for (int column = 0; column < MaxGrid; ++column) {
                // The graph's x is the column, y the distance (here the minimum) and z the row.
                const QVector3D position(column, itsMinimumDistance, row);
                QCustom3DItem* item = createPlate(position, scaling, clear);
                item->setVisible(false);
                itsPlates[slot][row][column] = item;
                itsPlateStates[slot][row][column] = PlateState{position, clear.pixel(0, 0), false};
            }
        }
    }
    const QVector3D centre(0.0f, itsMinimumDistance, 0.0f);
    itsCentrePlate = createPlate(centre, centrePlateScaling(itsGridRows), clear);
    itsCentrePlate->setVisible(false);
    itsCentreState = PlateState{centre, clear.pixel(0, 0), false};

    // The graph's renderer loses the texture of an item whose texture changes
    // before it has rendered that item once (the plate turns black). One tiny
    // render hands every new plate to the renderer before redraw re-textures it.
    renderToImage(0, QSize(1, 1));
}

void DistancePlot3D::redraw()
{
    if (!itsIsUsable)
        return;
    // The order matters: the centre is computed before the centre plate's state. These steps fill
    // only the wanted states, and handOverPlates applies them to the items.
    computeCentre();
    updatePlates(0);
    updatePlates(1);
    updateCentrePlate();
    // A hand-over already waiting will show this frame instead of its own.
    if (itsHandOverTimer.isActive())
        return;
    const qint64 wait = millisecondsBeforeHandOver();
    if (wait <= 0)
        handOverPlates();
    else
        itsHandOverTimer.start(int(wait));
}

qint64 DistancePlot3D::millisecondsBeforeHandOver() const
{
    // The graph renders in this thread, between measurement cycles. When a
    // picture takes longer than a third of the time between pictures (a slow
    // software renderer, a busy machine), frames are merged: the next one is
    // handed over only after twice the last picture's time, so the cycle keeps
    // its pace and the view shows the latest frame.
    if (itsLastRenderMs < 0 || !itsSinceRender.isValid() || !isExposed())
        return 0;
    // For example, if RenderPauseFactor times the last render is 120 ms and 50 ms have passed
    // since it, the wait is 70 ms. A negative result hands over at once.
    return RenderPauseFactor * itsLastRenderMs - itsSinceRender.elapsed();
}

void DistancePlot3D::handOverPlates()
{
    // Covers the full grid in every slot. Plates whose wanted state is hidden are only hidden, and
    // only if they were shown.
    for (int slot = 0; slot < SlotCount; ++slot) {
        for (int row = 0; row < MaxGrid; ++row) {
            for (int column = 0; column < MaxGrid; ++column)
                showPlate(itsPlates[slot][row][column], itsPlateStates[slot][row][column],
                          itsWantedPlates[slot][row][column]);
        }
    }
    showPlate(itsCentrePlate, itsCentreState, itsWantedCentre);
}

bool DistancePlot3D::event(QEvent* event)
{
    if (event->type() != QEvent::UpdateRequest)
        return Q3DBars::event(event);
    // The graph renders when it serves an update request.
    QElapsedTimer clock;
    clock.start();
    const bool handled = Q3DBars::event(event);
    // The render time and the restarted clock feed millisecondsBeforeHandOver for the next redraw.
    itsLastRenderMs = clock.elapsed();
    itsSinceRender.start();
    return handled;
}

int DistancePlot3D::zoneOfCell(int row, int column) const
{
    // The inverse of the row flip in setZoneObject. With 4 rows and 4 columns, row 3, column 2 is
    // zone 2.
    return (itsGridRows - 1 - row) * itsGridColumns + column;
}

QCustom3DItem* DistancePlot3D::plate(int slot, int row, int column) const
{
    // Out-of-range indices give null instead of reading outside the arrays. So does an unusable
    // graph, whose plates were never created.
    if (slot < 0 || slot >= SlotCount || row < 0 || row >= MaxGrid || column < 0 || column >= MaxGrid)
        return nullptr;
    return itsPlates[slot][row][column];
}

QCustom3DItem* DistancePlot3D::centrePlate() const
{
    return itsCentrePlate;
}

QVector3D DistancePlot3D::centre() const
{
    return QVector3D(itsCentreColumn, itsCentreRow, itsCentreDistance);
}

QVector3D DistancePlot3D::plateScaling(int gridRows)
{
    // The width and depth of a plate per grid size. Six and eight rows share 0.125. Four rows, and
    // any size not listed, get 0.25.
    switch (gridRows) {
    case 1:
        return QVector3D(1.5f, thePlateHeightScale, 1.5f);
    case 2:
        return QVector3D(0.25f, thePlateHeightScale, 0.5f);
    case 3:
        return QVector3D(1.0f / 3.0f, thePlateHeightScale, 1.0f / 3.0f);
    case 6:
    case 8:
        return QVector3D(0.125f, thePlateHeightScale, 0.125f);
    default:
        return QVector3D(0.25f, thePlateHeightScale, 0.25f);
    }
}

QVector3D DistancePlot3D::centrePlateScaling(int gridRows)
{
    QVector3D scaling = plateScaling(gridRows);
    scaling.setX(scaling.x() * theCentreScaleFactor);
    scaling.setZ(scaling.z() * theCentreScaleFactor);
    return scaling;
}

void DistancePlot3D::computeCentre()
{
    // 64-bit sums, so the confidence-weighted totals cannot overflow.
    long long weightedColumn = 0;
    long long weightedRow = 0;
    long long weightSum = 0;
    long long distanceSum = 0;
    int count = 0;
    for (int row = 0; row < itsGridRows; ++row) {
        for (int column = 0; column < itsGridColumns; ++column) {
            // Slot 0, the nearer object, is used when it has any confidence. Otherwise slot 1 is
            // used.
            const int slot = itsConfidence[0][row][column] != 0 ? 0 : 1;
            const int d = static_cast<int>(itsDistance[slot][row][column]);
            const int w = itsConfidence[slot][row][column];
            // Only cells with a distance above 0, below the maximum and at or above the threshold
            // count. Position is weighted by confidence; distance is a plain mean.
            if (d > 0 && d < itsMaximumDistance && w >= itsConfidenceThreshold) {
                weightedColumn += static_cast<long long>(w) * column;
                weightedRow += static_cast<long long>(w) * row;
                weightSum += w;
                distanceSum += d;
                ++count;
            }
        }
    }
    // For example, weights 100 at column 1 and 300 at column 3 give column 2.5. With smoothing 0.1
    // from a stored 0, the centre moves to 0.25. With no weight, the position stays where it was.
    if (weightSum > 0) {
        const float column = float(weightedColumn) / float(weightSum);
        const float row = float(weightedRow) / float(weightSum);
        itsCentreColumn = smoothed(itsCentreColumn, column, itsCentreSmoothing);
        itsCentreRow = smoothed(itsCentreRow, row, itsCentreSmoothing);
    }
    // With no counted cell the distance drops to 0. updateCentrePlate then hides the centre plate,
    // because it needs a distance above the minimum.
    if (count > 0 && itsGridRows > 0)
        itsCentreDistance = smoothed(itsCentreDistance, float(distanceSum) / float(count), itsDistanceSmoothing);
    else
        itsCentreDistance = 0.0f;
}

QColor DistancePlot3D::zoneColour(int row, int column) const
{
    // The zone's own colour, as in the bar chart and the histogram plot, so a
    // zone looks the same in every view.
    const auto zone = static_cast<unsigned int>(zoneOfCell(row, column));
    const auto zoneColumns = static_cast<unsigned int>(std::max(itsGridRows, 1));
    return NimbusAColors::zoneColor(zone % zoneColumns, zone / zoneColumns, zoneColumns);
}

bool DistancePlot3D::isInterruptEnabled(int row, int column) const
{
    // The mask holds one bit per storage slot, the same bits the sensor gets.
    const int zone = zoneOfCell(row, column);
    // Maps the zone to its storage slot from the last results. Before any results the zone number
    // itself is used. A slot outside 0..31 counts as enabled.
    const int slot = zone < itsZoneSlots.size() ? itsZoneSlots.at(zone) : zone;
    if (slot < 0 || slot >= 32)
        return true;
    return (itsInterruptZoneMask & (1u << slot)) != 0;
}

QImage DistancePlot3D::plateTexture(const QColor& colour)
{
    // A 2 x 2 texture of one colour, enough for a plate of a single colour.
    QImage texture(2, 2, QImage::Format_ARGB32);
    texture.fill(colour);
    return texture;
}

QCustom3DItem* DistancePlot3D::createPlate(const QVector3D& position, const QVector3D& scaling, const QImage& texture)
{
    // The rotation is a zero-degree turn, so the mesh keeps its own orientation. addCustomItem
    // gives the item to the graph.
    auto* item = new QCustom3DItem(thePlateMesh, position, scaling,
                                   QQuaternion::fromAxisAndAngle(0.0f, 1.0f, 0.0f, 0.0f), texture);
    addCustomItem(item);
    return item;
}

void DistancePlot3D::updatePlates(int slot)
{
    for (int row = 0; row < itsGridRows; ++row) {
        for (int column = 0; column < itsGridColumns; ++column) {
            const float d = itsDistance[slot][row][column];
            const int confidence = itsConfidence[slot][row][column];
            int alpha = confidence;
            QColor colour = zoneColour(row, column);
            // Highlighting only applies when persistence is above 0. A zone outside the interrupt
            // window, or masked off, turns light grey at half alpha: confidence 200 gives alpha
            // 100.
            if (itsInterruptHighlight && itsInterruptPersistence > 0
                && (itsInterruptLowerDistance > d || d > itsInterruptUpperDistance
                    || !isInterruptEnabled(row, column))) {
                colour = QColor(Qt::lightGray);
                alpha /= 2;
            }
            colour.setAlpha(std::clamp(alpha, 0, theMaximumConfidence));

            bool visible;
            QVector3D position;
            // In confidence mode every plate is shown, at a height equal to its alpha, on the
            // 0..255 axis.
            if (itsConfidenceMode) {
                visible = true;
                position = QVector3D(column, alpha, row);
            } else {
                // In distance mode a plate is shown only within the maximum distance, at or above
                // the threshold, and while zones are switched on.
                visible = d <= itsMaximumDistance && confidence >= itsConfidenceThreshold && itsShowZones;
                position = QVector3D(column, d, row);
            }

            itsWantedPlates[slot][row][column] = PlateState{position, colour.rgba(), visible};
        }
    }
}

void DistancePlot3D::showPlate(QCustom3DItem* item, PlateState& shown, const PlateState& wanted)
{
    // Calls the item's setters only for what differs from the state last applied, and records each
    // change in shown.
    if (!wanted.visible) {
        if (shown.visible)
            item->setVisible(false);
        shown.visible = false;
        return;
    }
    if (wanted.position != shown.position) {
        item->setPosition(wanted.position);
        shown.position = wanted.position;
    }
    if (wanted.colour != shown.colour) {
        // A new texture is made only when the colour has changed since the last one applied.
        item->setTextureImage(plateTexture(QColor::fromRgba(wanted.colour)));
        shown.colour = wanted.colour;
    }
    if (!shown.visible)
        item->setVisible(true);
    shown.visible = true;
}

void DistancePlot3D::updateCentrePlate()
{
    const QVector3D position(itsCentreColumn, itsCentreDistance, itsCentreRow);
    // The centre plate appears only in distance mode, with a centre distance above the minimum and
    // the centre switched on.
    const bool visible = !itsConfidenceMode && itsCentreDistance > itsMinimumDistance && itsShowObjectCentre;
    itsWantedCentre = PlateState{position, theCentreColour.rgba(), visible};
}

// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef DISTANCEPLOT3D_H
#define DISTANCEPLOT3D_H

#include <QtDataVisualization/Q3DBars>
#include <QtDataVisualization/QBar3DSeries>
#include <QtDataVisualization/QCategory3DAxis>
#include <QtDataVisualization/QCustom3DItem>
#include <QtDataVisualization/QValue3DAxis>

#include <QElapsedTimer>
#include <QTimer>
#include <QVector3D>
#include <QVector>

#include <cstdint>

class GetResultsCommand;
struct ZoneMode;

// The zone grid in perspective: each object a zone reported floats above the
// zone's floor cell as a thin plate at its distance (or confidence), in the
// zone's colour and as opaque as the object's confidence. A marker plate can
// follow the confidence-weighted centre of all detections.
//
// Without an OpenGL context the graph must not be touched; the view then
// does nothing at all (isUsable() is false). Check OpenGlCheck before
// creating one.
class DistancePlot3D : public QtDataVisualization::Q3DBars
{
    Q_OBJECT

public:
    static constexpr int MaxGrid = 8;
    static constexpr int SlotCount = 2;

    DistancePlot3D();
    ~DistancePlot3D() override;

    bool isUsable() const;

    // The floor of a zone mode: one grid row per zone column, the zone rows
    // across (zone z in grid row columns - 1 - z / rows, grid column z % rows).
    void setZoneMode(const ZoneMode& mode);
    // gridRows: the zone mode's column count; gridColumns: its row count.
    // Discards the stored objects and hides every plate until the next redraw.
    void setZoneGrid(uint8_t gridRows, uint8_t gridColumns);
    int gridRows() const;
    int gridColumns() const;

    // Stores one object of zone group `zoneGroup` (zone / gridColumns) and
    // column `gridColumn` (zone % gridColumns); slot 0 is the nearer object.
    void setZoneObject(uint8_t gridColumn, uint8_t zoneGroup, uint8_t slot, float distance, uint8_t confidence);

    // Stores every zone's two objects of a decoded frame (nearer object in
    // slot 0) and takes the command's zone-to-slot mapping for the interrupt
    // mask. No redraw.
    void showResults(const GetResultsCommand& results);

    // Interrupt mask bits are storage slots, as sent to the sensor: slot of
    // each zone index of the current grid. Zones without an entry use their
    // own index.
    void setZoneSlots(const GetResultsCommand& results);

    void setMaximumDistance(float millimetres);
    float maximumDistance() const;
    void setConfidenceThreshold(int threshold);
    void setShowZones(bool show);
    void setShowObjectCentre(bool show);
    // Also switches the value axis to 0 .. 255 and back to the distance range.
    void setConfidenceMode(bool on);
    void setInterruptHighlight(bool on);
    void setInterruptLowerDistance(int millimetres);
    void setInterruptUpperDistance(int millimetres);
    void setInterruptPersistence(int persistence);
    void setInterruptZoneMask(uint32_t mask);

    // Recomputes the centre and updates every plate. The graph gets the
    // plates at once, unless its pictures take long (see
    // millisecondsBeforeHandOver): then a little later, merged with any frame
    // that follows before then.
    void redraw();

    // Zone index shown in a floor cell, and the cell of a zone.
    int zoneOfCell(int row, int column) const;

    QtDataVisualization::QCustom3DItem* plate(int slot, int row, int column) const;
    QtDataVisualization::QCustom3DItem* centrePlate() const;
    // (column, row, distance) of the smoothed centre.
    QVector3D centre() const;

    static QVector3D plateScaling(int gridRows);
    static QVector3D centrePlateScaling(int gridRows);

protected:
    bool event(QEvent* event) override;

private:
    // Pictures are at least this many times their own time apart.
    static constexpr int RenderPauseFactor = 2;

    // The surface the graph is made with; null for the graph's default.
    static const QSurfaceFormat* surfaceFormat();
    void buildFloorGrid();
    void createPlates();
    void computeCentre();
    void updatePlates(int slot);
    void updateCentrePlate();
    bool isInterruptEnabled(int row, int column) const;
    QColor zoneColour(int row, int column) const;
    QtDataVisualization::QCustom3DItem* createPlate(const QVector3D& position, const QVector3D& scaling,
                                                    const QImage& texture);
    static QImage plateTexture(const QColor& colour);

    // What a plate shows, as last handed to the graph. Every change of an
    // item makes the graph render again and a new texture is uploaded, so a
    // plate is touched only when what it shows changes, and a hidden plate
    // not at all.
    struct PlateState
    {
        QVector3D position;
        QRgb colour = 0;
        bool visible = false;
    };
    static void showPlate(QtDataVisualization::QCustom3DItem* item, PlateState& shown, const PlateState& wanted);
    qint64 millisecondsBeforeHandOver() const;
    void handOverPlates();

    bool itsIsUsable;
    QtDataVisualization::QBar3DSeries* itsSeries;
    QtDataVisualization::QValue3DAxis* itsValueAxis;
    float itsMinimumDistance;
    float itsMaximumDistance;
    QtDataVisualization::QCategory3DAxis* itsRowAxis;
    QtDataVisualization::QCategory3DAxis* itsColumnAxis;
    int itsSegmentCount;
    int itsSubSegmentCount;
    int itsGridRows;
    int itsGridColumns;
    int itsConfidenceThreshold;
    bool itsInterruptHighlight;
    int itsInterruptLowerDistance;
    int itsInterruptUpperDistance;
    int itsInterruptPersistence;
    uint32_t itsInterruptZoneMask;
    bool itsConfidenceMode;
    int itsConfidence[SlotCount][MaxGrid][MaxGrid];
    float itsDistance[SlotCount][MaxGrid][MaxGrid];
    QtDataVisualization::QCustom3DItem* itsPlates[SlotCount][MaxGrid][MaxGrid];
    QtDataVisualization::QCustom3DItem* itsCentrePlate;
    // As the graph has them, and as the last redraw wants them.
    PlateState itsPlateStates[SlotCount][MaxGrid][MaxGrid];
    PlateState itsCentreState;
    PlateState itsWantedPlates[SlotCount][MaxGrid][MaxGrid];
    PlateState itsWantedCentre;
    float itsCentreColumn;
    float itsCentreRow;
    float itsCentreDistance;
    float itsDistanceSmoothing;
    float itsCentreSmoothing;
    bool itsShowObjectCentre;
    bool itsShowZones;
    QVector<int> itsZoneSlots;
    QTimer itsHandOverTimer;
    qint64 itsLastRenderMs;
    QElapsedTimer itsSinceRender;
};

#endif

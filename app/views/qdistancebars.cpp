// SPDX-License-Identifier: GPL-3.0-or-later
#include "qdistancebars.h"

#include "getresultscommand.h"
#include "nimbusacolors.h"

#include <QFontMetrics>

#include <algorithm>

namespace {

const QString thePhotonCountReferencePrefix = QStringLiteral("Photon Count Reference: ");
const QString thePhotonCountObjectPrefix = QStringLiteral("Photon Count Object: ");
const QString theBackgroundLightPrefix = QStringLiteral("Background Light: ");
const QString theTemperaturePrefix = QStringLiteral("Temperature: ");

// Bars are this fraction of the distance axis wide (50 mm at 2500 mm).
constexpr double theBarWidthDivisor = 50.0;

} // namespace

QDistanceBars::QDistanceBars(QWidget* owner)
    : QCustomPlot(nullptr),
      itsOwner(owner),
      itsPhotonCountReference(nullptr),
      itsPhotonCountObject(nullptr),
      itsBackgroundLight(nullptr),
      itsTemperature(nullptr),
      itsMaximumDistance(DefaultMaximumDistance),
      itsConfidenceThreshold(0),
      itsBarsPending(false),
      itsFrameLayer(currentLayer()),
      itsLayoutStale(true),
      itsResultsExpected(false)
{
    // The bars stay out of the legend; added and taken out again, each of the
    // up to 128 bars per frame would lay the legend out twice.
    setAutoAddPlottableToLegend(false);

    // OpenGL rendering stays off: the library default, and it needs no context.
    // (Calling setOpenGl(false) would only log that the library lacks OpenGL.)

    QFont legendFont = font();
    legendFont.setPointSize(8);
    legend->setFont(legendFont);
    legend->setSelectedFont(legendFont);
    legend->clear();
    legend->setVisible(true);
    legend->setBrush(Qt::NoBrush);

    // A frame changes the bars and the info rows only. They share the
    // plottables' layer, buffered on its own, so refresh() redraws that layer
    // and leaves grid, axes and legend frame as they were drawn. Nothing
    // appears above the axes and the legend: the overlay shares their buffer
    // instead of costing one more picture to clear and blend.
    itsFrameLayer->setMode(QCPLayer::lmBuffered);
    layer(QStringLiteral("overlay"))->setMode(QCPLayer::lmLogical);

    // Each new row goes on top, so the rows read in the reverse order of creation.
    itsTemperature = addInfoRow(theTemperaturePrefix);
    itsBackgroundLight = addInfoRow(theBackgroundLightPrefix);
    itsPhotonCountReference = addInfoRow(thePhotonCountReferencePrefix);
    itsPhotonCountObject = addInfoRow(thePhotonCountObjectPrefix);

    xAxis->setRange(0.0, DefaultMaximumDistance);
    xAxis->setLabel(QStringLiteral("Distance [mm]"));
    yAxis->setRange(0.0, MaximumConfidence);
    yAxis->setLabel(QStringLiteral("Confidence [-]"));

    // Only a full replot draws what lies under the frame layer anew.
    connect(this, &QCustomPlot::afterReplot, this, [this] { itsUnderlay = QPixmap(); });

    replot(QCustomPlot::rpRefreshHint);
}

QCPTextElement* QDistanceBars::addInfoRow(const QString& prefix)
{
    // The rows sit in the legend's frame but are drawn on the frame layer,
    // below the axes: nothing of the axes reaches into the top right corner.
    auto* row = new QCPTextElement(this, prefix);
    row->setLayer(itsFrameLayer);
    if (legend->hasElement(0, 0))
        legend->insertRow(0);
    legend->addElement(0, 0, row);
    itsInfoRows.append(InfoRow{row, QSize()});
    return row;
}

void QDistanceBars::setInfoText(QCPTextElement* element, const QString& text)
{
    if (element->text() == text)
        return;
    element->setText(text);
    // The legend is as wide as its widest row, each row as high as its text;
    // a narrower or wider text inside that is drawn centred in its row. Only
    // a change of that extent needs a new layout, which a full replot makes.
    int widest = 0;
    int widestBefore = 0;
    for (InfoRow& row : itsInfoRows) {
        widestBefore = std::max(widestBefore, row.size.width());
        if (row.element == element) {
            const QSize size = QFontMetrics(element->font()).boundingRect(0, 0, 0, 0, Qt::AlignCenter, text).size();
            if (size.height() != row.size.height())
                itsLayoutStale = true;
            row.size = size;
        }
        widest = std::max(widest, row.size.width());
    }
    if (widest != widestBefore)
        itsLayoutStale = true;
}

void QDistanceBars::keepInfoRowsOnTop()
{
    // A layer draws its children in the order they joined it: the rows go
    // after the bars, as when they had a layer above the bars.
    for (const InfoRow& row : qAsConst(itsInfoRows))
        row.element->setLayer(itsFrameLayer);
}

void QDistanceBars::setMaximumDistance(double millimetres)
{
    itsMaximumDistance = millimetres;
    clearBars();
    xAxis->setRange(0.0, millimetres);
    replot(QCustomPlot::rpRefreshHint);
}

double QDistanceBars::maximumDistance() const
{
    return itsMaximumDistance;
}

void QDistanceBars::setConfidenceThreshold(int threshold)
{
    itsConfidenceThreshold = threshold;
}

int QDistanceBars::confidenceThreshold() const
{
    return itsConfidenceThreshold;
}

void QDistanceBars::clearBars()
{
    clearPlottables();
    itsPendingBars.clear();
    itsBarsPending = false;
    itsResultsExpected = false;
}

void QDistanceBars::addBar(double distance, double confidence, QColor colour)
{
    if (itsConfidenceThreshold > confidence)
        return;
    placeBar(newBar(), distance, confidence, colour);
    keepInfoRowsOnTop();
}

QCPBars* QDistanceBars::newBar()
{
    auto* bar = new QCPBars(xAxis, yAxis);
    bar->setPen(Qt::NoPen);
    return bar;
}

void QDistanceBars::placeBar(QCPBars* bar, double distance, double confidence, const QColor& colour) const
{
    const double key = std::min(distance, itsMaximumDistance);
    const double value = std::min(confidence, MaximumConfidence);
    if (bar->brush().color() != colour || bar->brush().style() != Qt::SolidPattern)
        bar->setBrush(QBrush(colour, Qt::SolidPattern));
    bar->setWidth(itsMaximumDistance / theBarWidthDivisor);
    QCPBarsDataContainer& data = *bar->data();
    if (data.size() == 1) {
        // One point stays sorted whatever its key.
        data.begin()->key = key;
        data.begin()->value = value;
    } else {
        bar->setData(QVector<double>{key}, QVector<double>{value}, true);
    }
}

void QDistanceBars::expectResults()
{
    itsResultsExpected = true;
}

void QDistanceBars::refresh()
{
    // A cycle that asked for a frame and got none shows no bars.
    if (itsResultsExpected)
        clearBars();
    if (itsLayoutStale) {
        itsLayoutStale = false;
        replot(QCustomPlot::rpRefreshHint);
        return;
    }
    // Falls back to a full replot when a buffer needs one (resized, new layers).
    itsFrameLayer->replot();
}

void QDistanceBars::setPhotonCountObject(unsigned int count)
{
    setInfoText(itsPhotonCountObject, thePhotonCountObjectPrefix + QString::number(count));
}

void QDistanceBars::setPhotonCountReference(unsigned int count)
{
    setInfoText(itsPhotonCountReference, thePhotonCountReferencePrefix + QString::number(count));
}

void QDistanceBars::setBackgroundLight(unsigned int value)
{
    setInfoText(itsBackgroundLight, theBackgroundLightPrefix + QString::number(value));
}

void QDistanceBars::setTemperature(qint8 celsius)
{
    setInfoText(itsTemperature,
                theTemperaturePrefix + QString::number(static_cast<int>(celsius)) + QStringLiteral("\u00B0C"));
}

void QDistanceBars::showResults(const GetResultsCommand& results)
{
    itsResultsExpected = false;
    itsPendingBars.clear();
    const unsigned int columns = results.zoneColumns() == 0 ? 1u : results.zoneColumns();
    const unsigned int zones = columns * results.zoneRows();
    for (unsigned int zone = 0; zone < zones && zone <= 0xFF; ++zone) {
        const QColor colour = NimbusAColors::zoneColor(zone % columns, zone / columns, columns);
        const auto z = static_cast<uint8_t>(zone);
        itsPendingBars.append(Bar{double(results.object0Distance(z)), double(results.object0Confidence(z)), colour});
        itsPendingBars.append(Bar{double(results.object1Distance(z)), double(results.object1Confidence(z)), colour});
    }
    itsBarsPending = true;
    // A chart on a page that its window, shown, does not show (another tab)
    // makes no plottables: up to 128 per frame would be made and deleted unseen.
    if (isVisible() || !window()->isVisible())
        addBars();
    else if (plottableCount() > 0)
        clearPlottables();
    setPhotonCountReference(results.referencePhotonCount());
    setPhotonCountObject(results.photonCount());
    setBackgroundLight(results.backgroundLight());
    setTemperature(results.temperature());
}

void QDistanceBars::addBars()
{
    // The last frame's bars take this frame's places, in the same order:
    // making and deleting up to 128 plottables per frame cost more than
    // drawing them. Only a frame with more bars makes new ones.
    // Bars joining or leaving the frame layer mark its buffer outdated, which
    // would turn the next refresh() into a full replot. refresh() redraws
    // that buffer anyway; when no other buffer was outdated, none is.
    const bool othersCurrent = !hasInvalidatedPaintBuffers();
    const int before = plottableCount();
    int placed = 0;
    bool made = false;
    for (const Bar& bar : qAsConst(itsPendingBars)) {
        if (itsConfidenceThreshold > bar.confidence)
            continue;
        QCPBars* plottable = nullptr;
        while (!plottable && placed < plottableCount()) {
            plottable = qobject_cast<QCPBars*>(this->plottable(placed));
            if (!plottable)
                removePlottable(placed); // only bars belong on this chart
        }
        if (!plottable) {
            plottable = newBar();
            made = true;
        }
        placeBar(plottable, bar.distance, bar.confidence, bar.colour);
        ++placed;
    }
    while (plottableCount() > placed)
        removePlottable(plottableCount() - 1);
    if (made)
        keepInfoRowsOnTop();
    if (othersCurrent && (made || placed != before)) {
        for (const auto& buffer : qAsConst(mPaintBuffers))
            buffer->setInvalidated(false);
    }
    itsPendingBars.clear();
    itsBarsPending = false;
}

void QDistanceBars::showEvent(QShowEvent* event)
{
    QCustomPlot::showEvent(event);
    if (!itsBarsPending)
        return;
    addBars();
    replot(QCustomPlot::rpQueuedReplot);
}

void QDistanceBars::paintEvent(QPaintEvent* event)
{
    // The library fills the background and blends each buffer over it, four
    // passes over the whole chart per frame. Background and the bottom
    // buffer change only with a full replot: they are kept as one opaque
    // picture and copied, and only the frame layer and the buffer above it
    // are blended. Same pixels; anything unusual takes the library's way.
    if (mPaintBuffers.size() != 3 || mViewport.topLeft() != QPoint()
        || !qFuzzyCompare(mBufferDevicePixelRatio, devicePixelRatioF()) || !qFuzzyCompare(mBufferDevicePixelRatio, 1.0)
        || mBackgroundBrush.style() != Qt::SolidPattern || mBackgroundBrush.color().alpha() != 255) {
        QCustomPlot::paintEvent(event);
        return;
    }
    if (itsUnderlay.size() != mViewport.size()) {
        itsUnderlay = QPixmap(mViewport.size());
        QCPPainter underlay(&itsUnderlay);
        underlay.fillRect(mViewport, mBackgroundBrush);
        drawBackground(&underlay);
        mPaintBuffers.first()->draw(&underlay);
    }
    QCPPainter painter(this);
    if (!painter.isActive())
        return;
    painter.drawPixmap(0, 0, itsUnderlay);
    for (int i = 1; i < mPaintBuffers.size(); ++i)
        mPaintBuffers.at(i)->draw(&painter);
}

QString QDistanceBars::photonCountObjectText() const
{
    return itsPhotonCountObject->text();
}

QString QDistanceBars::photonCountReferenceText() const
{
    return itsPhotonCountReference->text();
}

QString QDistanceBars::backgroundLightText() const
{
    return itsBackgroundLight->text();
}

QString QDistanceBars::temperatureText() const
{
    return itsTemperature->text();
}

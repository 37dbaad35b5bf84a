// SPDX-License-Identifier: GPL-3.0-or-later
#include "qdistancebars.h"

#include "getresultscommand.h"
#include "nimbusacolors.h"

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
      itsBarsPending(false)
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

    // Each new row goes on top, so the rows read in the reverse order of creation.
    itsTemperature = addInfoRow(theTemperaturePrefix);
    itsBackgroundLight = addInfoRow(theBackgroundLightPrefix);
    itsPhotonCountReference = addInfoRow(thePhotonCountReferencePrefix);
    itsPhotonCountObject = addInfoRow(thePhotonCountObjectPrefix);

    xAxis->setRange(0.0, DefaultMaximumDistance);
    xAxis->setLabel(QStringLiteral("Distance [mm]"));
    yAxis->setRange(0.0, MaximumConfidence);
    yAxis->setLabel(QStringLiteral("Confidence [-]"));

    replot(QCustomPlot::rpRefreshHint);
}

QCPTextElement* QDistanceBars::addInfoRow(const QString& prefix)
{
    auto* row = new QCPTextElement(this, prefix);
    row->setLayer(legend->layer());
    if (legend->hasElement(0, 0))
        legend->insertRow(0);
    legend->addElement(0, 0, row);
    return row;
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
}

void QDistanceBars::addBar(double distance, double confidence, QColor colour)
{
    if (itsConfidenceThreshold > confidence)
        return;

    const double key = std::min(distance, itsMaximumDistance);
    const double value = std::min(confidence, MaximumConfidence);

    auto* bar = new QCPBars(xAxis, yAxis);
    bar->setPen(Qt::NoPen);
    bar->setBrush(QBrush(colour, Qt::SolidPattern));
    bar->setWidth(itsMaximumDistance / theBarWidthDivisor);
    bar->setData(QVector<double>{key}, QVector<double>{value}, true);
}

void QDistanceBars::setPhotonCountObject(unsigned int count)
{
    itsPhotonCountObject->setText(thePhotonCountObjectPrefix + QString::number(count));
}

void QDistanceBars::setPhotonCountReference(unsigned int count)
{
    itsPhotonCountReference->setText(thePhotonCountReferencePrefix + QString::number(count));
}

void QDistanceBars::setBackgroundLight(unsigned int value)
{
    itsBackgroundLight->setText(theBackgroundLightPrefix + QString::number(value));
}

void QDistanceBars::setTemperature(qint8 celsius)
{
    itsTemperature->setText(theTemperaturePrefix + QString::number(static_cast<int>(celsius))
                            + QStringLiteral("\u00B0C"));
}

void QDistanceBars::showResults(const GetResultsCommand& results)
{
    clearBars();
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
    setPhotonCountReference(results.referencePhotonCount());
    setPhotonCountObject(results.photonCount());
    setBackgroundLight(results.backgroundLight());
    setTemperature(results.temperature());
}

void QDistanceBars::addBars()
{
    for (const Bar& bar : qAsConst(itsPendingBars))
        addBar(bar.distance, bar.confidence, bar.colour);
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

// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef QDISTANCEBARS_H
#define QDISTANCEBARS_H

#include <qcustomplot.h>

#include <QPointer>

class GetResultsCommand;

// Bar chart of the last result frame: one bar per reported object, placed at
// its distance, as high as its confidence, coloured by its zone; four rows of
// per-frame figures sit in the top right corner.
class QDistanceBars : public QCustomPlot
{
    Q_OBJECT

public:
    static constexpr double DefaultMaximumDistance = 2500.0;
    static constexpr double MaximumConfidence = 255.0;

    explicit QDistanceBars(QWidget* owner = nullptr);

    void setMaximumDistance(double millimetres);
    double maximumDistance() const;
    void setConfidenceThreshold(int threshold);
    int confidenceThreshold() const;

    void clearBars();
    void addBar(double distance, double confidence, QColor colour);

    // A frame was asked for: the bars shown so far go at the next refresh()
    // unless showResults() brings the frame first. Unlike clearBars() this
    // keeps the bars to be reused by the frame.
    void expectResults();
    // Repaints what a frame changes: the bars and the info rows, on their
    // own buffered layer, over the axes and grid drawn before; a full replot
    // when the rows need more or less room than before.
    void refresh();

    void setPhotonCountObject(unsigned int count);
    void setPhotonCountReference(unsigned int count);
    void setBackgroundLight(unsigned int value);
    void setTemperature(qint8 celsius);

    // Fills the chart from a decoded frame: every zone's two objects in the
    // zone colours, then the four info rows. Does not repaint.
    // The zone mode is the command's (zoneColumns, zoneRows). On a page that
    // its shown window does not show (another tab), the bars are only kept,
    // and made when the page is shown.
    void showResults(const GetResultsCommand& results);

    QString photonCountObjectText() const;
    QString photonCountReferenceText() const;
    QString backgroundLightText() const;
    QString temperatureText() const;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Bar
    {
        double distance;
        double confidence;
        QColor colour;
    };

    struct InfoRow
    {
        QCPTextElement* element;
        // The text's extent when it was last laid out.
        QSize size;
    };

    QCPTextElement* addInfoRow(const QString& prefix);
    void setInfoText(QCPTextElement* element, const QString& text);
    void addBars();
    QCPBars* newBar();
    void placeBar(QCPBars* bar, double distance, double confidence, const QColor& colour) const;
    void keepInfoRowsOnTop();

    QPointer<QWidget> itsOwner;
    QCPTextElement* itsPhotonCountReference;
    QCPTextElement* itsPhotonCountObject;
    QCPTextElement* itsBackgroundLight;
    QCPTextElement* itsTemperature;
    double itsMaximumDistance;
    int itsConfidenceThreshold;
    // The bars of the last frame while the chart is out of sight.
    QVector<Bar> itsPendingBars;
    bool itsBarsPending;
    // Holds the bars and the info rows: a frame replots only this layer.
    QCPLayer* itsFrameLayer;
    QVector<InfoRow> itsInfoRows;
    // An info row's extent changed since the last full replot.
    bool itsLayoutStale;
    bool itsResultsExpected;
    // Background and the picture under the frame layer (grid), as painted
    // after the last full replot; null when outdated.
    QPixmap itsUnderlay;
};

#endif

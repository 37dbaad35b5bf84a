// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef HISTOGRAMDATA_H
#define HISTOGRAMDATA_H

#include <QVector>

#include <cmath>

// A histogram of 128 bins with one peak, like the sensor's return of one target.
inline QVector<double> peakHistogram(int peakBin, double height, double floor = 20.0)
{
    QVector<double> bins(128);
    for (int i = 0; i < bins.size(); ++i) {
        const double d = (i - peakBin) / 3.0;
        bins[i] = floor + height * std::exp(-d * d);
    }
    return bins;
}

#endif

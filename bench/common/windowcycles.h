// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef WINDOWCYCLES_H
#define WINDOWCYCLES_H

// The main window's controls as a benchmark sets them (zone mode,
// histograms, continuous mode) and a count of its cycles whose results frame
// was decoded; for the benchmarks that measure the window's cycle rate.

#include "mainwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>

#include <functional>

namespace WindowBench {

// The zone mode and histogram boxes as a user sets them.
inline void choose(MainWindow& window, const char* zoneMode, bool longRange, bool longReference)
{
    auto* pixels = window.findChild<QComboBox*>(QStringLiteral("cbPixels"));
    pixels->setCurrentIndex(pixels->findText(QString::fromLatin1(zoneMode)));
    window.findChild<QCheckBox*>(QStringLiteral("cbLongRange"))->setChecked(longRange);
    window.findChild<QCheckBox*>(QStringLiteral("cbLongReference"))->setChecked(longReference);
}

inline void setContinuous(MainWindow& window, bool on)
{
    window.findChild<QCheckBox*>(QStringLiteral("cbContinuousMode"))->setChecked(on);
}

// Watches the window's cycles. click() emits pressed before the cycle and
// clicked after it; the cycle resets the results command before it runs it,
// so a raw length tells that this cycle's answer was decoded.
class DecodedCycles
{
public:
    explicit DecodedCycles(MainWindow& window)
        : itsWindow(window)
    {
        auto* start = window.findChild<QPushButton*>(QStringLiteral("pbStart"));
        QObject::connect(start, &QPushButton::pressed, [this] {
            if (started)
                started();
            itsClock.start();
        });
        QObject::connect(start, &QPushButton::clicked, [this] {
            if (itsWindow.resultsCommand().rawLength() == 0) {
                ++failed;
                return;
            }
            ++cycles;
            ++decodedInAll;
            const qint64 ns = itsClock.nsecsElapsed();
            busyNs += ns;
            if (decoded)
                decoded();
        });
    }

    // Counts of one measurement; decodedInAll runs on.
    void reset()
    {
        cycles = 0;
        failed = 0;
        busyNs = 0;
    }

    // Called at the start of a cycle and after a decoded one.
    std::function<void()> started;
    std::function<void()> decoded;

    long long cycles = 0; // cycles whose results frame was decoded
    long long failed = 0; // cycles that ran but decoded no frame
    qint64 busyNs = 0;    // time spent in the decoded cycles
    long long decodedInAll = 0;

private:
    MainWindow& itsWindow;
    QElapsedTimer itsClock;
};

} // namespace WindowBench

#endif // WINDOWCYCLES_H

// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef MEASUREMENTLOOP_H
#define MEASUREMENTLOOP_H

#include "measurementcycle.h"

#include <QObject>

#include <cstdint>
#include <functional>

class QTimer;

// When the measurement cycle runs, without widgets: a tick every
// MeasurementCycle::IntervalMs, a cycle on each tick while measuring
// continuously or while counted measurements are pending, and calibration
// with the ticks paused. The window, a recorder or a test says what a cycle
// fetches and shows what it brings; everything here runs on one thread.
class MeasurementLoop : public QObject
{
    Q_OBJECT

public:
    // continuous: asked at every tick whether the user measures continuously.
    // The loop is held (see hold()) until release().
    MeasurementLoop(MeasurementCycle* cycle, std::function<bool()> continuous, QObject* parent = nullptr);
    ~MeasurementLoop() override;

    // The ticks. stop() lets the events already queued run, so a tick on its
    // way is not delivered into whatever paused the loop.
    void start();
    void stop();
    bool isRunning() const;
    // While held, start() does nothing: a replay owns the views, or the
    // owner is being built or taken down.
    void hold() { itsHeld = true; }
    void release() { itsHeld = false; }

    // One tick: due() when a cycle is due, idle() otherwise. A cycle
    // processes events, so a tick can arrive inside one; it is skipped, never
    // waited for and never nested.
    void measureWhenDue();
    // One cycle with `options`; false when it did nothing (no open stream, a
    // resting link). A cycle that ran is announced by measured(); then one
    // pending measurement is used up when the frame counts.
    bool measure(const MeasurementCycle::Options& options);

    // Counted measurements: a sequence or an automation client's requests.
    int pendingMeasurements() const { return itsPendingMeasurements; }
    void setPendingMeasurements(int count) { itsPendingMeasurements = count; }
    void addPendingMeasurement() { ++itsPendingMeasurements; }

    // Calibration operation 0 (new), 1 (clear) or 2 (read back), with the
    // ticks stopped around it when `pause`.
    void calibrate(uint8_t operation, bool pause);
    // The same with the ticks paused, for requests that can arrive while one
    // is served (the calibration processes events): such a request is
    // refused with an error report instead of running inside the first. False when refused.
    bool requestCalibration(uint8_t operation);

signals:
    // A tick found a cycle due; whoever runs it calls measure().
    void due();
    // A tick found nothing to measure.
    void idle();
    // A cycle ran; its frame is in the cycle's commands.
    void measured();
    // A pending measurement was used up.
    void sequenceAdvanced();
    void calibrationStarted();
    void calibrationFinished(uint8_t operation);
    // An "#ERR;" line, without line end.
    void errorReported(const QString& report);

private:
    MeasurementCycle* itsCycle;
    std::function<bool()> itsContinuous;
    QTimer* itsTimer;
    bool itsHeld;
    // Set while a tick is served or a requested calibration runs: both process events.
    bool itsInTick;
    bool itsCalibrating;
    int itsPendingMeasurements;
};

#endif // MEASUREMENTLOOP_H

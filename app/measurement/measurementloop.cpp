// SPDX-License-Identifier: GPL-3.0-or-later
#include "measurementloop.h"

#include <QCoreApplication>
#include <QTimer>

#include <utility>

// Ticks from the timer call measureWhenDue, which only announces whether a cycle is due; whoever
// listens to due() then calls measure() with its own options, and measure() runs the cycle and
// uses up one pending measurement when its frame counts. Calibration goes through the same cycle
// with the timer stopped around it and restarted afterwards. The loop starts held, so start() does
// nothing until release() is called.
MeasurementLoop::MeasurementLoop(MeasurementCycle* cycle, std::function<bool()> continuous, QObject* parent)
    : QObject(parent),
      itsCycle(cycle),
      itsContinuous(std::move(continuous)),
      itsTimer(new QTimer(this)),
      itsHeld(true),
      itsInTick(false),
      itsCalibrating(false),
      itsPendingMeasurements(0)
{
    connect(itsTimer, &QTimer::timeout, this, &MeasurementLoop::measureWhenDue);
}

MeasurementLoop::~MeasurementLoop() = default;

void MeasurementLoop::start()
{
    if (!itsHeld && !itsTimer->isActive())
        itsTimer->start(MeasurementCycle::IntervalMs);
}

void MeasurementLoop::stop()
{
    if (!itsTimer->isActive())
        return;
    itsTimer->stop();
    QCoreApplication::processEvents();
}

bool MeasurementLoop::isRunning() const
{
    return itsTimer->isActive();
}

void MeasurementLoop::measureWhenDue()
{
    // A tick delivered while a cycle or idle handler is still processing events returns here; the
    // flag is cleared only after the listener of due() or idle() has returned.
    if (itsInTick)
        return;
    itsInTick = true;
    if (itsContinuous() || itsPendingMeasurements > 0)
        emit due();
    else
        emit idle();
    itsInTick = false;
}

bool MeasurementLoop::measure(const MeasurementCycle::Options& options)
{
    if (!itsCycle->run(options))
        return false;
    emit measured();
    // A repeated frame uses up nothing: with 3 pending and a repeated frame, 3 stay pending, and
    // sequenceAdvanced is not emitted.
    if (itsPendingMeasurements > 0 && itsCycle->frameCounts()) {
        --itsPendingMeasurements;
        emit sequenceAdvanced();
    }
    return true;
}

void MeasurementLoop::calibrate(uint8_t operation, bool pause)
{
    if (pause)
        stop();
    emit calibrationStarted();
    itsCycle->calibrate(operation);
    emit calibrationFinished(operation);
    // start() restarts the ticks only if the loop has not been held meanwhile.
    if (pause)
        start();
}

bool MeasurementLoop::requestCalibration(uint8_t operation)
{
    // Waiting for the first request here would never end: it waits for us.
    if (itsCalibrating) {
        emit errorReported(QStringLiteral("#ERR;Retrieve calibration data. Calibration already running."));
        return false;
    }
    // The flag stays set for the whole calibration, so a request arriving through the events it
    // processes is refused at the check above.
    itsCalibrating = true;
    calibrate(operation, true);
    itsCalibrating = false;
    return true;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "replayplayer.h"

#include "zonemode.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

// A monotonic millisecond clock that starts on its first call. Only differences between its
// readings matter, because restartClock stores a reading as the anchor and playClock subtracts it.
qint64 steadyClock()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

} // namespace

// Built once, in the order the speed choice lists it. Index NormalSpeedIndex (2) is ×1. The last
// entry's factor 0 makes tick skip pacing and msUntil return 0.
const QVector<ReplayPlayer::Speed>& ReplayPlayer::speeds()
{
    static const QVector<Speed> table = {
        {"\u00d70.25", 0.25}, {"\u00d70.5", 0.5}, {"\u00d71", 1.0},
        {"\u00d72", 2.0},     {"\u00d74", 4.0},   {"as fast as possible", 0.0},
    };
    return table;
}

// Position -1 stands before the first frame, and the zone mode stays null until a frame is shown.
ReplayPlayer::ReplayPlayer(QObject* parent)
    : QObject(parent),
      itsPosition(-1),
      itsSpeedIndex(NormalSpeedIndex),
      itsZoneMode(nullptr),
      itsPlaying(false),
      itsClock(&steadyClock),
      itsAnchorWall(0),
      itsAnchor(0)
{
    // Each tick arms the timer for the one next due frame, so the timer never repeats by itself.
    itsTimer.setSingleShot(true);
    // Frames are due to the millisecond; a coarse timer would bunch them.
    itsTimer.setTimerType(Qt::PreciseTimer);
    connect(&itsTimer, &QTimer::timeout, this, &ReplayPlayer::tick);
}

ReplayPlayer::~ReplayPlayer() = default;

// Play times add up the clamped gaps between log timestamps. For example, times 1000, 1200, 5000
// and 4900 give 0, 200, 1200 (the gap of 3800 plays as 1000) and 1200 (the backward step plays as
// 0).
bool ReplayPlayer::open(const QString& fileName)
{
    close();
    if (!itsReader.open(fileName))
        return false;
    itsFileName = fileName;
    const int count = itsReader.frameCount();
    itsPlayTimes.resize(count);
    qint64 time = 0;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            time += std::clamp<qint64>(itsReader.frameTime(i) - itsReader.frameTime(i - 1), 0, LongestPauseMs);
        itsPlayTimes[i] = time;
    }
    return true;
}

// Pausing first stops the timer before the reader closes. The zone mode pointer refers to the
// reader's frames, so it is cleared along with them.
void ReplayPlayer::close()
{
    pause();
    itsReader.close();
    itsFileName.clear();
    itsPlayTimes.clear();
    itsPosition = -1;
    itsZoneMode = nullptr;
}

qint64 ReplayPlayer::playTime(int index) const
{
    return index >= 0 && index < itsPlayTimes.size() ? itsPlayTimes.at(index) : 0;
}

// The timer is stopped even when already paused; the signal goes out only on a real change.
void ReplayPlayer::setPlaying(bool playing)
{
    if (!playing)
        itsTimer.stop();
    if (playing == itsPlaying)
        return;
    itsPlaying = playing;
    emit playingChanged(playing);
}

void ReplayPlayer::play()
{
    if (!isOpen() || itsPlaying)
        return;
    // From the last frame, playing starts over: -1 makes the first tick show frame 0.
    if (itsPosition >= frameCount() - 1)
        itsPosition = -1;
    setPlaying(true);
    restartClock();
    // The first frame is shown from the event loop, not inside play().
    itsTimer.start(0);
}

void ReplayPlayer::pause()
{
    setPlaying(false);
}

void ReplayPlayer::step()
{
    pause();
    if (itsPosition + 1 < frameCount())
        show(itsPosition + 1);
}

void ReplayPlayer::seek(int index)
{
    if (!isOpen())
        return;
    // isOpen() guarantees at least one frame, so the clamp range is never empty. Playing
    // re-anchors at the frame sought, so later frames are due relative to it.
    show(std::clamp(index, 0, frameCount() - 1));
    if (itsPlaying) {
        restartClock();
        itsTimer.start(0);
    }
}

void ReplayPlayer::setSpeedIndex(int index)
{
    // Re-anchoring at the shown frame starts the wait for the next frame over at the new factor.
    itsSpeedIndex = std::clamp(index, 0, int(speeds().size()) - 1);
    if (itsPlaying) {
        restartClock();
        itsTimer.start(0);
    }
}

void ReplayPlayer::setClock(Clock clock)
{
    itsClock = clock ? clock : &steadyClock;
    if (itsPlaying)
        restartClock();
}

void ReplayPlayer::restartClock()
{
    // The frame shown is where the clock stands; the first frame is due at once.
    itsAnchor = itsPosition >= 0 ? itsPlayTimes.at(itsPosition) : 0;
    itsAnchorWall = itsClock();
}

qint64 ReplayPlayer::playClock() const
{
    // For example, anchor 200, 300 ms of wall time and ×2 give play time 800.
    return itsAnchor + qint64(double(itsClock() - itsAnchorWall) * speedFactor());
}

// For example, play times 0, 200, 400, 600 with position 0 and now 450 give frame 2, passing over
// frame 1. The result is never beyond the last frame, and position -1 starts at 0.
int ReplayPlayer::dueFrame(const QVector<qint64>& playTimes, int position, qint64 now)
{
    int next = std::max(position + 1, 0);
    const int last = playTimes.size() - 1;
    while (next < last && playTimes.at(next + 1) <= now)
        ++next;
    return next;
}

int ReplayPlayer::msUntil(qint64 due, qint64 now, double factor)
{
    if (due <= now || factor <= 0)
        return 0;
    // Rounding up keeps the timer from firing before the frame is due; the cap keeps the value
    // within int. For example, due 600, now 450 at ×0.5 gives 300.
    return int(std::min<double>(std::ceil(double(due - now) / factor), 1e9));
}

void ReplayPlayer::tick()
{
    if (!itsPlaying || !isOpen())
        return;
    const int last = frameCount() - 1;
    const double factor = speedFactor();
    int next = itsPosition + 1;
    if (next > last) {
        setPlaying(false);
        emit finished();
        return;
    }
    if (factor > 0) {
        // Frames whose time has passed while the listeners worked are passed over.
        const qint64 now = playClock();
        // Not due yet, for example after a seek or a change of speed: the timer is rearmed and
        // nothing is shown.
        if (itsPlayTimes.at(next) > now) {
            itsTimer.start(msUntil(itsPlayTimes.at(next), now, factor));
            return;
        }
        next = dueFrame(itsPlayTimes, itsPosition, now);
    }
    show(next);
    if (!itsPlaying) // a listener paused or closed
        return;
    if (itsPosition >= last) {
        setPlaying(false);
        emit finished();
        return;
    }
    // With factor 0 the next tick is queued at once, so the event loop runs between frames.
    itsTimer.start(factor > 0 ? msUntil(itsPlayTimes.at(itsPosition + 1), playClock(), factor) : 0);
}

void ReplayPlayer::show(int index)
{
    // The position is set before the read, so after a failure it stays on the frame that failed.
    itsPosition = index;
    if (!itsReader.readFrame(index, &itsResults)) {
        // A file cut back or rewritten fails frame after frame: one report, then the user decides.
        pause();
        emit errorReported(QStringLiteral("Replay: the result frame of line %1 of \"%2\" cannot be read again "
                                          "(the file changed since it was opened); the replay is paused.")
                               .arg(itsReader.frameLine(index))
                               .arg(QFileInfo(itsFileName).fileName()));
        return;
    }
    const ZoneMode& mode = itsReader.frameZoneMode(index);
    // Zone modes are compared by address: a change is announced only when the reader hands back a
    // different object.
    if (&mode != itsZoneMode) {
        itsZoneMode = &mode;
        emit zoneModeChanged(mode);
    }
    // Request before receipt, in the order the measurement cycle emits them.
    emit resultsRequested();
    emit resultsReceived(itsResults);
    const int histograms = itsReader.histogramCount(index);
    if (histograms > 0) {
        emit histogramsRequested();
        for (int h = 0; h < histograms; ++h) {
            // A histogram that cannot be read is left out, but histogramsReceived still closes the
            // set.
            if (itsReader.readHistogram(index, h, &itsHistogram))
                emit histogramReceived(itsHistogram);
        }
        emit histogramsReceived();
    }
    emit frameShown(index);
}

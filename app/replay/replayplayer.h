// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef REPLAYPLAYER_H
#define REPLAYPLAYER_H

#include "gethistogramcommand.h"
#include "getresultscommand.h"
#include "measurementlogreader.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVector>

struct ZoneMode;

// A recorded measurement log as a source of frames beside the module: it
// plays the log's frames, paced by their timestamps, through the same signals
// the measurement cycle gives its listeners (see MeasurementCycle), so the
// views cannot tell a replayed frame from a measured one.
//
// Playing keeps to the log's time at the chosen speed: when the listeners
// take longer than the log's frames are apart, frames are passed over so that
// the position keeps up with the clock (single steps and "as fast as
// possible" show every frame). A pause in the log longer than LongestPauseMs
// (logging stopped and started again, a clock that was set) plays as
// LongestPauseMs; timestamps that run backwards play as no pause.
class ReplayPlayer : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 LongestPauseMs = 1000;

    // The speeds offered, in the order a choice lists them; factor 0 plays
    // every frame as soon as the last one is shown.
    struct Speed
    {
        const char* text; // UTF-8
        double factor;
    };
    static const QVector<Speed>& speeds();
    static constexpr int NormalSpeedIndex = 2;

    explicit ReplayPlayer(QObject* parent = nullptr);
    ~ReplayPlayer() override;

    // Reads the log (see MeasurementLogReader) and stands before its first
    // frame, paused. False with the reader's errorString() when refused; the
    // log open before is closed either way.
    bool open(const QString& fileName);
    void close();
    bool isOpen() const { return itsReader.frameCount() > 0; }
    QString fileName() const { return itsFileName; }
    const MeasurementLogReader& reader() const { return itsReader; }

    int frameCount() const { return itsReader.frameCount(); }
    // The frame shown last; -1 before the first.
    int position() const { return itsPosition; }
    bool isPlaying() const { return itsPlaying; }
    // Index into speeds().
    int speedIndex() const { return itsSpeedIndex; }
    double speedFactor() const { return speeds().at(itsSpeedIndex).factor; }
    // The zone mode of the frames shown last; null before the first.
    const ZoneMode* zoneMode() const { return itsZoneMode; }
    // The time a frame is due after the first one at ×1, ms.
    qint64 playTime(int index) const;
    // While playing: how long until the next frame is looked at, ms; -1 otherwise.
    int msUntilNextFrame() const { return itsPlaying ? itsTimer.remainingTime() : -1; }

    // The clock that paces playing, in ms; tests step it by hand. Null
    // restores the steady clock.
    using Clock = qint64 (*)();
    void setClock(Clock clock);

    // The frame to show at play time `now` after frame `position` (-1: none
    // yet): the last one whose time has come, passing over the ones before
    // it; position + 1 when none has come yet.
    static int dueFrame(const QVector<qint64>& playTimes, int position, qint64 now);
    // Wall time until play time `due` at `factor` when it is `now`; 0 when past.
    static int msUntil(qint64 due, qint64 now, double factor);

public slots:
    // From the frame after the one shown; from the first again when the last is shown.
    void play();
    void pause();
    // Pauses and shows the next frame.
    void step();
    // Shows frame `index` (clamped to the log); playing goes on from there.
    void seek(int index);
    void setSpeedIndex(int index);

signals:
    // The measurement cycle's signals, for each frame shown.
    void resultsRequested();
    void resultsReceived(const GetResultsCommand& results);
    void histogramsRequested();
    void histogramReceived(const GetHistogramCommand& histogram);
    void histogramsReceived();
    // Before the first frame shown and before each frame of another zone mode.
    void zoneModeChanged(const ZoneMode& mode);
    // After a frame's signals: the listeners may repaint.
    void frameShown(int index);
    void playingChanged(bool playing);
    // The last frame was shown while playing.
    void finished();
    // A frame the log no longer holds as it did when it was read; playing
    // pauses there.
    void errorReported(const QString& report);

private:
    void tick();
    void show(int index);
    void restartClock();
    void setPlaying(bool playing);
    qint64 playClock() const;

    MeasurementLogReader itsReader;
    QString itsFileName;
    // Per frame: when it is due at ×1, ms after the first frame.
    QVector<qint64> itsPlayTimes;
    int itsPosition;
    int itsSpeedIndex;
    const ZoneMode* itsZoneMode;
    QTimer itsTimer;
    bool itsPlaying;
    // Playing: wall time since the anchor, and the play time of the anchor.
    Clock itsClock;
    qint64 itsAnchorWall;
    qint64 itsAnchor;
    GetResultsCommand itsResults;
    GetHistogramCommand itsHistogram;
};

#endif // REPLAYPLAYER_H

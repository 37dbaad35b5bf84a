// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LINKHEALTH_H
#define LINKHEALTH_H

#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <deque>
#include <functional>

class GetResultsCommand;
class MeasurementCycle;

// How well the measurement runs, as a user judges a link: how many new frames
// per second actually arrive (not the timer's rate: a repeated frame or a
// failed cycle does not count), how long the module link takes per cycle,
// and how many exchanges with the module failed in the last minute.
//
// Fed by the measurement cycle's signals (follow()); what it notes costs a
// clock read and one slot of a fixed ring per frame and per cycle, nothing is
// allocated or formatted on that path. The figures are worked out on demand
// and published a few times a second (startPublishing()).
//
// Time comes from an injected millisecond clock (monotonic; the default is
// a QElapsedTimer), so tests step through time without waiting.
class LinkHealth : public QObject
{
    Q_OBJECT

public:
    using Clock = std::function<qint64()>;

    // Frame rate and link time are taken over the last RateWindowMs; failed
    // exchanges over the last FailureWindowMs. An event at time t is inside
    // a window of length w at time now while now - t < w.
    static constexpr qint64 RateWindowMs = 3000;
    static constexpr qint64 FailureWindowMs = 60000;
    // Per-frame and per-cycle history kept (far more than a window holds at
    // the timer's rate; beyond it the rate is taken over the newest ones).
    static constexpr int HistorySize = 256;
    static constexpr int PublishIntervalMs = 500;

    struct Figures
    {
        // (frames - 1) / (newest - oldest) over the new frames of the rate
        // window; 0 with fewer than two.
        double framesPerSecond = 0.0;
        // Mean link time of the cycles in the rate window, ms; NoCycle when
        // no cycle ran in it.
        double linkMsPerCycle = NoCycle;
        int failedExchanges = 0;

        static constexpr double NoCycle = -1.0;
        bool hasCycles() const { return linkMsPerCycle >= 0.0; }
        bool operator==(const Figures& other) const;
        bool operator!=(const Figures& other) const { return !(*this == other); }
    };

    explicit LinkHealth(QObject* parent = nullptr, Clock clock = Clock());
    ~LinkHealth() override;

    // Takes the frames, cycles and failed exchanges of `cycle`.
    void follow(const MeasurementCycle& cycle);

    // A frame the sensor measured anew (GetResultsCommand::isNewResult).
    void noteNewFrame();
    // A frame as the cycle hands it out; only a new one counts.
    void noteFrame(const GetResultsCommand& results);
    // One measurement cycle ended; the module link was busy for `linkMicroseconds` of it.
    void noteCycle(qint64 linkMicroseconds);
    void noteFailedExchange();

    Figures figures() const;

    // The automation record "#LINK;<timestamp>;<frames/s>;<link ms per cycle>;<failed exchanges>"
    // with its line end; the link time is empty when no cycle ran (docs/automation.md).
    static QString record(const Figures& figures, qint64 timestamp);

    // Emits figuresChanged when the figures differ from the last ones sent
    // (or none were sent since startPublishing).
    void publishIfChanged();
    // publishIfChanged at once and every PublishIntervalMs.
    void startPublishing();
    void stopPublishing();

signals:
    void figuresChanged(const LinkHealth::Figures& figures);

private:
    void forgetOldFailures(qint64 now);

    Clock itsClock;
    // Times of the newest new frames, oldest first from itsFrameStart.
    std::array<qint64, HistorySize> itsFrameTimes;
    int itsFrameStart;
    int itsFrameCount;
    struct Cycle
    {
        qint64 time;
        qint64 linkMicroseconds;
    };
    std::array<Cycle, HistorySize> itsCycles;
    int itsCycleStart;
    int itsCycleCount;
    // Failures are rare; a burst of them may outgrow any fixed ring, and
    // their count must stay exact.
    std::deque<qint64> itsFailureTimes;
    QTimer itsPublishTimer;
    Figures itsPublished;
    bool itsHasPublished;
};

Q_DECLARE_METATYPE(LinkHealth::Figures)

#endif // LINKHEALTH_H

#pragma once

#include <QTimer>
#include <QtGlobal>

#include <functional>

#include <optional>
#include <vector>
#include "common/clock.h"

namespace ovilar {

// The timed steps of one reader (polling, the half-second waits): nothing here sleeps. The
// serial adapter arms one timer for nextDue() and calls runDue(); tests advance their clock and
// call runDue() themselves.
class Timeline {
public:
    using Tag = int;

    // Reads the clock's monotonic milliseconds; tests move a test clock by hand.
    explicit Timeline(const Clock& clock);

    qint64 now() const { return clock_.elapsedMs(); }
    const Clock& clock() const { return clock_; }

    // Runs `action` once `delayMs` have passed. Several actions may share a tag.
    void schedule(qint64 delayMs, Tag tag, std::function<void()> action);
    void cancel(Tag tag);
    bool isScheduled(Tag tag) const;
    std::optional<qint64> nextDue() const;
    // Runs every action whose time has come, earliest first; actions may schedule others.
    void runDue();

    // Called whenever the next due time may have changed.
    std::function<void()> changed;

private:
    struct Entry {
        qint64 due;
        quint64 order;
        Tag tag;
        std::function<void()> action;
    };
    void notify() const;

    const Clock& clock_;
    std::vector<Entry> entries_;
    quint64 nextOrder_ = 0;
};

// Drives a timeline from the event loop with one timer armed for its next due time.
class TimelineTimer {
public:
    explicit TimelineTimer(Timeline& timeline);
    ~TimelineTimer();
    TimelineTimer(const TimelineTimer&) = delete;
    TimelineTimer& operator=(const TimelineTimer&) = delete;

private:
    void rearm();

    Timeline& timeline_;
    QTimer timer_;
};

}  // namespace ovilar

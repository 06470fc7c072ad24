/*
 * Keeps a list of timed actions against a clock and runs those whose time has come, without
 * waiting itself. A change to the list ends in notify(), through which TimelineTimer arms its
 * single-shot timer for the earliest entry. The timeout calls runDue(), whose closing notify()
 * arms the wait for what is left.
 */
#include "timeline.h"

#include <algorithm>

namespace ovilar {

Timeline::Timeline(const Clock& clock) : clock_(clock) {}

void Timeline::schedule(qint64 delayMs, Tag tag, std::function<void()> action) {
    entries_.push_back({now() + delayMs, nextOrder_++, tag, std::move(action)});
    notify();
}

void Timeline::cancel(Tag tag) {
    std::erase_if(entries_, [tag](const Entry& e) { return e.tag == tag; });
    notify();
}

bool Timeline::isScheduled(Tag tag) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [tag](const Entry& e) { return e.tag == tag; });
}

std::optional<qint64> Timeline::nextDue() const {
    if (entries_.empty())
        return std::nullopt;
    return std::min_element(entries_.begin(), entries_.end(),
                            [](const Entry& a, const Entry& b) { return a.due < b.due; })
        ->due;
}

void Timeline::runDue() {
    // Clock and list are read afresh on each turn, since an action takes time and may change the
    // list; one scheduled with delay 0 still runs in this call. Entries due at the same
    // millisecond run in the order they were scheduled.
    for (;;) {
        const qint64 time = now();
        auto next = entries_.end();
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->due <= time && (next == entries_.end() || std::tie(it->due, it->order) <
                                                                  std::tie(next->due, next->order)))
                next = it;
        }
        if (next == entries_.end())
            break;
        // Taken out before it runs: the action may schedule or cancel others.
        const std::function<void()> action = std::move(next->action);
        entries_.erase(next);
        action();
    }
    notify();
}

void Timeline::notify() const {
    if (changed)
        changed();
}

TimelineTimer::TimelineTimer(Timeline& timeline) : timeline_(timeline) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { timeline_.runDue(); });
    timeline_.changed = [this] { rearm(); };
    rearm();
}

TimelineTimer::~TimelineTimer() {
    // The hook holds this object, so it goes with it; the timeline must still exist here.
    timeline_.changed = nullptr;
}

void TimelineTimer::rearm() {
    const std::optional<qint64> due = timeline_.nextDue();
    if (!due) {
        timer_.stop();
        return;
    }
    constexpr qint64 kDay = 24 * 3600 * 1000;
    // An overdue entry gives a negative wait, raised to 0. A wait of three days is cut to one: the
    // timer fires, runDue() finds nothing due and its notify() arms the rest.
    timer_.start(int(std::clamp<qint64>(*due - timeline_.now(), 0, kDay)));
}

}  // namespace ovilar

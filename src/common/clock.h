#pragma once

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>

namespace ovilar {

// The time as the program reads it. Logic is handed a clock and never asks the system itself,
// so tests set the time. `now` is the local wall clock (stamps, dates, mail headers),
// `elapsedMs` a monotonic count for waits and time limits.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    virtual qint64 elapsedMs() const = 0;
    QDate today() const { return now().date(); }
};

// The system's clock, for the whole program.
const Clock& SystemClock();

// A clock a test sets and moves by hand; both readings move together.
class TestClock : public Clock {
public:
    explicit TestClock(QDateTime start = QDateTime(QDate(2026, 12, 16), QTime(19, 30)))
        : start_(std::move(start)) {}
    QDateTime now() const override { return start_.addMSecs(elapsed_); }
    qint64 elapsedMs() const override { return elapsed_; }
    void set(const QDateTime& now) { start_ = now.addMSecs(-elapsed_); }
    void advance(qint64 ms) { elapsed_ += ms; }

private:
    QDateTime start_;
    qint64 elapsed_ = 0;
};

}  // namespace ovilar

/*
 * Provides the system clock as one shared object, built on the first call, which is also when its
 * elapsed count starts.
 */
#include "clock.h"

namespace ovilar {

namespace {

class SystemClockImpl final : public Clock {
public:
    SystemClockImpl() { started_.start(); }
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    qint64 elapsedMs() const override { return started_.elapsed(); }

private:
    QElapsedTimer started_;
};

}  // namespace

const Clock& SystemClock() {
    static const SystemClockImpl clock;
    return clock;
}

}  // namespace ovilar

#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

// Registers work to run after the benchmarks, while the Qt application still exists (database
// connections must close before it goes).
void OnBenchmarksDone(std::function<void()> cleanup);

// Runs the event loop until `done` holds or `ms` have passed. Unlike QTest::qWaitFor it never
// sleeps past an event, so bytes on the line are handled the moment they arrive.
inline bool ServeUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

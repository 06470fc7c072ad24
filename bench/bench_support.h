#pragma once

#include <functional>

// Registers work to run after the benchmarks, while the Qt application still exists (database
// connections must close before it goes).
void OnBenchmarksDone(std::function<void()> cleanup);

// Entry point of the benchmark programs: a Qt application object for the database driver and
// for the windows some benchmarks drive offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <vector>

#include "bench_support.h"

namespace {
std::vector<std::function<void()>>& cleanups() {
    static std::vector<std::function<void()>> list;
    return list;
}
}  // namespace

void OnBenchmarksDone(std::function<void()> cleanup) {
    cleanups().push_back(std::move(cleanup));
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (auto it = cleanups().rbegin(); it != cleanups().rend(); ++it)
        (*it)();
    return 0;
}

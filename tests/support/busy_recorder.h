#pragma once

#include <vector>

#include "common/platform.h"

namespace ovilar::test {

// Records what the logic asks of the busy cursor while it lives.
struct BusyRecorder {
    BusyRecorder() : previous(SetBusyCursorHook([this](bool busy) { calls.push_back(busy); })) {}
    ~BusyRecorder() { SetBusyCursorHook(previous); }
    std::vector<bool> calls;
    BusyCursorHook previous;
};

}  // namespace ovilar::test

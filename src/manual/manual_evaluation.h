#pragma once

namespace ovilar {

// What the manual evaluation hands back to the result row: each value -1 when not given.
struct ManualEvaluationResult {
    double praezision = -1;
    double duell = -1;
    double total = -1;
    bool confirmed = false;
};

}  // namespace ovilar

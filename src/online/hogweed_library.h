#pragma once

#include <QString>

namespace ovilar {

// Loads nettle's hogweed, which checks and makes the signatures of program updates (on the
// first call). Empty when it has every function the program calls; otherwise why not, in German.
// Every signature function asks this first.
QString HogweedProblem();

}  // namespace ovilar

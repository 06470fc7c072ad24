#pragma once

#include <QString>

namespace ovilar {

// Loads libcurl (on the first call) and sets it up once. Empty when it is ready; otherwise why
// not, in German. Every use of libcurl asks this first.
QString CurlProblem();

}  // namespace ovilar

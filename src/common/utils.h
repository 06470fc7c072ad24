#pragma once

#include <QString>

namespace ovilar {

// The data folder without a trailing separator: $OVILAR_HOME when set, else the folder of the
// program file. Settings, the folder "Database", report templates and logs live in it.
QString ProgramDir();

}  // namespace ovilar

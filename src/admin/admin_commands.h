#pragma once

#include <QStringList>

namespace ovilar::admin {

// Runs one command of ovilar-admin; `arguments` starts with the command name.
// Returns the process exit status.
int RunCommand(const QStringList& arguments);

}  // namespace ovilar::admin

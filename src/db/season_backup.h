#pragma once

#include <QString>
#include <functional>

#include "tdm1.h"

namespace ovilar {

// Takes over a season file that an older Firebird wrote, delivered as a gbak backup: the
// machine's gbak restores it into a temporary file beside `target`, the program's upgrade steps
// bring it to Tdm1::ExpectedDBVersion, and only then it becomes `target`. `target` is a local
// path that must not exist yet. `progress` receives each step in German. Throws DatabaseError
// with a German message (and gbak's own reason) on any failure; nothing is left behind then.
void ImportSeasonBackup(const QString& backupFile, const QString& target,
                        const DatabaseAccount& account,
                        const std::function<void(const QString&)>& progress);

}  // namespace ovilar

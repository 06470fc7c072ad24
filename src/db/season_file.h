#pragma once

#include <QString>

#include "tdm1.h"

namespace ovilar {

// Creates an empty database file (page size 8192, SQL dialect 3, character set ISO8859_1).
// `databaseName` is a local path or server:path. Throws DatabaseError, for instance when the
// file exists already.
void CreateDatabaseFile(const QString& databaseName, const DatabaseAccount& account);

// Creates a season database at schema version 0 as the league office delivers it: the base
// schema and the one EINSTELLUNGEN row, no master data. Leaves `dm` connected to it.
void CreateBaseSeason(Tdm1& dm, const QString& databaseName, const DatabaseAccount& account);

}  // namespace ovilar

#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include "common/clock.h"
#include "tdm1.h"

namespace ovilar {

enum class SeasonContent {
    Empty,  // schema and the EINSTELLUNGEN row only
    Demo,   // one league with two groups, 9 clubs, 12 teams, reports of past rounds
    Large,  // 50,000 passes, 1,000 reports with 10,000 result rows (for benchmarks)
};

struct SeasonOptions {
    int schemaVersion = 0;  // 0 to Tdm1::ExpectedDBVersion
    SeasonContent content = SeasonContent::Empty;
    int auswertTyp = 0;  // evaluation type, stored from schema version 7 on
    QDate today = SystemClock().today();
};

// A club of the demo season with the password its official logs in with.
struct DemoClub {
    int vereinsNr;
    QString kurzname;
    QString passwort;
};

// The clubs of the demo season (the large season adds numbered clubs after them).
QList<DemoClub> DemoClubs();

// Creates a season database file as the league office delivers it (schema version 0, filled
// with master data for Demo and Large), then brings it to `options.schemaVersion` with the
// program's own upgrade steps and fills the columns those steps added with league values.
// Leaves `dm` connected to the new file.
void CreateSeason(Tdm1& dm, const QString& databaseName, const DatabaseAccount& account,
                  const SeasonOptions& options);

}  // namespace ovilar

#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include "db/tdm1.h"

namespace ovilar {

// One round a shooter shot for the club: a result row of a team of the club.
struct ShooterRound {
    int durchgangNr = 0;
    QDate wettkampftag;
    QString mannschaft;  // the club's team the shooter shot for
    double ringe = 0;
    bool zehntel = false;  // the report is scored in tenths
};

// What a shooter shot for the club this season.
struct ShooterStatistics {
    int passNr = 0;
    QString schuetze;            // empty for a pass number without a pass
    QList<ShooterRound> rounds;  // by round and match day
    double average = 0;
    double best = 0;
    bool zehntel = false;  // a round scored in tenths: the shooter's rings show one decimal
    int count() const { return static_cast<int>(rounds.size()); }
};

// The shooters who shot for a team of club `vereinsNr`, by name in German alphabetical order
// (umlauts with their vowels, whatever the computer's language) and pass number, whatever club
// their pass names first (a second club's shooter counts for the team he shot in). A row counts
// from its team's side of the report, so the home club's report brings in the guests' rounds.
// Rows without rings (not entered yet) are no rounds shot. When the home and the guest club both
// reported a match, the shooter's round counts once, from the club's own report. Throws
// DatabaseError.
QList<ShooterStatistics> ReadShooterStatistics(Tdm1& dm, int vereinsNr);

// Rings as the season scores them: one decimal (decimal comma) in tenths, whole rings otherwise.
QString RingsText(double ringe, bool zehntel);
// An average of rings: two decimals, decimal comma.
QString AverageText(double average);

// A rings axis from `min` to `max` with `tickCount` evenly spaced labels.
struct RingsAxis {
    double min = 0;
    double max = 0;
    int tickCount = 0;
};
// The rings axis for rings from `lowest` to `highest`: at least a ring of room either side (not
// below 0), at most six steps of a round size (1, 2, 5, 10, 20, 25, 50, 100 … rings), from a
// multiple of the step to a multiple of it, so that every label is a whole round number.
RingsAxis RingsAxisFor(double lowest, double highest);

}  // namespace ovilar

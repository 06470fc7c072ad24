#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include "db/records.h"
#include "db/tdm1.h"

namespace ovilar {

// The team number that stands for all teams of a club.
inline constexpr int kAlleMannschaften = 99;

// ---------------------------------------------------------------------------------------------
// Fixture selection (the logic of TfrAuswahl)

// A team's name as the fixtures spell it: the club's short name, a blank and the team number.
// Empty for kAlleMannschaften, which has no name of its own.
QString MannschaftName(const QString& kurzname, int mannschaftNr);

// The latest round that has begun on `datum`: the largest DURCHGANGNR over all fixtures whose
// match day is on or before `datum` (cuGetnextDurchgang); 0 when there is none.
int GetNextDurchgang(Tdm1& dm, const QDate& datum);

// What the selection dialog keeps and reads: the club, the team, the club's short name and,
// for a single team, the team name. The queries are read-only and run at each call.
class FixtureSelection {
public:
    FixtureSelection(Tdm1& dm, int vereinNr, int mannschaftNr, const QString& kurzname);

    int vereinNr() const { return vereinNr_; }
    int mannschaftNr() const { return mannschaftNr_; }
    const QString& kurzname() const { return kurzname_; }
    // Empty for all teams.
    const QString& mannschaftName() const { return mannschaftName_; }
    bool alleMannschaften() const { return mannschaftNr_ == kAlleMannschaften; }

    // The rounds in which the club plays, any team, ascending (qrDurchgang).
    QList<int> qrDurchgang() const;

    // The condition of qrMannschaft for round `durchgangNr`: the club plays home or away and,
    // for a single team, that team plays home or away.
    FixtureFilter dsMannschaftPrepareSQL(int durchgangNr) const;

    // The club's (or team's) fixtures of round `durchgangNr`, by match day (qrMannschaft).
    QList<FixtureRow> qrMannschaft(int durchgangNr) const;

    // The round to make current when the dialog opens: GetNextDurchgang on `heute` when it is
    // one of `durchgaenge`, else the first of `durchgaenge`; 0 when the list is empty.
    int StartDurchgang(const QList<int>& durchgaenge, const QDate& heute) const;

private:
    Tdm1& dm_;
    int vereinNr_;
    int mannschaftNr_;
    QString kurzname_;
    QString mannschaftName_;
};

// ---------------------------------------------------------------------------------------------
// Shooter search (the logic of TfrSuchen)

// The search text that stands for "nothing searched yet": the result stays empty.
inline constexpr char kKeinSuchtext[] = "-nix";
// Search texts must be longer than this.
inline constexpr int kMindestSuchlaenge = 3;

// The SCHUETZE parameter for what the search field holds: the text itself when it has more
// than two characters, otherwise kKeinSuchtext.
QString SuchText(const QString& eingabe);

// The passes of club `vereinsNr` or with it as second club whose name contains `schuetze` in
// any letter case, by name (qrSucheSchuetzen). The text is matched literally: "%", "_" and
// quotes are characters like any other; a text longer than any name finds nothing.
QList<PassRow> qrSucheSchuetzen(Tdm1& dm, const QString& schuetze, int vereinsNr);

// The state of the shooter search: the two parameters and the rows they give.
class ShooterSearch {
public:
    // Starts with SCHUETZE = kKeinSuchtext, so that nothing is listed.
    ShooterSearch(Tdm1& dm, int vereinsNr);

    // acSuchenExecute: takes the search field's text through SuchText and reads the result.
    // A failed read leaves the result empty and throws DatabaseError.
    void acSuchenExecute(const QString& eingabe);

    int vereinsNr() const { return vereinsNr_; }
    // The SCHUETZE parameter in use.
    const QString& schuetze() const { return schuetze_; }
    const QList<PassRow>& rows() const { return rows_; }

private:
    Tdm1& dm_;
    int vereinsNr_;
    QString schuetze_;
    QList<PassRow> rows_;
};

}  // namespace ovilar

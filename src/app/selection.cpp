#include "selection.h"
#include "db/records.h"

#include <QSqlQuery>

namespace ovilar {

QString MannschaftName(const QString& kurzname, int mannschaftNr) {
    if (mannschaftNr == kAlleMannschaften)
        return QString();
    return kurzname + QLatin1Char(' ') + QString::number(mannschaftNr);
}

int GetNextDurchgang(Tdm1& dm, const QDate& datum) {
    QSqlQuery query = dm.Execute(
        QStringLiteral("SELECT MAX(DURCHGANGNR) FROM WETTKAEMPFE WHERE WETTKAMPFTAG <= :Datum"),
        {{QStringLiteral("Datum"), datum}});
    // MAX over no rows is NULL, which reads as 0.
    return query.next() ? query.value(0).toInt() : 0;
}

// ---------------------------------------------------------------------------------------------

FixtureSelection::FixtureSelection(Tdm1& dm, int vereinNr, int mannschaftNr,
                                   const QString& kurzname)
    : dm_(dm),
      vereinNr_(vereinNr),
      mannschaftNr_(mannschaftNr),
      kurzname_(kurzname),
      mannschaftName_(MannschaftName(kurzname, mannschaftNr)) {}

QList<int> FixtureSelection::qrDurchgang() const {
    QSqlQuery query =
        dm_.Execute(QStringLiteral("SELECT DISTINCT DURCHGANGNR FROM WETTKAEMPFE "
                                   "WHERE HEIM_VEREINSNR = :VereinNr OR GAST_VEREINSNR = :VereinNr "
                                   "ORDER BY DURCHGANGNR"),
                    {{QStringLiteral("VereinNr"), vereinNr_}});
    QList<int> rounds;
    while (query.next())
        rounds.append(query.value(0).toInt());
    return rounds;
}

FixtureFilter FixtureSelection::dsMannschaftPrepareSQL(int durchgangNr) const {
    FixtureFilter filter{.durchgangNr = durchgangNr, .vereinsNr = vereinNr_};
    if (!alleMannschaften())
        filter.mannschaft = mannschaftName_;
    return filter;
}

QList<FixtureRow> FixtureSelection::qrMannschaft(int durchgangNr) const {
    return ReadFixtures(dm_, dsMannschaftPrepareSQL(durchgangNr));
}

int FixtureSelection::StartDurchgang(const QList<int>& durchgaenge, const QDate& heute) const {
    if (durchgaenge.isEmpty())
        return 0;
    const int next = GetNextDurchgang(dm_, heute);
    if (next > 0 && durchgaenge.contains(next))
        return next;
    return durchgaenge.first();
}

// ---------------------------------------------------------------------------------------------

namespace {

// Longer than any name column of a season database (the longest name domain is AS_255).
constexpr int kMaxSuchlaenge = 255;

}  // namespace

QString SuchText(const QString& eingabe) {
    return eingabe.size() >= kMindestSuchlaenge ? eingabe : QString::fromLatin1(kKeinSuchtext);
}

QList<PassRow> qrSucheSchuetzen(Tdm1& dm, const QString& schuetze, int vereinsNr) {
    // No name is longer than the statement's parameter.
    if (schuetze.size() > kMaxSuchlaenge)
        return {};
    // CONTAINING is the database's case-insensitive substring test; unlike LIKE it knows no
    // wildcards, so the text is searched exactly as typed. Without the cast the engine sizes
    // the parameter like the name column and refuses longer texts instead of finding nothing.
    // The pass number only keeps equal names in a stable order.
    QSqlQuery query = dm.Execute(
        QStringLiteral("SELECT PASSID, PASSNR, SCHUETZE, KURZNAME, VEREINSNR, ZWEITVEREINSNR "
                       "FROM PAESSE WHERE SCHUETZE CONTAINING CAST(:SCHUETZE AS VARCHAR(%1)) "
                       "AND (VEREINSNR = :VEREINSNR OR ZWEITVEREINSNR = :VEREINSNR) "
                       "ORDER BY SCHUETZE, PASSNR")
            .arg(kMaxSuchlaenge),
        {{column::SCHUETZE, schuetze}, {column::VEREINSNR, vereinsNr}});
    QList<PassRow> rows;
    while (query.next())
        rows.append(PassRowOf(query));
    return rows;
}

ShooterSearch::ShooterSearch(Tdm1& dm, int vereinsNr)
    : dm_(dm), vereinsNr_(vereinsNr), schuetze_(QString::fromLatin1(kKeinSuchtext)) {}

void ShooterSearch::acSuchenExecute(const QString& eingabe) {
    schuetze_ = SuchText(eingabe);
    rows_.clear();
    // A short text lists nothing, whatever the names hold: a name may well contain "-nix".
    if (eingabe.size() >= kMindestSuchlaenge)
        rows_ = qrSucheSchuetzen(dm_, schuetze_, vereinsNr_);
}

}  // namespace ovilar

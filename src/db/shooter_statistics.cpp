#include "shooter_statistics.h"

#include <QCollator>
#include <QHash>
#include <QLocale>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>

#include "db/records.h"

namespace ovilar {

namespace {

enum Column {
    cPassNr,
    cSchuetze,
    cDurchgangNr,
    cWettkampftag,
    cErgebnistyp,
    cHeimMannschaft,
    cGastMannschaft,
    cRinge,
    cZentelwertung,
    cWettkaempfeId,
    cErgebnisHeaderId,
    cMeldenderVerein,
};

QString text(const QSqlQuery& query, int column) {
    return query.isNull(column) ? QString() : query.value(column).toString();
}

// A row of the club's team and the report it comes from.
struct ReportedRound {
    ShooterRound round;
    int match = 0;  // the fixture; the report itself when it names none
    bool ownReport = false;
};

ReportedRound reportedRound(const QSqlQuery& q, int vereinsNr) {
    const bool heim = text(q, cErgebnistyp).trimmed() == SideLetter(Side::Heim);
    ReportedRound r;
    r.round.durchgangNr = q.value(cDurchgangNr).toInt();
    r.round.wettkampftag = q.value(cWettkampftag).toDate();
    r.round.mannschaft = text(q, heim ? cHeimMannschaft : cGastMannschaft);
    r.round.ringe = q.value(cRinge).toDouble();
    r.round.zehntel = text(q, cZentelwertung).trimmed() == QLatin1String("J");
    // Fixture ids are positive; a report without one stands for its own match.
    r.match = q.isNull(cWettkaempfeId) ? -q.value(cErgebnisHeaderId).toInt()
                                       : q.value(cWettkaempfeId).toInt();
    r.ownReport = !q.isNull(cMeldenderVerein) && q.value(cMeldenderVerein).toInt() == vereinsNr;
    return r;
}

QString decimalText(double value, int decimals) {
    return QString::number(value, 'f', decimals).replace(QLatin1Char('.'), QLatin1Char(','));
}

void summarise(ShooterStatistics& shooter) {
    double sum = 0;
    for (const ShooterRound& round : shooter.rounds) {
        sum += round.ringe;
        shooter.best = std::max(shooter.best, round.ringe);
        shooter.zehntel = shooter.zehntel || round.zehntel;
    }
    shooter.average = shooter.rounds.isEmpty() ? 0 : sum / shooter.rounds.size();
}

}  // namespace

QList<ShooterStatistics> ReadShooterStatistics(Tdm1& dm, int vereinsNr) {
    // The club's few reports come first and bring their rows through the rows' header index:
    // "+ 0" keeps the engine from reading every row of the season and looking up its header.
    // The order groups each shooter's rows, round by round; the names are put in order below,
    // as the engine compares them byte by byte.
    QSqlQuery q = dm.Execute(
        QStringLiteral(
            "SELECT E.PASSNR, P.SCHUETZE, H.DURCHGANGNR, H.WETTKAMPFTAG, E.ERGEBNISTYP, "
            "H.HEIM_MANNSCHAFT, H.GAST_MANNSCHAFT, E.RINGE, H.ZENTELWERTUNG, H.WETTKAEMPFEID, "
            "H.ERGEBNISHEADERID, H.VEREINSNR FROM ERGEBNISMELDUNGHEADER H "
            "JOIN ERGEBNISMELDUNG E ON E.ERGEBNISHEADERID = H.ERGEBNISHEADERID + 0 "
            "LEFT JOIN PAESSE P ON P.PASSNR = E.PASSNR "
            "WHERE (H.HEIM_VEREINSNR = :VEREINSNR OR H.GAST_VEREINSNR = :VEREINSNR) AND "
            "E.PASSNR IS NOT NULL AND E.RINGE > 0 AND "
            "((E.ERGEBNISTYP = :HEIM AND H.HEIM_VEREINSNR = :VEREINSNR) OR "
            "(E.ERGEBNISTYP = :GAST AND H.GAST_VEREINSNR = :VEREINSNR)) "
            "ORDER BY E.PASSNR, H.DURCHGANGNR, H.WETTKAMPFTAG, H.WETTKAEMPFEID, "
            "H.ERGEBNISHEADERID"),
        {{column::VEREINSNR, vereinsNr},
         {QStringLiteral("HEIM"), SideLetter(Side::Heim)},
         {QStringLiteral("GAST"), SideLetter(Side::Gast)}});

    QList<ShooterStatistics> shooters;
    // The shooter's rounds so far by match, with whether they came from the club's own report.
    QHash<int, std::pair<qsizetype, bool>> roundOfMatch;
    while (q.next()) {
        const int passNr = q.value(cPassNr).toInt();
        if (shooters.isEmpty() || shooters.last().passNr != passNr) {
            shooters.append({passNr, text(q, cSchuetze), {}, 0, 0, false});
            roundOfMatch.clear();
        }
        QList<ShooterRound>& rounds = shooters.last().rounds;
        const ReportedRound row = reportedRound(q, vereinsNr);
        if (const auto seen = roundOfMatch.constFind(row.match); seen != roundOfMatch.cend()) {
            // The same match reported by both clubs: the club's own report wins.
            const auto [index, ownReport] = *seen;
            if (row.ownReport && !ownReport) {
                rounds[index] = row.round;
                roundOfMatch.insert(row.match, {index, true});
            }
            continue;
        }
        roundOfMatch.insert(row.match, {rounds.size(), row.ownReport});
        rounds.append(row.round);
    }
    for (ShooterStatistics& shooter : shooters)
        summarise(shooter);
    const QCollator german(QLocale(QLocale::German, QLocale::Germany));
    std::sort(shooters.begin(), shooters.end(),
              [&german](const ShooterStatistics& a, const ShooterStatistics& b) {
                  const int byName = german.compare(a.schuetze, b.schuetze);
                  return byName != 0 ? byName < 0 : a.passNr < b.passNr;
              });
    return shooters;
}

QString RingsText(double ringe, bool zehntel) {
    return decimalText(ringe, zehntel ? 1 : 0);
}

QString AverageText(double average) {
    return decimalText(average, 2);
}

RingsAxis RingsAxisFor(double lowest, double highest) {
    constexpr int kMostSteps = 6;
    const double low = std::max(lowest - 1, 0.0);
    const double high = highest + 1;
    for (double power = 1;; power *= 10) {
        for (const double factor : {1.0, 2.0, 2.5, 5.0}) {
            const double step = factor * power;
            if (step != std::floor(step))
                continue;  // 2.5 rings would need a decimal
            const double min = std::floor(low / step) * step;
            const double max = std::ceil(high / step) * step;
            const int steps = int(std::lround((max - min) / step));
            if (steps <= kMostSteps)
                return {min, max, steps + 1};
        }
    }
}

}  // namespace ovilar

/*
 * Reads report headers, result rows, fixtures and passes from the database into plain structs. A
 * reader hands its SELECT with named parameters to Tdm1::Execute and copies the columns by
 * position, so a column list and the indexes that read it must change together. The small
 * converters at the top decide what NULL becomes: an empty text, 0 or nullopt. Readers of a single
 * row give nullopt when nothing matches, readers of several an empty list.
 */
#include "season_rows.h"

#include <QSqlQuery>

namespace ovilar {

namespace {

QString text(const QSqlQuery& query, int column) {
    return query.isNull(column) ? QString() : query.value(column).toString();
}

// CHAR columns (the J/N flags) arrive padded with blanks.
QString flag(const QSqlQuery& query, int column) {
    QString value = text(query, column);
    // Only blanks at the end go: "J  " becomes "J". NULL arrives here as an empty text and passes
    // through unchanged.
    while (value.endsWith(QLatin1Char(' ')))
        value.chop(1);
    return value;
}

// NULL and a stored 0 look the same afterwards. Where the difference matters, use optionalInteger.
int integer(const QSqlQuery& query, int column) {
    return query.isNull(column) ? 0 : query.value(column).toInt();
}

std::optional<int> optionalInteger(const QSqlQuery& query, int column) {
    return query.isNull(column) ? std::nullopt : std::optional<int>(query.value(column).toInt());
}

double real(const QSqlQuery& query, int column) {
    return query.isNull(column) ? 0.0 : query.value(column).toDouble();
}

}  // namespace

// The LEFT JOIN keeps a header whose competition is missing; its W columns are then NULL and read
// as 0. The club number comes from the header itself, although it stands last in the list, after
// the W columns.
std::optional<ReportHeaderRow> ReadReportHeader(Tdm1& dm, int ergebnisHeaderId) {
    QSqlQuery q = dm.Execute(
        QStringLiteral(
            "SELECT H.ERGEBNISHEADERID, H.WETTKAEMPFEID, H.DURCHGANGNR, H.WETTKAMPFTAG, "
            "H.WETTKAMPF_ID, H.HEIM_MANNSCHAFT, H.GAST_MANNSCHAFT, H.HEIM_RINGE, H.GAST_RINGE, "
            "H.HEIM_NICHTANGETRETTEN, H.GAST_NICHTANGETRETTEN, H.UNTERZEICHNET, H.BEMERKUNG, "
            "H.ZENTELWERTUNG, W.SCHEIBENTYP, W.SERIEN, W.SCHUSSPROSERIE, H.CHECKBEMERKUNG, "
            "W.MINST, W.MAXST, H.VEREINSNR "
            "FROM ERGEBNISMELDUNGHEADER H LEFT JOIN WETTKAEMPFE W ON "
            "W.WETTKAEMPFEID = H.WETTKAEMPFEID WHERE H.ERGEBNISHEADERID = :ERGEBNISHEADERID"),
        {{column::ERGEBNISHEADERID, ergebnisHeaderId}});
    // A new query stands before its first row, so next() both moves to the row and tells whether
    // there is one.
    if (!q.next())
        return std::nullopt;
    ReportHeaderRow h;
    h.ergebnisHeaderId = integer(q, 0);
    h.wettkaempfeId = integer(q, 1);
    h.durchgangNr = integer(q, 2);
    h.wettkampftag = q.value(3).toDate();
    h.wettkampfId = integer(q, 4);
    h.heimMannschaft = text(q, 5);
    h.gastMannschaft = text(q, 6);
    h.heimRinge = real(q, 7);
    h.gastRinge = real(q, 8);
    h.heimNichtAngetreten = flag(q, 9);
    h.gastNichtAngetreten = flag(q, 10);
    h.unterzeichnet = text(q, 11);
    h.bemerkung = text(q, 12);
    h.zehntel = flag(q, 13) == QLatin1String("J");
    h.scheibentyp = integer(q, 14);
    h.serien = integer(q, 15);
    h.schussProSerie = integer(q, 16);
    h.checkBemerkung = flag(q, 17).startsWith(QLatin1Char('J'));
    h.minSt = integer(q, 18);
    h.maxSt = integer(q, 19);
    h.vereinsNr = integer(q, 20);
    return h;
}

// The LEFT OUTER JOIN keeps a result whose pass number is not in PAESSE. Entry order rests on
// ERGEBNISMELDUNGID rising with each new row.
QList<ResultRow> ReadResultRows(Tdm1& dm, int ergebnisHeaderId, Side side) {
    QSqlQuery q = dm.Execute(
        QStringLiteral("SELECT E.PASSNR, P.SCHUETZE, E.RINGE, E.AK, E.ST, E.MW, E.SE, "
                       "E.SCHEIBENNR FROM ERGEBNISMELDUNG E "
                       "LEFT OUTER JOIN PAESSE P ON P.PASSNR = E.PASSNR "
                       "WHERE E.ERGEBNISHEADERID = :ERGEBNISHEADERID "
                       "AND E.ERGEBNISTYP = :ERGEBNISTYP ORDER BY E.ERGEBNISMELDUNGID"),
        {{column::ERGEBNISHEADERID, ergebnisHeaderId}, {column::ERGEBNISTYP, SideLetter(side)}});
    QList<ResultRow> rows;
    while (q.next()) {
        ResultRow row;
        row.side = side;
        row.passNr = integer(q, 0);
        row.schuetze = text(q, 1);
        row.ringe = real(q, 2);
        row.ak = flag(q, 3);
        row.st = flag(q, 4);
        row.mw = flag(q, 5);
        row.se = flag(q, 6);
        // An invalid QVariant stands for "not entered", so that a stored 0 remains a number of its
        // own.
        row.scheibenNr = q.isNull(7) ? QVariant() : QVariant(q.value(7).toInt());
        rows.append(row);
    }
    return rows;
}

// `condition` becomes part of the SQL text, so values belong in `params`. It must not be empty,
// because the WHERE before it is fixed. The braces below fill FixtureRow by position: its members,
// the columns and the indexes share one order.
QList<FixtureRow> ReadFixtures(Tdm1& dm, const QString& condition, const QVariantMap& params) {
    // The id only keeps fixtures of the same day in a stable order.
    QSqlQuery q = dm.Execute(
        QStringLiteral("SELECT WETTKAEMPFEID, DURCHGANGNR, WETTKAMPFTAG, HEIM_MANNSCHAFT, "
                       "GAST_MANNSCHAFT, HEIM_VEREINSNR, GAST_VEREINSNR, HEIM_MANNSCHAFT_ID, "
                       "GAST_MANNSCHAFT_ID, WETTKAMPF_ID, ZENTELWERTUNG FROM WETTKAEMPFE WHERE ") +
            condition + QStringLiteral(" ORDER BY WETTKAMPFTAG, WETTKAEMPFEID"),
        params);
    QList<FixtureRow> rows;
    while (q.next())
        rows.append({integer(q, 0), optionalInteger(q, 1), q.value(2).toDate(), text(q, 3),
                     text(q, 4), optionalInteger(q, 5), optionalInteger(q, 6),
                     optionalInteger(q, 7), optionalInteger(q, 8), optionalInteger(q, 9),
                     flag(q, 10)});
    return rows;
}

std::optional<FixtureRow> ReadFixture(Tdm1& dm, int wettkaempfeId) {
    const QList<FixtureRow> rows =
        ReadFixtures(dm, QStringLiteral("WETTKAEMPFEID = :WETTKAEMPFEID"),
                     {{column::WETTKAEMPFEID, wettkaempfeId}});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

QVariant SqlValue(const std::optional<int>& number) {
    // A null QVariant that still carries the type Int, so the parameter is bound as an integer
    // NULL; a present 0 is bound as 0.
    return number ? QVariant(*number) : QVariant(QMetaType(QMetaType::Int));
}

// The query must already stand on a row. A NULL second club becomes 0, which means none.
PassRow PassRowOf(const QSqlQuery& query) {
    return {integer(query, 0), integer(query, 1), text(query, 2),
            text(query, 3),    integer(query, 4), integer(query, 5)};
}

std::optional<PassRow> ReadPass(Tdm1& dm, int passNr) {
    QSqlQuery q = dm.Execute(QStringLiteral("SELECT PASSID, PASSNR, SCHUETZE, KURZNAME, VEREINSNR, "
                                            "ZWEITVEREINSNR FROM PAESSE WHERE PASSNR = :PASSNR"),
                             {{column::PASSNR, passNr}});
    if (!q.next())
        return std::nullopt;
    return PassRowOf(q);
}

}  // namespace ovilar

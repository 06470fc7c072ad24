#include "records.h"

#include <QSqlQuery>
#include <QStringList>

#include "tdm1.h"

namespace ovilar {

namespace {

// A column is given by its position or, where a query reads many, by its name.
template <typename Column>
QString text(const QSqlQuery& query, const Column& column) {
    return query.isNull(column) ? QString() : query.value(column).toString();
}

// CHAR columns (the J/N flags) arrive padded with blanks.
template <typename Column>
QString flag(const QSqlQuery& query, const Column& column) {
    QString value = text(query, column);
    while (value.endsWith(QLatin1Char(' ')))
        value.chop(1);
    return value;
}

template <typename Column>
int integer(const QSqlQuery& query, const Column& column) {
    return query.isNull(column) ? 0 : query.value(column).toInt();
}

std::optional<int> optionalInteger(const QSqlQuery& query, int column) {
    return query.isNull(column) ? std::nullopt : std::optional<int>(query.value(column).toInt());
}

template <typename Column>
double real(const QSqlQuery& query, const Column& column) {
    return query.isNull(column) ? 0.0 : query.value(column).toDouble();
}

}  // namespace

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
    if (!q.next())
        return std::nullopt;
    ReportHeaderRow h;
    h.ergebnisHeaderId = integer(q, column::ERGEBNISHEADERID);
    h.wettkaempfeId = integer(q, column::WETTKAEMPFEID);
    h.durchgangNr = integer(q, column::DURCHGANGNR);
    h.wettkampftag = q.value(column::WETTKAMPFTAG).toDate();
    h.wettkampfId = integer(q, column::WETTKAMPF_ID);
    h.heimMannschaft = text(q, column::HEIM_MANNSCHAFT);
    h.gastMannschaft = text(q, column::GAST_MANNSCHAFT);
    h.heimRinge = real(q, column::HEIM_RINGE);
    h.gastRinge = real(q, column::GAST_RINGE);
    h.heimNichtAngetreten = flag(q, column::HEIM_NICHTANGETRETTEN);
    h.gastNichtAngetreten = flag(q, column::GAST_NICHTANGETRETTEN);
    h.unterzeichnet = text(q, column::UNTERZEICHNET);
    h.bemerkung = text(q, column::BEMERKUNG);
    h.zehntel = flag(q, column::ZENTELWERTUNG) == QLatin1String("J");
    h.scheibentyp = integer(q, column::SCHEIBENTYP);
    h.serien = integer(q, column::SERIEN);
    h.schussProSerie = integer(q, column::SCHUSSPROSERIE);
    h.checkBemerkung = flag(q, column::CHECKBEMERKUNG).startsWith(QLatin1Char('J'));
    h.minSt = integer(q, column::MINST);
    h.maxSt = integer(q, column::MAXST);
    h.vereinsNr = integer(q, column::VEREINSNR);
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

QList<FixtureRow> ReadFixtures(Tdm1& dm, const FixtureFilter& filter) {
    // Every value is bound, never pasted into the statement.
    QStringList conditions;
    QVariantMap params;
    if (filter.wettkaempfeId) {
        conditions.append(QStringLiteral("WETTKAEMPFEID = :WETTKAEMPFEID"));
        params.insert(column::WETTKAEMPFEID, *filter.wettkaempfeId);
    }
    if (filter.durchgangNr) {
        conditions.append(QStringLiteral("DURCHGANGNR = :DURCHGANGNR"));
        params.insert(column::DURCHGANGNR, *filter.durchgangNr);
    }
    if (filter.vereinsNr) {
        conditions.append(
            QStringLiteral("(HEIM_VEREINSNR = :VEREINSNR OR GAST_VEREINSNR = :VEREINSNR)"));
        params.insert(column::VEREINSNR, *filter.vereinsNr);
    }
    if (filter.mannschaft) {
        conditions.append(
            QStringLiteral("(HEIM_MANNSCHAFT = :MANNSCHAFT OR GAST_MANNSCHAFT = :MANNSCHAFT)"));
        params.insert(QStringLiteral("MANNSCHAFT"), *filter.mannschaft);
    }
    const QString where =
        conditions.isEmpty() ? QString()
                             : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    // The id only keeps fixtures of the same day in a stable order.
    QSqlQuery q = dm.Execute(
        QStringLiteral("SELECT WETTKAEMPFEID, DURCHGANGNR, WETTKAMPFTAG, HEIM_MANNSCHAFT, "
                       "GAST_MANNSCHAFT, HEIM_VEREINSNR, GAST_VEREINSNR, HEIM_MANNSCHAFT_ID, "
                       "GAST_MANNSCHAFT_ID, WETTKAMPF_ID, ZENTELWERTUNG FROM WETTKAEMPFE") +
            where + QStringLiteral(" ORDER BY WETTKAMPFTAG, WETTKAEMPFEID"),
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
    const QList<FixtureRow> rows = ReadFixtures(dm, {.wettkaempfeId = wettkaempfeId});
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

#pragma once

#include <QDate>
#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <optional>

#include "db/records.h"
#include "db/tdm1.h"

namespace ovilar {

// A result report header with the layout of its competition, as the target window, the
// transfer files and the send checks read it. Text columns read NULL as empty; the J/N flags
// arrive without the blanks the driver pads CHAR columns with.
struct ReportHeaderRow {
    int ergebnisHeaderId = 0;
    int wettkaempfeId = 0;
    int durchgangNr = 0;
    QDate wettkampftag;
    int wettkampfId = 0;
    int vereinsNr = 0;  // the club that records the report
    QString heimMannschaft;
    QString gastMannschaft;
    double heimRinge = 0;
    double gastRinge = 0;
    QString heimNichtAngetreten;
    QString gastNichtAngetreten;
    QString unterzeichnet;
    QString bemerkung;
    bool checkBemerkung = false;  // CHECKBEMERKUNG: sent before, a change needs a remark
    bool zehntel = false;         // ZENTELWERTUNG
    // Of the competition (WETTKAEMPFE); 0 when the report has none.
    int scheibentyp = 0;
    int serien = 0;
    int schussProSerie = 0;
    int minSt = 0;
    int maxSt = 0;
};
// nullopt when there is no such header.
std::optional<ReportHeaderRow> ReadReportHeader(Tdm1& dm, int ergebnisHeaderId);

// A shooter's result row with the name of its pass (empty for a pass number without a PAESSE
// row); flags as in the header.
struct ResultRow {
    Side side = Side::Heim;
    int passNr = 0;
    QString schuetze;
    double ringe = 0;
    QString ak, st, mw, se;
    QVariant scheibenNr;  // null when not entered
};
// The rows of one team of a report in entry order.
QList<ResultRow> ReadResultRows(Tdm1& dm, int ergebnisHeaderId, Side side);

// A fixture (WETTKAEMPFE): who meets whom in which round, as the league office delivers it.
// What the office left empty stays empty (nullopt, a null date or text), so that a new report
// copies it as NULL and not as 0 or "".
struct FixtureRow {
    int wettkaempfeId = 0;
    std::optional<int> durchgangNr;
    QDate wettkampftag;
    QString heimMannschaft;
    QString gastMannschaft;
    std::optional<int> heimVereinsNr;
    std::optional<int> gastVereinsNr;
    std::optional<int> heimMannschaftId;
    std::optional<int> gastMannschaftId;
    std::optional<int> wettkampfId;
    QString zentelwertung;  // the J/N flag as stored
};
// The fixtures `condition` selects (a WHERE clause over WETTKAEMPFE with named parameters
// `params`), by match day and id.
QList<FixtureRow> ReadFixtures(Tdm1& dm, const QString& condition, const QVariantMap& params);
// nullopt when there is no such fixture.
std::optional<FixtureRow> ReadFixture(Tdm1& dm, int wettkaempfeId);
// The value to bind for a number that may be empty: NULL for nullopt.
QVariant SqlValue(const std::optional<int>& number);

// A shooter's pass (PAESSE): the club and an optional second club it may shoot for (0: none).
struct PassRow {
    int passId = 0;
    int passNr = 0;
    QString schuetze;
    QString kurzname;
    int vereinsNr = 0;
    int zweitVereinsNr = 0;
};
// nullopt when there is no pass with this number.
std::optional<PassRow> ReadPass(Tdm1& dm, int passNr);
// The pass of the current row of a PAESSE select of the columns PASSID, PASSNR, SCHUETZE,
// KURZNAME, VEREINSNR, ZWEITVEREINSNR, in this order.
PassRow PassRowOf(const QSqlQuery& query);

}  // namespace ovilar

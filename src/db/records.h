#pragma once

#include <QDate>
#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <optional>

namespace ovilar {

class Tdm1;

// The team of a result row. Its letter (ERGEBNISTYP) is always bound as a parameter.
enum class Side { Heim, Gast };
// Heim gives "H" and every other value "G". The letters also carry an order: sorting ERGEBNISTYP
// descending puts "H" before "G", which the CSV output relies on to list the home team first.
inline QString SideLetter(Side side) {
    return side == Side::Heim ? QStringLiteral("H") : QStringLiteral("G");
}

// The names of the season database's tables and of the columns the code reads and writes by
// name. SQL texts spell them out; everything else uses these.
namespace table {
// Holds one row per report; the rows of ERGEBNISMELDUNG point to it through ERGEBNISHEADERID. The
// two table names differ only in their ending, so take care which one goes to setTable.
inline const QString ERGEBNISMELDUNGHEADER = QStringLiteral("ERGEBNISMELDUNGHEADER");
inline const QString ERGEBNISMELDUNG = QStringLiteral("ERGEBNISMELDUNG");
inline const QString HANDAUSWERTUNG = QStringLiteral("HANDAUSWERTUNG");
}  // namespace table

namespace column {
// ERGEBNISMELDUNGHEADER (with its competition's columns in the report query)
inline const QString ERGEBNISHEADERID = QStringLiteral("ERGEBNISHEADERID");
inline const QString WETTKAEMPFEID = QStringLiteral("WETTKAEMPFEID");
inline const QString DURCHGANGNR = QStringLiteral("DURCHGANGNR");
inline const QString WETTKAMPFTAG = QStringLiteral("WETTKAMPFTAG");
inline const QString HEIM_RINGE = QStringLiteral("HEIM_RINGE");
inline const QString GAST_RINGE = QStringLiteral("GAST_RINGE");
inline const QString HEIM_NICHTANGETRETTEN = QStringLiteral("HEIM_NICHTANGETRETTEN");
inline const QString GAST_NICHTANGETRETTEN = QStringLiteral("GAST_NICHTANGETRETTEN");
inline const QString GESENDET = QStringLiteral("GESENDET");
inline const QString BEMERKUNG = QStringLiteral("BEMERKUNG");
inline const QString HEIM_VEREINSNR = QStringLiteral("HEIM_VEREINSNR");
inline const QString GAST_VEREINSNR = QStringLiteral("GAST_VEREINSNR");
inline const QString HEIM_MANNSCHAFT = QStringLiteral("HEIM_MANNSCHAFT");
inline const QString GAST_MANNSCHAFT = QStringLiteral("GAST_MANNSCHAFT");
inline const QString HEIM_MANNSCHAFT_ID = QStringLiteral("HEIM_MANNSCHAFT_ID");
inline const QString GAST_MANNSCHAFT_ID = QStringLiteral("GAST_MANNSCHAFT_ID");
inline const QString UNTERZEICHNET = QStringLiteral("UNTERZEICHNET");
inline const QString CHECKBEMERKUNG = QStringLiteral("CHECKBEMERKUNG");
inline const QString MAXRINGE = QStringLiteral("MAXRINGE");
inline const QString VEREINSNR = QStringLiteral("VEREINSNR");
inline const QString MINST = QStringLiteral("MINST");
inline const QString MAXST = QStringLiteral("MAXST");
inline const QString ZENTELWERTUNG = QStringLiteral("ZENTELWERTUNG");
inline const QString WETTKAMPF_ID = QStringLiteral("WETTKAMPF_ID");
// ERGEBNISMELDUNG (with the shooter's name from PAESSE)
inline const QString ERGEBNISMELDUNGID = QStringLiteral("ERGEBNISMELDUNGID");
inline const QString ERGEBNISTYP = QStringLiteral("ERGEBNISTYP");
inline const QString PASSNR = QStringLiteral("PASSNR");
inline const QString SCHUETZE = QStringLiteral("SCHUETZE");
inline const QString RINGE = QStringLiteral("RINGE");
inline const QString AK = QStringLiteral("AK");
inline const QString ST = QStringLiteral("ST");
inline const QString MW = QStringLiteral("MW");
inline const QString SE = QStringLiteral("SE");
inline const QString PRAEZISSION = QStringLiteral("PRAEZISSION");
inline const QString DUELL = QStringLiteral("DUELL");
inline const QString SCHEIBENNR = QStringLiteral("SCHEIBENNR");
// HANDAUSWERTUNG
inline const QString HANDAUSWERTUNGID = QStringLiteral("HANDAUSWERTUNGID");
inline const QString DURCHGANG = QStringLiteral("DURCHGANG");
inline const QString ANZAHL = QStringLiteral("ANZAHL");
// SAISON and EINSTELLUNGEN
inline const QString SAISONID = QStringLiteral("SAISONID");
inline const QString BEZEICHNUNG = QStringLiteral("BEZEICHNUNG");
inline const QString SPORTJAHR = QStringLiteral("SPORTJAHR");
inline const QString GAUNR = QStringLiteral("GAUNR");
inline const QString WETTKAMPFNR = QStringLiteral("WETTKAMPFNR");
inline const QString EINSTELLUNGENID = QStringLiteral("EINSTELLUNGENID");
inline const QString DBVERSION = QStringLiteral("DBVERSION");
inline const QString DATENVERSION = QStringLiteral("DATENVERSION");
inline const QString AUSWERTTYP = QStringLiteral("AUSWERTTYP");
inline const QString GROSSTERRING = QStringLiteral("GROSSTERRING");
inline const QString SCHUSSZAHLDURCHGANG1 = QStringLiteral("SCHUSSZAHLDURCHGANG1");
inline const QString SCHUSSZAHLDURCHGANG2 = QStringLiteral("SCHUSSZAHLDURCHGANG2");
// KOORDINATEN
inline const QString KOORDINATENID = QStringLiteral("KOORDINATENID");
inline const QString EINSCHUSS = QStringLiteral("EINSCHUSS");
inline const QString SERIE = QStringLiteral("SERIE");
inline const QString SERIEN = QStringLiteral("SERIEN");
inline const QString SCHUSSPROSERIE = QStringLiteral("SCHUSSPROSERIE");
inline const QString SCHEIBENTYP = QStringLiteral("SCHEIBENTYP");
inline const QString SCHEIBEDREHEN = QStringLiteral("SCHEIBEDREHEN");
inline const QString MASCHINENTYP = QStringLiteral("MASCHINENTYP");
inline const QString TEILERFAKTOR = QStringLiteral("TEILERFAKTOR");
inline const QString RINGWERT = QStringLiteral("RINGWERT");
inline const QString TEILER = QStringLiteral("TEILER");
}  // namespace column

// First row of SAISON.
struct SaisonRow {
    int saisonId = 0;
    QString bezeichnung;
    int sportjahr = 0;
    int gauNr = 0;
    int wettkampfNr = 0;
};

// The one row of EINSTELLUNGEN (columns that do not exist yet read as 0).
struct EinstellungenRow {
    int einstellungenId = 0;
    int dbVersion = 0;
    int datenVersion = 0;
    int auswertTyp = 0;
    double grossterRing = 0;
    int schusszahlDurchgang1 = 0;
    int schusszahlDurchgang2 = 0;
};

// Rows of the season database with the reads that fill them (season_rows.cpp).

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
// Which fixtures ReadFixtures selects: all the conditions given hold (none: every fixture).
struct FixtureFilter {
    std::optional<int> wettkaempfeId;
    std::optional<int> durchgangNr;
    std::optional<int> vereinsNr;       // the club plays home or away
    std::optional<QString> mannschaft;  // the team of this name plays home or away
};
// The fixtures `filter` selects, by match day and id.
QList<FixtureRow> ReadFixtures(Tdm1& dm, const FixtureFilter& filter);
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

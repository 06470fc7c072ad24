/*
 * Gives the rest of the program one spelling for the tables and columns of the season database,
 * and turns a Side into the letter stored in result rows. The names are plain QStrings, so they
 * serve as column lookups in a LiveDataset, as arguments to setTable and setFlagColumns, and in
 * places as SQL parameter names. SQL texts repeat the names by hand, so a changed string here must
 * change there too; the compiler can't notice a mismatch.
 */
#pragma once

#include <QString>

namespace ovilar {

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
// Links a report to its row in WETTKAEMPFE. It is a different column from WETTKAMPF_ID, which the
// CSV prints in its first field.
inline const QString WETTKAEMPFEID = QStringLiteral("WETTKAEMPFEID");
// Also the name of the parameter that limits the CSV to one value, so the placeholder in that SQL
// must keep the same spelling.
inline const QString DURCHGANGNR = QStringLiteral("DURCHGANGNR");
inline const QString WETTKAMPFTAG = QStringLiteral("WETTKAMPFTAG");
inline const QString HEIM_RINGE = QStringLiteral("HEIM_RINGE");
inline const QString GAST_RINGE = QStringLiteral("GAST_RINGE");
// Spelled exactly as in the SQL text. Column lookups compare strings, so another spelling here
// would no longer find the value.
inline const QString HEIM_NICHTANGETRETTEN = QStringLiteral("HEIM_NICHTANGETRETTEN");
inline const QString GAST_NICHTANGETRETTEN = QStringLiteral("GAST_NICHTANGETRETTEN");
// Not among the flag columns of the report query, so it is read as a plain value and not as
// "J"/"N".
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
// Comes from the joined WETTKAEMPFE row, as MINST does, and describes the competition rather than
// the report.
inline const QString MAXRINGE = QStringLiteral("MAXRINGE");
inline const QString VEREINSNR = QStringLiteral("VEREINSNR");
inline const QString MINST = QStringLiteral("MINST");
// Flag of the report, not of the single result row: "J" makes the CSV print the rings of all its
// rows with one decimal.
inline const QString ZENTELWERTUNG = QStringLiteral("ZENTELWERTUNG");
inline const QString WETTKAMPF_ID = QStringLiteral("WETTKAMPF_ID");
// ERGEBNISMELDUNG (with the shooter's name from PAESSE)
inline const QString ERGEBNISMELDUNGID = QStringLiteral("ERGEBNISMELDUNGID");
inline const QString ERGEBNISTYP = QStringLiteral("ERGEBNISTYP");
inline const QString PASSNR = QStringLiteral("PASSNR");
// Joined from PAESSE through PASSNR, so it is null when no pass has that number, and it is not
// written with the result row.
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

}  // namespace ovilar

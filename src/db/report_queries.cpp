/*
 * Configures LiveDatasets for editing and printing reports: one for the report headers, and one
 * per team for the result rows, which follow the header as details. Nothing is opened here; the
 * caller still binds :VereinNr on the header.
 */
#include "report_queries.h"

namespace ovilar {

void DefineReportHeaderQuery(LiveDataset& header) {
    // The inner join drops a report whose WETTKAEMPFEID has no match in WETTKAEMPFE. The sort
    // order is passed separately because setSelect expects the select without it.
    header.setSelect(
        QStringLiteral(
            "SELECT H.ERGEBNISHEADERID, H.WETTKAEMPFEID, H.DURCHGANGNR, H.WETTKAMPFTAG, "
            "H.HEIM_RINGE, H.GAST_RINGE, H.HEIM_NICHTANGETRETTEN, H.GAST_NICHTANGETRETTEN, "
            "H.GESENDET, H.BEMERKUNG, H.HEIM_VEREINSNR, H.GAST_VEREINSNR, H.HEIM_MANNSCHAFT, "
            "H.GAST_MANNSCHAFT, H.HEIM_MANNSCHAFT_ID, H.GAST_MANNSCHAFT_ID, H.WETTKAMPF_ID, "
            "H.UNTERZEICHNET, H.CHECKBEMERKUNG, W.MAXRINGE, W.LIGA, W.GRUPPE, H.VEREINSNR, "
            "W.LIGAGRUPPE_ID, W.MAXST, W.MINST, H.ZENTELWERTUNG FROM ERGEBNISMELDUNGHEADER H "
            "JOIN WETTKAEMPFE W ON W.WETTKAEMPFEID = H.WETTKAEMPFEID "
            "WHERE H.VEREINSNR = :VereinNr"),
        QStringLiteral("H.ERGEBNISHEADERID"));
    header.setTable(table::ERGEBNISMELDUNGHEADER, column::ERGEBNISHEADERID,
                    Generator::ErgebnismeldungHeader);
    header.setFlagColumns({column::HEIM_NICHTANGETRETTEN, column::GAST_NICHTANGETRETTEN,
                           column::CHECKBEMERKUNG, column::ZENTELWERTUNG});
}

void DefineResultRowsQuery(LiveDataset& rows, LiveDataset& header, Side side) {
    rows.setSelect(
        QStringLiteral("SELECT E.ERGEBNISMELDUNGID, E.ERGEBNISHEADERID, E.ERGEBNISTYP, E.PASSNR, "
                       "P.SCHUETZE, E.RINGE, E.AK, E.ST, E.MW, E.SE, E.PRAEZISSION, E.DUELL, "
                       "E.SCHEIBENNR FROM ERGEBNISMELDUNG E LEFT JOIN PAESSE P "
                       "ON P.PASSNR = E.PASSNR WHERE E.ERGEBNISTYP = :ERGEBNISTYP AND "
                       "E.ERGEBNISHEADERID = :ERGEBNISHEADERID"),
        QStringLiteral("E.ERGEBNISMELDUNGID"));
    // Fixes the dataset to one team, for example "H" for Side::Heim. It filters the rows; no
    // default for ERGEBNISTYP is set here.
    rows.setParam(column::ERGEBNISTYP, SideLetter(side));
    rows.setTable(table::ERGEBNISMELDUNG, column::ERGEBNISMELDUNGID, Generator::Ergebnismeldung);
    rows.setFlagColumns({column::AK, column::ST, column::MW, column::SE});
    // One name plays three roles: the master's column, the parameter and the link column. With
    // header 7 current, the select gets 7 and new rows carry 7.
    rows.setMaster(&header, column::ERGEBNISHEADERID, column::ERGEBNISHEADERID,
                   column::ERGEBNISHEADERID);
}

}  // namespace ovilar

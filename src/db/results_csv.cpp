/*
 * Exports result rows as semicolon-separated text. The structure version is checked first, then
 * one query delivers the rows already sorted, and each becomes a line of formatted and quoted
 * fields. Writing to disk is a thin step on top.
 */
#include "results_csv.h"

#include <QSqlQuery>
#include <QStringList>

#include "common/utils.h"
#include "db/records.h"

namespace ovilar {

namespace {

// A field as spreadsheets read it back: quoted when it holds a separator, a quote or a line
// break, with its quotes doubled.
QString csvField(const QString& value) {
    if (!value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('"')) &&
        !value.contains(QLatin1Char('\r')) && !value.contains(QLatin1Char('\n')))
        return value;
    // The inner quotes are doubled before the outer ones are added, otherwise the outer ones would
    // be doubled too: a"b;c becomes "a""b;c".
    QString quoted = value;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString text(const QSqlQuery& query, int column) {
    return query.isNull(column) ? QString() : query.value(column).toString();
}

// Flags are "J" or "N"; a flag never set (NULL in older rows) counts as "N".
QString flag(const QSqlQuery& query, int column) {
    // Trimmed because a fixed-width character column can deliver the letter padded with blanks.
    return text(query, column).trimmed() == QLatin1String("J") ? QStringLiteral("J")
                                                               : QStringLiteral("N");
}

QString rings(double value, bool zehntel) {
    return QString::number(value, 'f', zehntel ? 1 : 0).replace(QLatin1Char('.'), QLatin1Char(','));
}

}  // namespace

QByteArray ResultsCsv(Tdm1& dm, std::optional<int> durchgangNr) {
    // SE and ZENTELWERTUNG come with the later upgrade steps.
    if (const int version = dm.GetDBVersion(); version != Tdm1::ExpectedDBVersion)
        throw DatabaseError(
            QStringLiteral("Die Saisondatei hat die Strukturversion %1; für die Ausgabe der "
                           "Ergebnisse muss sie erst auf Version %2 gebracht werden "
                           "(ovilar-admin upgrade).")
                .arg(version)
                .arg(Tdm1::ExpectedDBVersion));
    // Filled only together with the WHERE clause below, so the bound names match the placeholders
    // in the SQL.
    QVariantMap params;
    if (durchgangNr)
        params.insert(column::DURCHGANGNR, *durchgangNr);
    // The loop reads these columns by position, 0 to 12, so a change to the select list must be
    // carried over there. The left join keeps results without a matching pass; their name stays
    // empty.
    QSqlQuery q = dm.Execute(
        QStringLiteral("SELECT H.WETTKAMPF_ID, H.DURCHGANGNR, H.WETTKAMPFTAG, E.ERGEBNISTYP, "
                       "H.HEIM_MANNSCHAFT, H.GAST_MANNSCHAFT, E.PASSNR, P.SCHUETZE, E.RINGE, "
                       "E.AK, E.MW, E.SE, H.ZENTELWERTUNG FROM ERGEBNISMELDUNG E "
                       "JOIN ERGEBNISMELDUNGHEADER H ON H.ERGEBNISHEADERID = E.ERGEBNISHEADERID "
                       "LEFT JOIN PAESSE P ON P.PASSNR = E.PASSNR ") +
            (durchgangNr ? QStringLiteral("WHERE H.DURCHGANGNR = :DURCHGANGNR ") : QString()) +
            QStringLiteral("ORDER BY H.WETTKAMPFTAG, H.DURCHGANGNR, H.ERGEBNISHEADERID, "
                           "E.ERGEBNISTYP DESC, E.ERGEBNISMELDUNGID"),
        params);

    const QString lineEnd = QStringLiteral("\r\n");
    // The titles stand in the same order as the fields built in the loop; with no rows, this line
    // is the whole content.
    QString csv = QStringLiteral(
                      "Wettkampf;Durchgang;Datum;Seite;Mannschaft;PassNr;Schütze;"
                      "Ringe;AK;MW;SE") +
                  lineEnd;
    while (q.next()) {
        // Any letter other than "H" counts as Gast, and the choice also decides which team name is
        // printed.
        const bool heim = text(q, 3).trimmed() == SideLetter(Side::Heim);
        const QStringList fields = {
            text(q, 0),
            text(q, 1),
            q.value(2).toDate().toString(QStringLiteral("dd.MM.yyyy")),
            heim ? QStringLiteral("Heim") : QStringLiteral("Gast"),
            text(q, heim ? 4 : 5),
            text(q, 6),
            text(q, 7),
            rings(q.value(8).toDouble(), flag(q, 12) == QLatin1String("J")),
            flag(q, 9),
            flag(q, 10),
            flag(q, 11),
        };
        QStringList quoted;
        for (const QString& field : fields)
            quoted << csvField(field);
        csv += quoted.join(QLatin1Char(';')) + lineEnd;
    }
    // The three bytes are the UTF-8 byte order mark, which lets spreadsheets recognise the
    // encoding, so that the ü in "Schütze" reads correctly.
    return QByteArray("\xEF\xBB\xBF") + csv.toUtf8();
}

// The content is complete before WriteWholeFile is called, so a DatabaseError leaves an existing
// file untouched.
QString WriteResultsCsv(Tdm1& dm, const QString& fileName, std::optional<int> durchgangNr) {
    return WriteWholeFile(fileName, ResultsCsv(dm, durchgangNr));
}

QString ResultsCsvFileName(int sportjahr) {
    return QStringLiteral("Ergebnisse_%1.csv").arg(sportjahr);
}

}  // namespace ovilar

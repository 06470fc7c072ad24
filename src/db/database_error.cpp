#include "database_error.h"

namespace ovilar {

namespace {

// The driver reports the SQL code, not the engine's status code; -530 is the one SQL code of
// a foreign key violation.
constexpr int kSqlCodeForeignKey = -530;

int engineCode(const QSqlError& error) {
    bool ok = false;
    const int sqlCode = error.nativeErrorCode().toInt(&ok);
    if (!ok)
        return 0;
    return sqlCode == kSqlCodeForeignKey ? kForeignKeyViolation : sqlCode;
}

}  // namespace

DatabaseError DatabaseError::fromSqlError(const QSqlError& error) {
    // The driver joins the engine's message lines with " - ".
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.text().trimmed();
    const QStringList lines = text.split(QStringLiteral(" - "), Qt::SkipEmptyParts);
    return DatabaseError(lines.join(QLatin1Char('\r')), engineCode(error), lines);
}

DatabaseError MapDatabaseError(const DatabaseError& error) {
    for (const QString& line : error.lines()) {
        if (line.contains(QLatin1String("No space left on device")) ||
            line.contains(QLatin1String("There is not enough space on the disk")))
            return DatabaseError(
                QStringLiteral("Auf dem Datenträger der Datenbankdatei ist kein Platz mehr frei. "
                               "Was nicht gespeichert war, ist nicht gespeichert.\r\nBitte "
                               "schaffen Sie Platz und versuchen Sie es danach noch einmal.\r") +
                    error.message(),
                error.code(), error.lines());
    }
    if (error.code() != kForeignKeyViolation)
        return error;
    for (const QString& line : error.lines()) {
        if (line.contains(QLatin1String("FK_ERGEBNISMELDUNG_1")))
            return DatabaseError(
                QStringLiteral("Sie müssen zuerst die Schützenergebnisse löschen!"), error.code(),
                error.lines());
    }
    // Any other foreign key violation keeps the engine's own message: the write did not happen
    // and the caller must learn so.
    return error;
}

}  // namespace ovilar

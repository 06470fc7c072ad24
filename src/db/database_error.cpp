#include "database_error.h"

#include <QFileInfo>
#include <QStorageInfo>

namespace ovilar {

namespace {

// The driver reports the SQL code, not the engine's status code; -530 is the one SQL code of
// a foreign key violation.
constexpr int kSqlCodeForeignKey = -530;
// The SQL code of the engine's input/output errors (among other failures of the file or link).
constexpr int kSqlCodeIoError = -902;
// Less free room than this beside the database file after a failed write: the disk is full. The
// engine grows its file by pages of a few kilobytes.
constexpr qint64 kRoomOfAFullDisk = 1024 * 1024;

bool NoRoomLeftBeside(const QString& databaseFile) {
    if (databaseFile.isEmpty())
        return false;
    const QStorageInfo volume(QFileInfo(databaseFile).absolutePath());
    return volume.isValid() && volume.bytesAvailable() < kRoomOfAFullDisk;
}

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

namespace {

// The engine's lines at the end of an explained message; empty when there is no explanation.
QString engineTail(const QString& message, const QStringList& lines) {
    const QString engine = lines.join(QLatin1Char('\r'));
    if (engine.isEmpty() || engine.size() >= message.size() || !message.endsWith(engine))
        return QString();
    return engine;
}

}  // namespace

QString DatabaseError::summary() const {
    const QString tail = engineTail(message_, lines_);
    return tail.isEmpty() ? message_ : message_.chopped(tail.size()).trimmed();
}

QString DatabaseError::details() const {
    return engineTail(message_, lines_);
}

DatabaseError MapDatabaseError(const DatabaseError& error, const QString& localDatabaseFile) {
    // The driver passes on the engine's SQL code and texts only, and the operating system's part
    // of the texts is in the machine's language: a full disk is seen on the disk itself.
    if (error.code() == kSqlCodeIoError && NoRoomLeftBeside(localDatabaseFile))
        return DatabaseError(
            QStringLiteral("Auf dem Datenträger der Datenbankdatei ist kein Platz mehr frei. "
                           "Was nicht gespeichert war, ist nicht gespeichert.\r\nBitte "
                           "schaffen Sie Platz und versuchen Sie es danach noch einmal.\r") +
                error.message(),
            error.code(), error.lines());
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

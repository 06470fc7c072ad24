#pragma once

#include <QSqlError>
#include <QString>
#include <QStringList>
#include <exception>

#include "common/interaction.h"

namespace ovilar {

// Engine error code of a foreign key violation.
inline constexpr int kForeignKeyViolation = 335544466;

// A database failure as the user sees it: the (possibly mapped) message, the engine's error
// code when there is one, and the engine's message lines.
class DatabaseError : public ErrorWithDetails {
public:
    explicit DatabaseError(QString message, int code = 0, QStringList lines = {})
        : message_(std::move(message)),
          code_(code),
          lines_(std::move(lines)),
          utf8_(message_.toUtf8()) {}

    // Builds the error of a failed statement or connection from the driver's report.
    static DatabaseError fromSqlError(const QSqlError& error);

    const QString& message() const { return message_; }
    int code() const { return code_; }
    const QStringList& lines() const { return lines_; }
    const char* what() const noexcept override { return utf8_.constData(); }
    // The program's explanation without the engine's lines that follow it, and those lines.
    QString summary() const override;
    QString details() const override;

private:
    QString message_;
    int code_;
    QStringList lines_;
    QByteArray utf8_;
};

// Maps a database error to what the caller sees (see Tdm1::ErrorHandler). A foreign key
// violation of a result row's header becomes the German request to delete the rows first; a
// full disk under the database's file (`localDatabaseFile`, empty for a server's database) is
// said in German, the engine's text following.
DatabaseError MapDatabaseError(const DatabaseError& error, const QString& localDatabaseFile = {});

}  // namespace ovilar

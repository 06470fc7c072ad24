#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace ovilar::test {

// Firebird's own isql-fb as a second, independent reader and writer of a season: what a test
// reads back through it is what the file holds, not what the program's connection believes.
// `database` is a file (embedded engine) or a server's name for it; `password` is needed for
// a server only.
inline QProcess* StartIsql(const QString& database, const QString& password = QString()) {
    auto* isql = new QProcess;
    QStringList arguments{QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA")};
    if (!password.isEmpty())
        arguments << QStringLiteral("-password") << password;
    isql->start(QStringLiteral("isql-fb"), arguments << database);
    isql->waitForStarted(10000);
    isql->write("SET HEADING OFF;\n");
    return isql;
}

// The rows of one query, each row's columns as isql prints them, blanks trimmed.
inline QStringList IsqlRows(const QString& database, const QString& sql,
                            const QString& password = QString()) {
    QProcess* isql = StartIsql(database, password);
    isql->write(sql.toUtf8() + ";\n");
    isql->closeWriteChannel();
    isql->waitForFinished(30000);
    QStringList rows;
    for (const QString& line : QString::fromUtf8(isql->readAllStandardOutput()).split('\n')) {
        if (!line.trimmed().isEmpty())
            rows << line.simplified();
    }
    const QString errors = QString::fromUtf8(isql->readAllStandardError()).trimmed();
    if (!errors.isEmpty())
        rows << QStringLiteral("isql-fb: ") + errors;
    delete isql;
    return rows;
}

// Another user's transaction that has changed a row and holds it, uncommitted, while this
// object lives: the program's writes to that row wait for it.
class HeldRow {
public:
    HeldRow(const QString& database, const QString& password, const QString& update)
        : isql_(StartIsql(database, password)) {
        isql_->write(update.toUtf8() + ";\nSELECT 'gesperrt' FROM RDB$DATABASE;\n");
        QByteArray answer;
        while (!held_ && isql_->waitForReadyRead(30000)) {
            answer += isql_->readAllStandardOutput();
            held_ = answer.contains("gesperrt");
        }
    }
    ~HeldRow() {
        isql_->kill();
        isql_->waitForFinished(10000);
        delete isql_;
    }
    HeldRow(const HeldRow&) = delete;
    HeldRow& operator=(const HeldRow&) = delete;

    bool held() const { return held_; }

private:
    QProcess* isql_;
    bool held_ = false;
};

}  // namespace ovilar::test

/*
 * Creates a database file through Firebird's C interface and fills it with the base schema.
 * CreateDatabaseFile builds the parameter buffer, creates the file and detaches again;
 * CreateBaseSeason then connects `dm` to it in the ordinary way. The schema script has to run
 * before the settings row is inserted, because it creates the table.
 */
#include "season_file.h"

#include <ibase.h>

#include <QFile>

namespace ovilar {

namespace {

// One byte holds the length, so a value may have at most 255 bytes.
void appendParameter(QByteArray& dpb, char tag, const QByteArray& value) {
    dpb.append(tag);
    dpb.append(char(value.size()));
    dpb.append(value);
}

// The page size 8192 is 0x2000 and becomes the bytes 00 20 00 00 behind the length 4.
void appendInteger(QByteArray& dpb, char tag, quint32 value) {
    dpb.append(tag);
    dpb.append(char(4));
    for (int shift = 0; shift < 32; shift += 8)  // the parameter buffer is little-endian
        dpb.append(char((value >> shift) & 0xFF));
}

QStringList statusLines(const ISC_STATUS* status) {
    QStringList lines;
    char buffer[512];
    const ISC_STATUS* cursor = status;
    // fb_interpret moves `cursor` on by one message per call and returns 0 at the end; `status`
    // itself stays unchanged.
    while (fb_interpret(buffer, sizeof buffer, &cursor))
        lines << QString::fromLocal8Bit(buffer);
    return lines;
}

}  // namespace

void CreateDatabaseFile(const QString& databaseName, const DatabaseAccount& account) {
    QByteArray dpb;
    dpb.append(char(isc_dpb_version1));
    appendParameter(dpb, isc_dpb_user_name, account.user.toUtf8());
    if (!account.password.isEmpty())
        appendParameter(dpb, isc_dpb_password, account.password.toUtf8());
    appendInteger(dpb, isc_dpb_page_size, 8192);
    appendInteger(dpb, isc_dpb_sql_dialect, 3);
    appendParameter(dpb, isc_dpb_set_db_charset, "ISO8859_1");

    const QByteArray name = QFile::encodeName(databaseName);
    ISC_STATUS_ARRAY status = {};
    isc_db_handle handle = 0;
    isc_create_database(status, 0, name.constData(), &handle, short(dpb.size()), dpb.constData(),
                        0);
    // Firebird reports an error by a 1 in the first element and a code other than zero in the
    // second.
    if (status[0] == 1 && status[1] != 0) {
        const QStringList lines = statusLines(status);
        QString reason =
            QStringLiteral("Die Datenbank \"%1\" kann nicht angelegt werden.").arg(databaseName);
        if (lines.join(QLatin1Char(' ')).contains(QLatin1String("File exists")))
            reason = QStringLiteral("Die Datei \"%1\" gibt es bereits.").arg(databaseName);
        throw DatabaseError(reason + QLatin1Char('\r') + lines.join(QLatin1Char('\r')), 0, lines);
    }
    // Creating the database also attaches to it. The attachment is given up here, as callers
    // connect on their own.
    isc_detach_database(status, &handle);
}

void CreateBaseSeason(Tdm1& dm, const QString& databaseName, const DatabaseAccount& account) {
    CreateDatabaseFile(databaseName, account);
    dm.Connect(databaseName, account);
    QFile schema(QStringLiteral(":/sql/base_schema.sql"));
    if (!schema.open(QIODevice::ReadOnly))
        throw DatabaseError(QStringLiteral("Das Basisschema fehlt im Programm."));
    dm.ExecuteScript(QString::fromUtf8(schema.readAll()));
    // Version 0 is the starting point for the upgrade steps, and later updates of EINSTELLUNGEN
    // without a WHERE rely on this being the one row.
    dm.Execute(
        QStringLiteral("INSERT INTO EINSTELLUNGEN (EINSTELLUNGENID, DBVERSION) VALUES (1, 0)"));
}

}  // namespace ovilar

/*
 * Creates an empty database through the Firebird C API and turns it into a season at version 0.
 * CreateBaseSeason needs this order: the file must exist before `dm` connects, and the base schema
 * must have run before the settings row can be inserted. The DBVERSION 0 in that row is where the
 * upgrade steps start.
 */
#include "season_file.h"

#include <ibase.h>

#include <QFile>

#include "engine_status.h"

namespace ovilar {

void CreateDatabaseFile(const QString& databaseName, const DatabaseAccount& account) {
    const QByteArray dpb = DatabaseParameters(account)
                               .number(isc_dpb_page_size, 8192)
                               .number(isc_dpb_sql_dialect, 3)
                               .text(isc_dpb_set_db_charset, "ISO8859_1")
                               .bytes();

    const QByteArray name = QFile::encodeName(databaseName);
    ISC_STATUS_ARRAY status = {};
    isc_db_handle handle = 0;
    // The name length 0 tells the client library that the name ends at its null byte. The outcome
    // is reported only through `status`.
    isc_create_database(status, 0, name.constData(), &handle, short(dpb.size()), dpb.constData(),
                        0);
    const EngineStatus failure = EngineStatus::fromVector(status);
    if (failure.failed()) {
        const QString reason =
            failure.fileExists()
                ? QStringLiteral("Die Datei \"%1\" gibt es bereits.").arg(databaseName)
                : QStringLiteral("Die Datenbank \"%1\" kann nicht angelegt werden.")
                      .arg(databaseName);
        throw DatabaseError(reason + QLatin1Char('\r') + failure.lines.join(QLatin1Char('\r')), 0,
                            failure.lines);
    }
    // The handle served only to create the file; CreateBaseSeason opens its own connection through
    // `dm`.
    isc_detach_database(status, &handle);
}

void CreateBaseSeason(Tdm1& dm, const QString& databaseName, const DatabaseAccount& account) {
    CreateDatabaseFile(databaseName, account);
    dm.Connect(databaseName, account);
    QFile schema(QStringLiteral(":/sql/base_schema.sql"));
    if (!schema.open(QIODevice::ReadOnly))
        throw DatabaseError(QStringLiteral("Das Basisschema fehlt im Programm."));
    dm.ExecuteScript(QString::fromUtf8(schema.readAll()));
    dm.Execute(
        QStringLiteral("INSERT INTO EINSTELLUNGEN (EINSTELLUNGENID, DBVERSION) VALUES (1, 0)"));
}

}  // namespace ovilar

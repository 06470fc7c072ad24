/*
 * Opens, watches and reopens the connection to a Firebird season file, local or on a server, runs
 * statements, transactions and scripts over it, and raises an older file's structure step by step.
 * Statements go through PreparedStatement, which takes the connection from readyConnection(); that
 * reopens a connection marked lost unless a transaction is open. Mapped() turns failures into the
 * messages the user sees and sets that mark. Connect() has to succeed before anything is read;
 * UpdateDBToActualVersion() then runs one numbered script per pass until the stored version is the
 * expected one. The rest are small readers of single tables and a source of new ids.
 */
#include "tdm1.h"

#include <ibase.h>

#include <QFile>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlRecord>
#include <QUuid>

#include <optional>
#include <utility>

#include "common/interaction.h"
#include "common/platform.h"
#include "common/utils.h"
#include "db/records.h"
#include "engine_status.h"
#include "script_runner.h"

namespace ovilar {

QString DatabaseNameFor(AccessMode mode, const QString& fileName, const QString& serverPath) {
    if (mode == AccessMode::Lokal)
        return ProgramDir() + QStringLiteral("/Database/") + fileName;
    return IncludeBackslash(serverPath) + fileName;
}

// Qt keeps connections in a registry by name, and adding one under a name in use replaces the
// earlier one. The UUID gives each object a name of its own, so two of them do not take each
// other's connection.
Tdm1::Tdm1(QObject* parent)
    : QObject(parent),
      connectionName_(QStringLiteral("coOvilar-") +
                      QUuid::createUuid().toString(QUuid::WithoutBraces)) {
    NachrichtenAbruf = false;
}

// The order matters: close, let go of the handle, then remove the name. Qt expects that no
// QSqlDatabase copy of a connection is left when it is removed, so the member is overwritten with
// an empty one first.
Tdm1::~Tdm1() {
    Disconnect();
    coOvilar_ = QSqlDatabase();
    if (QSqlDatabase::contains(connectionName_))
        QSqlDatabase::removeDatabase(connectionName_);
}

// Starts from a closed connection, whatever the state before. On failure it throws DatabaseError
// and the connection stays closed.
void Tdm1::Connect(const QString& databaseName, const DatabaseAccount& account) {
    Disconnect();
    // The driver is registered once per object; a later call reuses the handle and just replaces
    // name, account and options.
    if (!coOvilar_.isValid())
        coOvilar_ = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), connectionName_);
    // Kept before the attempt is made, so that Reconnect() can repeat it even when this one fails.
    databaseName_ = databaseName;
    account_ = account;
    coOvilar_.setDatabaseName(databaseName);
    coOvilar_.setUserName(account.user);
    coOvilar_.setPassword(account.password);
    coOvilar_.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=ISO8859_1"));
    // A server name is probed before open(), which takes no time limit here: a machine that is
    // switched off is reported after ServerConnectLimit. Without an endpoint in the name there is
    // no probe.
    const std::optional<ServerEndpoint> server = ServerEndpointOf(databaseName);
    if (server && TcpPeerSilent(server->host, server->service, ServerConnectLimit))
        throw DatabaseError(
            QStringLiteral("Der Datenbankserver für \"%1\" antwortet nicht.\r%2 (Port %3) hat "
                           "in %4 Sekunden keine Verbindung angenommen; ist der Rechner "
                           "eingeschaltet und im Netz?")
                .arg(databaseName, server->host, server->service)
                .arg(std::chrono::duration_cast<std::chrono::seconds>(ServerConnectLimit).count()));
    // The wording is chosen from the engine status that AttachStatus() supplies for the same name
    // and account; code and lines of the error Qt reported are passed on unchanged.
    if (!coOvilar_.open()) {
        const DatabaseError error = DatabaseError::fromSqlError(coOvilar_.lastError());
        throw DatabaseError(
            DescribeConnectError(databaseName, error, AttachStatus(databaseName, account)),
            error.code(), error.lines());
    }
    // Without a server serverWatch_ stays null, and Mapped() relies on that to tell the two cases
    // apart.
    if (server)
        serverWatch_ = std::make_unique<ServerWatch>(coOvilar_, ServerAnswerLimit);
    connectionLost_ = false;
    // The engine takes SIGINT and SIGTERM on attach; the program ends on them itself.
    InstallTerminationHandlers();
}

// The watch was built over coOvilar_, so it goes before the connection is closed. Calling this
// without an open connection does nothing more.
void Tdm1::Disconnect() {
    serverWatch_.reset();
    if (coOvilar_.isValid() && coOvilar_.isOpen())
        coOvilar_.close();
}

// Repeats the last Connect() with the stored name and account. After a failure the connection is
// closed and the mark has its old value: a connection marked lost is tried again, one that was not
// stays closed and requireConnected() reports it.
void Tdm1::Reconnect() {
    const bool wasLost = connectionLost_;
    try {
        Connect(databaseName_, account_);
    } catch (const DatabaseError&) {
        connectionLost_ = wasLost;  // the next statement tries again
        throw;
    }
}

// PreparedStatement and Transaction fetch the connection here, so a lost one is reopened before
// new work starts on it.
QSqlDatabase& Tdm1::readyConnection() {
    requireConnected();
    return coOvilar_;
}

bool Tdm1::IsConnected() const {
    return coOvilar_.isValid() && coOvilar_.isOpen();
}

// With a transaction open there is no reconnect: its earlier statements went down with the old
// connection, and the later ones would run on the new one without them. The statement then fails
// on the dead connection, and the reconnect waits until the Transaction object is gone.
void Tdm1::requireConnected() {
    if (connectionLost_ && openTransactions_ == 0)
        Reconnect();
    if (!IsConnected())
        throw DatabaseError(QStringLiteral("Es besteht keine Verbindung zur Datenbank."));
}

DatabaseError Tdm1::ErrorHandler(const DatabaseError& error) const {
    return MapDatabaseError(error, ServerEndpointOf(databaseName_) ? QString() : databaseName_);
}

namespace {

// What the client library says when the server went away under an open connection.
bool IsConnectionBroken(const DatabaseError& error) {
    // Recognised by the English message texts, in any line and any case. A wording that is not
    // listed counts as an ordinary error and leads to no reconnect.
    static const char* const signs[] = {
        "Error reading data from the connection", "Error writing data to the connection",
        "connection shutdown", "Connection lost to database", "Unable to complete network request"};
    for (const QString& line : error.lines())
        for (const char* sign : signs)
            if (line.contains(QLatin1String(sign), Qt::CaseInsensitive))
                return true;
    return false;
}

}  // namespace

// Three outcomes. A broken connection the watch did not cut is marked lost, so the next statement
// outside a transaction reconnects. One the watch cut gives the message about the silent server
// and is not marked, so the user has to log in again. Anything else goes to ErrorHandler().
// fired() is asked first because a connection that was cut can fail with the same texts as a
// broken one.
DatabaseError Tdm1::Mapped(const DatabaseError& error) {
    if (serverWatch_ && !serverWatch_->fired() && IsConnectionBroken(error)) {
        connectionLost_ = true;
        return DatabaseError(
            QStringLiteral("Die Verbindung zum Datenbankserver ist abgebrochen. Was nicht "
                           "gespeichert war, ist nicht gespeichert.\r\nSobald der Server wieder "
                           "läuft, versuchen Sie es bitte noch einmal.\r") +
                error.message(),
            error.code(), error.lines());
    }
    // Also the way for a local file, which has no watch, even if the error text looks like a
    // broken connection.
    if (!serverWatch_ || !serverWatch_->fired())
        return ErrorHandler(error);
    return DatabaseError(
        QStringLiteral("Der Datenbankserver hat %1 Sekunden lang nicht geantwortet; die "
                       "Verbindung zu ihm wurde getrennt. Was nicht gespeichert war, ist nicht "
                       "gespeichert.\r\nBitte prüfen Sie den Server und melden Sie sich danach "
                       "neu an (Anmeldung).")
            .arg(std::chrono::duration_cast<std::chrono::seconds>(serverWatch_->limit()).count()),
        error.code(), error.lines());
}

// The query is moved out of the temporary statement, so the rows can still be read after it is
// gone. They can be walked forwards only, with next().
QSqlQuery Tdm1::Execute(const QString& sql, const QVariantMap& params) {
    PreparedStatement statement(*this, sql);
    return std::move(statement.run(params));
}

// Forward-only has to be set before the query is executed; Qt then need not cache the rows passed,
// but there is no going back to one. The statement keeps a reference to `dm`, which must outlive
// it.
PreparedStatement::PreparedStatement(Tdm1& dm, const QString& sql)
    : dm_(dm), query_(dm.readyConnection()) {
    query_.setForwardOnly(true);
    ServerWatch::Scope watched(dm.serverWatch());
    if (!query_.prepare(sql))
        fail();
}

// Keys come without the colon: "VEREINSNR" binds :VEREINSNR. The result is a reference to the
// member, so running the statement again replaces the rows of the previous run.
QSqlQuery& PreparedStatement::run(const QVariantMap& params) {
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        query_.bindValue(QLatin1Char(':') + it.key(), it.value());
    ServerWatch::Scope watched(dm_.serverWatch());
    if (!query_.exec())
        fail();
    return query_;
}

// Does not return. Mapped() may mark the connection lost on the way, so a failed statement also
// decides whether the next one reconnects.
void PreparedStatement::fail() {
    throw dm_.Mapped(DatabaseError::fromSqlError(query_.lastError()));
}

// Counted only once the start has succeeded. If it throws, the destructor does not run, so
// counting earlier would leave openTransactions_ too high and block reconnecting for good.
Transaction::Transaction(Tdm1& dm) : dm_(dm), connection_(dm.readyConnection()) {
    ServerWatch::Scope watched(dm.serverWatch());
    if (!connection_.transaction())
        throw dm.Mapped(DatabaseError::fromSqlError(connection_.lastError()));
    ++dm.openTransactions_;
}

// Leaving the scope without commit(), by an exception for instance, rolls back. The result of the
// rollback is ignored, since a destructor must not throw; the count drops either way.
Transaction::~Transaction() {
    if (open_) {
        ServerWatch::Scope watched(dm_.serverWatch());
        connection_.rollback();
        --dm_.openTransactions_;
    }
}

// When the commit fails, open_ stays true and the destructor rolls back and lowers the count.
// After a success open_ is false, so the count is lowered exactly once.
void Transaction::commit() {
    ServerWatch::Scope watched(dm_.serverWatch());
    if (!connection_.commit())
        throw dm_.Mapped(DatabaseError::fromSqlError(connection_.lastError()));
    open_ = false;
    --dm_.openTransactions_;
}

// The watch is restarted from the script's statement callback, so the time limit does not have to
// cover the whole script.
void Tdm1::ExecuteScript(const QString& script) {
    requireConnected();
    ServerWatch::Scope watched(serverWatch());
    try {
        RunScript(coOvilar_, script, {}, [&](int) { watched.restart(); });
    } catch (const DatabaseError& error) {
        throw Mapped(error);
    }
}

namespace {

// Reads the first value of a one-column query; 0 for no row, NULL or any failure.
int readIntOrZero(Tdm1& dm, const QString& sql) {
    try {
        QSqlQuery query = dm.Execute(sql);
        return query.next() ? query.value(0).toInt() : 0;
    } catch (const DatabaseError&) {
        return 0;
    }
}

}  // namespace

// Throws when the query fails. A missing row or a NULL still gives 0, from which the upgrade
// begins with step 1.
int Tdm1::GetDBVersion() {
    // A version that cannot be read is no version 0: taking it for one would run the first
    // steps over a current file.
    try {
        QSqlQuery query = Execute(QStringLiteral("SELECT DBVERSION FROM EINSTELLUNGEN"));
        return query.next() ? query.value(0).toInt() : 0;
    } catch (const DatabaseError& error) {
        throw DatabaseError(
            QStringLiteral("Die Strukturversion der Datenbank konnte nicht gelesen werden.\r") +
                error.message(),
            error.code(), error.lines());
    }
}

// On an empty table this changes nothing and raises no error, which is why UpdateDB() reads the
// version back.
void Tdm1::SetDBVersion(int version) {
    Execute(QStringLiteral("UPDATE EINSTELLUNGEN SET DBVERSION = :version"),
            {{QStringLiteral("version"), version}});
}

// A file older than step 3 has no DATENVERSION column; the query fails there and the answer is 0.
// Unlike GetDBVersion(), a failure is not reported.
int Tdm1::GetDatenVersion() {
    return readIntOrZero(*this, QStringLiteral("SELECT DATENVERSION FROM EINSTELLUNGEN"));
}

void Tdm1::SetDatenVersion(int version) {
    Execute(QStringLiteral("UPDATE EINSTELLUNGEN SET DATENVERSION = :version"),
            {{QStringLiteral("version"), version}});
}

// The number is padded to two digits: step 4 reads ":/sql/update_v04.sql".
QString Tdm1::UpgradeScript(int step) {
    QFile file(QStringLiteral(":/sql/update_v%1.sql").arg(step, 2, 10, QLatin1Char('0')));
    if (!file.open(QIODevice::ReadOnly))
        throw DatabaseError(
            QStringLiteral("Das Aktualisierungsskript %1 fehlt im Programm.").arg(step));
    return QString::fromUtf8(file.readAll());
}

// Names the version the file is at, not the one it was going to: when step 4 fails, this says 3,
// while the exception from UpdateDB() says 4.
void Tdm1::scUpdateV1Error() {
    ShowInfo(
        QStringLiteral("Beim aktualisieren der Datenbankstruktur von Version %1 ist ein Fehler\r"
                       "aufgetreten. Bitte melden Sie diesen Vorgang dem Wettkampfleiter")
            .arg(DBVersion));
}

namespace {

// What each step leaves in the schema for good; a file showing the mark of a step beyond the
// next one is further on than its version says.
const struct {
    // Entries have to stay in ascending order, because HighestStepFound() takes the last match and
    // does not compare numbers. Step 1 has no mark.
    int step;
    // Gives a row when the mark exists. Names are in capitals because Firebird stores unquoted
    // names that way in its system tables.
    const char* sql;
} kStepMarks[] = {
    {2,
     "SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'WETTKAEMPFE' AND "
     "RDB$FIELD_NAME = 'MINST'"},
    {3,
     "SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'EINSTELLUNGEN' AND "
     "RDB$FIELD_NAME = 'DATENVERSION'"},
    {4, "SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'PAESSE_IDX1'"},
    {5,
     "SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'ERGEBNISMELDUNGHEADER' "
     "AND RDB$FIELD_NAME = 'CHECKBEMERKUNG'"},
    {6,
     "SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'ERGEBNISMELDUNG' AND "
     "RDB$FIELD_NAME = 'SE'"},
    {7, "SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'HANDAUSWERTUNG'"},
    {8, "SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'KOORDINATEN'"},
    {9, "SELECT 1 FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME = 'FK_KOORDINATEN_1'"},
    {10,
     "SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'ERGEBNISMELDUNGHEADER' "
     "AND RDB$FIELD_NAME = 'ZENTELWERTUNG'"},
};

}  // namespace

// Every mark is looked up, so a gap does not end the search: with the marks of 2, 3 and 5 present
// the result is 5. Without any mark it is 0.
int Tdm1::HighestStepFound() {
    int highest = 0;
    for (const auto& mark : kStepMarks)
        if (Execute(QLatin1String(mark.sql)).next())
            highest = mark.step;
    return highest;
}

// Refuses a step before its script has changed anything; just step 4 has a condition. Of several
// doubled numbers the lowest is named.
void Tdm1::checkBeforeStep(int step) {
    // A unique pass number index cannot be built over doubled pass numbers; say which.
    if (step != 4)
        return;
    QSqlQuery doubled = Execute(QStringLiteral(
        "SELECT FIRST 1 PASSNR FROM PAESSE GROUP BY PASSNR HAVING COUNT(*) > 1 ORDER BY PASSNR"));
    if (doubled.next())
        throw DatabaseError(
            QStringLiteral("Die PassNr %1 ist mehrfach in der Passdatei vorhanden.\r"
                           "Bitte melden Sie diesen Vorgang dem Wettkampfleiter.")
                .arg(doubled.value(0).toString()));
}

// Runs one step on a fresh connection: check, script, then the version. A failure in any of these
// is rethrown with the target version in front; a failed Reconnect() comes through as it is.
bool Tdm1::UpdateDB(const QString& script, int targetVersion) {
    Reconnect();
    try {
        // A step refused before its script runs has failed as much as one stopped inside it.
        try {
            checkBeforeStep(targetVersion);
        } catch (const DatabaseError&) {
            scUpdateV1Error();
            throw;
        }
        ServerWatch::Scope watched(serverWatch());
        RunScript(
            coOvilar_, script, [this](const DatabaseError&) { scUpdateV1Error(); },
            [&](int statement) {
                // The limit starts anew here. A request to end the program is looked at in the
                // same place, and the exception stops the script before the version is written.
                watched.restart();
                if (TerminationRequested())
                    throw DatabaseError(QStringLiteral(
                        "Das Programm wird beendet. Die Aktualisierung wird beim nächsten Start "
                        "fortgesetzt."));
                if (upgradeInterruption)
                    upgradeInterruption(targetVersion, statement);
            });
        // One more call with the number of statements, for the point where the script is through
        // but the version is not yet stored: 12 for a script of 12 statements.
        if (upgradeInterruption)
            upgradeInterruption(targetVersion, int(ParseScript(script).size()));
        // Written last, so a step that was stopped still shows the old version and is chosen again
        // at the next start.
        SetDBVersion(targetVersion);
        // The version is written to the one settings row; without it the step never ends.
        if (GetDBVersion() != targetVersion)
            throw DatabaseError(
                QStringLiteral("Die Strukturversion konnte nicht gespeichert werden: die Tabelle "
                               "EINSTELLUNGEN hat keine Zeile."));
    } catch (const DatabaseError& error) {
        throw DatabaseError(
            QStringLiteral("Beim aktualisieren der Datenbankstruktur\rauf die Version %1 "
                           "ist der Fehler aufgetreten:")
                    .arg(targetVersion) +
                QLatin1Char('\r') + Mapped(error).message(),
            error.code(), error.lines());
    }
    return true;
}

// Returns Current or Terminate, or throws; on each of these ways the guard clears UpdateLaeuft.
Tdm1::UpgradeOutcome Tdm1::UpdateDBToActualVersion() {
    UpdateLaeuft = true;
    const auto done = qScopeGuard([this] { UpdateLaeuft = false; });

    // If reading the version throws, DBVersion is left at -1 and not at a value from an earlier
    // file.
    DBVersion = -1;
    DBVersion = GetDBVersion();
    if (DBVersion < ExpectedDBVersion)
        ShowInfo(QStringLiteral("Die Datenbankstruktur muss aktualisiert werden."));

    try {
        // The schema is checked against the version once: the steps run here add marks only
        // up to their own version.
        bool schemaChecked = false;
        // Each pass reads the version from the file again and runs one step. The loop ends because
        // UpdateDB() throws unless the stored version has really become the step's number.
        for (;;) {
            DBVersion = -1;
            DBVersion = GetDBVersion();
            if (DBVersion == ExpectedDBVersion)
                return UpgradeOutcome::Current;
            if (DBVersion > ExpectedDBVersion) {
                ShowInfo(QStringLiteral(
                             "Die Datenbankstrukturversion ist größer als das Programm erwartet.\r"
                             "Aktuelle Datenbank-Strukturversion: %1\r"
                             "Programm ertwartet Datenbank-Strukturversion: %2\r"
                             "Bitte verlangen Sie nach einer aktuellen Programmversion")
                             .arg(DBVersion)
                             .arg(ExpectedDBVersion));
                return UpgradeOutcome::Terminate;
            }
            if (DBVersion < 0)  // no step leads from a negative version anywhere
                throw DatabaseError(
                    QStringLiteral("Die Datenbankstrukturversion %1 ist ungültig.").arg(DBVersion));
            // Running earlier steps again would overwrite data of later ones (flags, settings).
            if (const int found = schemaChecked ? 0 : HighestStepFound(); found > DBVersion + 1)
                throw DatabaseError(
                    QStringLiteral("Die Datenbank gibt die Strukturversion %1 an, enthält aber "
                                   "schon die Struktur der Version %2.\rSie wird nicht "
                                   "verändert. Bitte melden Sie diesen Vorgang dem "
                                   "Wettkampfleiter.")
                        .arg(DBVersion)
                        .arg(found));
            // A mark one step ahead has passed the check above, since a step stopped before its
            // version was written can leave one. At version 3 a found 4 goes on (4 > 4 is false)
            // and step 4 is run again, while a found 5 is refused.
            schemaChecked = true;
            const int step = DBVersion + 1;
            UpdateDB(UpgradeScript(step), step);
        }
    } catch (const DatabaseError& error) {
        // Message and lines are kept, but the code becomes 0, so a caller cannot tell failures of
        // the loop apart by it.
        throw DatabaseError(error.message(), 0, error.lines());
    }
}

// The engine does the comparison: a row must match both number and password, and one without a
// ZUGANGID does not count.
bool Tdm1::Login(int vereinNr, const QString& passwort) {
    QSqlQuery query =
        Execute(QStringLiteral("SELECT ZUGANGID, VEREINSNR, PASSWORT FROM ZUGANG "
                               "WHERE VEREINSNR = :VEREINSNR AND PASSWORT = :PASSWORT"),
                {{column::VEREINSNR, vereinNr}, {QStringLiteral("PASSWORT"), passwort}});
    return query.next() && !query.value(0).isNull();
}

// The short name is taken from whichever of the club's passes the engine delivers first. A club
// without passes gives an empty string.
QString Tdm1::GetVerein(int vereinNr) {
    QSqlQuery query = Execute(
        QStringLiteral("SELECT VEREINSNR, KURZNAME FROM PAESSE WHERE VEREINSNR = :VEREINSNR"),
        {{column::VEREINSNR, vereinNr}});
    return query.next() ? query.value(1).toString() : QString();
}

bool Tdm1::ExistPassNr(int passNr) {
    return ReadPass(*this, passNr).has_value();
}

// The row with the lowest SAISONID counts. It also sets SaisonPfad, competition number first:
// number 12 and year 2024 give "12/2024". Without a row the defaults are returned and SaisonPfad
// keeps its value.
SaisonRow Tdm1::ReadSaison() {
    QSqlQuery query =
        Execute(QStringLiteral("SELECT SAISONID, BEZEICHNUNG, SPORTJAHR, GAUNR, WETTKAMPFNR FROM "
                               "SAISON ORDER BY SAISONID"));
    SaisonRow row;
    if (!query.next())
        return row;
    row = {query.value(0).toInt(), query.value(1).toString(), query.value(2).toInt(),
           query.value(3).toInt(), query.value(4).toInt()};
    SaisonPfad =
        QString::number(row.wettkampfNr) + QLatin1Char('/') + QString::number(row.sportjahr);
    return row;
}

// Columns are looked up by name in whatever the table has, because upgrade steps add some of them.
// Naming a missing column in the SELECT would make the whole query fail; here it gives an empty
// QVariant and so 0.
EinstellungenRow Tdm1::ReadEinstellungen() {
    QSqlQuery query = Execute(QStringLiteral("SELECT * FROM EINSTELLUNGEN"));
    EinstellungenRow row;
    if (!query.next())
        return row;
    const QSqlRecord record = query.record();
    auto value = [&](const char* column) {
        const int index = record.indexOf(QLatin1String(column));
        return index < 0 ? QVariant() : query.value(index);
    };
    row.einstellungenId = value("EINSTELLUNGENID").toInt();
    row.dbVersion = value("DBVERSION").toInt();
    row.datenVersion = value("DATENVERSION").toInt();
    row.auswertTyp = value("AUSWERTTYP").toInt();
    row.grossterRing = value("GROSSTERRING").toDouble();
    row.schusszahlDurchgang1 = value("SCHUSSZAHLDURCHGANG1").toInt();
    row.schusszahlDurchgang2 = value("SCHUSSZAHLDURCHGANG2").toInt();
    return row;
}

HandAuswertungSummen Tdm1::SummeHandAuswertung(int ergebnismeldungId, int auswertTyp) {
    // The sums of the stored procedure SUMMEHANDAUSWERTUNG, read from the table: the
    // procedure returns the rings of precision and duel as integers, which would round a
    // 180.5 of a season scored in tenths to 181.
    QSqlQuery query = Execute(
        QStringLiteral(
            "SELECT SUM(ANZAHL), SUM(ANZAHL * RINGE), "
            "SUM(IIF(DURCHGANG = 1, ANZAHL, NULL)), SUM(IIF(DURCHGANG = 1, ANZAHL * RINGE, NULL)), "
            "SUM(IIF(DURCHGANG = 2, ANZAHL, NULL)), SUM(IIF(DURCHGANG = 2, ANZAHL * RINGE, NULL)) "
            "FROM HANDAUSWERTUNG WHERE ERGEBNISMELDUNGID = :ERGEBNISMELDUNGID"),
        {{column::ERGEBNISMELDUNGID, ergebnismeldungId}});
    // Sums without GROUP BY give one row even when no shots are stored; its NULLs read as 0.
    HandAuswertungSummen sums;
    if (!query.next())
        return sums;
    sums.summeSchuss = query.value(0).toInt();
    // Tenths have no exact binary form, so their sums can carry a tail, as 0.1 + 0.2 gives
    // 0.30000000000000004. An entry of 3 shots at 9.5 rings adds 28.5.
    sums.summeRinge = RemoveBinaryNoise(query.value(1).toDouble());
    // Only type 2 is split, with DURCHGANG 1 as precision and 2 as duel. For other types the four
    // split fields keep their defaults, while the totals above still cover all rows.
    if (auswertTyp == 2) {
        sums.praezissionSchuss = query.value(2).toInt();
        sums.praezissionRinge = RemoveBinaryNoise(query.value(3).toDouble());
        sums.duellSchuss = query.value(4).toInt();
        sums.duellRinge = RemoveBinaryNoise(query.value(5).toDouble());
    }
    return sums;
}

// The enum value is the index into the list, so a new Generator needs its name at the same
// position.
qint64 Tdm1::NextGeneratorValue(Generator generator) {
    // Generator names come from this fixed list, never from input.
    static const char* const names[] = {"GEN_ERGEBNISMELDUNGHEADER_ID",
                                        "GEN_ERGEBNISMELDUNG_ID",
                                        "GEN_PAESSE_ID",
                                        "GEN_KOORDINATEN_ID",
                                        "SENDE_ID",
                                        "GEN_HANDAUSWERTUNG_ID"};
    // RDB$DATABASE has exactly one row, so the generator advances once. Generators stand outside
    // transactions: a rollback does not give the number back, which leaves gaps but no duplicates.
    QSqlQuery query = Execute(QStringLiteral("SELECT GEN_ID(%1, 1) FROM RDB$DATABASE")
                                  .arg(QLatin1String(names[static_cast<int>(generator)])));
    if (!query.next())
        throw DatabaseError(QStringLiteral("Der Generator liefert keinen Wert."));
    return query.value(0).toLongLong();
}

// The first reason that fits wins, so the order of the branches matters. The engine's own message
// follows after the reason in every case.
QString DescribeConnectError(const QString& databaseName, const DatabaseError& error,
                             const EngineStatus& status) {
    QString reason;
    // Asked before the input/output error, which the engine also reports for a missing file. An
    // input/output error with a system error behind it, such as denied access, matches neither of
    // the first two branches and can end at the general text.
    if (status.fileMissing())
        reason =
            QStringLiteral("Die Datenbankdatei \"%1\" wurde nicht gefunden.").arg(databaseName);
    // A file too short for a database gives an input/output error of the engine's own, with no
    // error of the operating system behind it.
    else if (status.has(isc_bad_db_format) ||
             (status.has(isc_io_error) && status.systemErrors.isEmpty()))
        reason = QStringLiteral("Die Datei \"%1\" ist keine Firebird-Datenbank.").arg(databaseName);
    else if (status.has(isc_wrong_ods))
        reason = QStringLiteral(
                     "Die Saisondatei \"%1\" stammt aus einer älteren Firebird-Version und kann "
                     "so nicht geöffnet werden. Bitten Sie die Ligaleitung um eine Sicherung "
                     "(.fbk) dieser Saisondatei und übernehmen Sie sie mit „ovilar-admin "
                     "import-backup SICHERUNG.fbk ZIEL.FDB“.")
                     .arg(databaseName);
    else if (status.has(isc_network_error) || status.has(isc_net_connect_err))
        reason =
            QStringLiteral("Der Datenbankserver für \"%1\" antwortet nicht.").arg(databaseName);
    else if (status.has(isc_login))
        reason = QStringLiteral("Benutzername oder Passwort für die Datenbank sind falsch.");
    else
        reason =
            QStringLiteral("Die Datenbank \"%1\" kann nicht geöffnet werden.").arg(databaseName);
    return reason + QLatin1Char('\r') + error.message();
}

}  // namespace ovilar

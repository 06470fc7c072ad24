#pragma once

#include <QDate>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <memory>

#include "database_error.h"
#include "records.h"
#include "server_watch.h"

namespace ovilar {

struct EngineStatus;

// The database account. It is configuration (environment or settings file), never code.
struct DatabaseAccount {
    QString user;
    QString password;
};

// Where the season database is: "Lokal" opens a file with the embedded engine in this process,
// "Netzwerk" opens server:path over TCP/IP.
enum class AccessMode { Lokal, Netzwerk };

// The database name the connection opens for a file chosen in the login dialog.
// Lokal: <data folder>/Database/<file>; Netzwerk: the server path setting, a separator when
// missing, and the file name.
QString DatabaseNameFor(AccessMode mode, const QString& fileName, const QString& serverPath);

// The sums of a shooter's manual evaluation entries; NULL sums read as 0.
struct HandAuswertungSummen {
    int summeSchuss = 0;
    double summeRinge = 0;
    int praezissionSchuss = 0;
    double praezissionRinge = 0;
    int duellSchuss = 0;
    double duellRinge = 0;
};

// Generators whose next value the program draws itself.
enum class Generator {
    ErgebnismeldungHeader,  // GEN_ERGEBNISMELDUNGHEADER_ID
    Ergebnismeldung,        // GEN_ERGEBNISMELDUNG_ID
    Paesse,                 // GEN_PAESSE_ID
    Koordinaten,            // GEN_KOORDINATEN_ID
    SendeId,                // SENDE_ID
    Handauswertung,         // GEN_HANDAUSWERTUNG_ID
};

// The data module: the only connection to the season database, the session state, the shared
// statements, the mapping of database errors and the in-place schema upgrade. Every statement
// commits at once, unless a Transaction is open. Failures are thrown as DatabaseError, already
// mapped by ErrorHandler.
class Tdm1 : public QObject {
    Q_OBJECT
public:
    static constexpr int ExpectedDBVersion = 11;

    enum class UpgradeOutcome {
        Current,    // the database is at the expected version
        Terminate,  // the database is newer than the program: the program must end
    };

    explicit Tdm1(QObject* parent = nullptr);  // DataModuleCreate
    ~Tdm1() override;

    // Connection (coOvilar). Connect closes an open connection first.
    void Connect(const QString& databaseName, const DatabaseAccount& account);
    void Disconnect();
    void Reconnect();
    bool IsConnected() const;
    QString DatabaseName() const { return databaseName_; }
    QSqlDatabase& connection() { return coOvilar_; }
    // The connection for the next statement, once requireConnected() has let it through: a
    // statement binds the handle the connection has when the statement is made.
    QSqlDatabase& readyConnection();
    // How long a call waits for a database server before its connection is closed (see
    // ServerWatch); set before Connect. Local files are not watched.
    std::chrono::milliseconds ServerAnswerLimit{60000};
    // How long Connect waits for a database server's machine to take a connection at all: the
    // client library would wait minutes for one that is switched off.
    std::chrono::milliseconds ServerConnectLimit{15000};
    // The watch of the calls to the server; null for a local file.
    ServerWatch* serverWatch() const { return serverWatch_.get(); }
    // An error of the connection as the caller sees it: ErrorHandler's mapping, the silent
    // server's when the watch closed the connection, or the lost server's when the connection
    // broke (the next statement outside a transaction then opens it again).
    DatabaseError Mapped(const DatabaseError& error);

    // Prepares and runs one statement with parameters bound by name (":NAME" in the SQL and
    // "NAME" in `params`). The returned query is positioned before its first row.
    QSqlQuery Execute(const QString& sql, const QVariantMap& params = {});
    // Runs an SQL script (isql syntax) on the connection.
    void ExecuteScript(const QString& script);

    // DBVERSION; 0 when it is NULL or the settings row is missing. Throws DatabaseError when
    // it cannot be read.
    int GetDBVersion();
    void SetDBVersion(int version);
    int GetDatenVersion();
    void SetDatenVersion(int version);

    // One upgrade step: reconnect, run the script, set DBVERSION to `targetVersion` and check
    // that it is set. A step interrupted after any statement completes when it runs again.
    bool UpdateDB(const QString& script, int targetVersion);
    // The highest upgrade step whose lasting mark the schema shows (0 for none).
    int HighestStepFound();
    // Tests interrupt an upgrade here: called with the step and the index of each statement
    // before it runs, and with the count of statements before the version is written.
    std::function<void(int step, int statement)> upgradeInterruption;
    // Brings the database to ExpectedDBVersion step by step.
    UpgradeOutcome UpdateDBToActualVersion();
    // The script of upgrade step `step` (1 to 11).
    static QString UpgradeScript(int step);

    bool Login(int vereinNr, const QString& passwort);
    QString GetVerein(int vereinNr);
    bool ExistPassNr(int passNr);

    // Reads the first SAISON row and sets SaisonPfad (dsSaisonDataChange).
    SaisonRow ReadSaison();
    EinstellungenRow ReadEinstellungen();
    HandAuswertungSummen SummeHandAuswertung(int ergebnismeldungId, int auswertTyp);
    qint64 NextGeneratorValue(Generator generator);

    // Maps an error reported by the connection: the error to throw instead.
    DatabaseError ErrorHandler(const DatabaseError& error) const;

    // Session state.
    int VereinNr = 0;
    QString VereinKurzname;
    int MannschaftNr = 0;
    QString SaisonPfad;
    int DBVersion = 0;  // -1 while a read is in progress
    bool UpdateLaeuft = false;
    bool NachrichtenAbruf = false;

    // Throws when there is no connection. A connection that broke is opened again first,
    // unless a transaction was open on it: its earlier statements went with it.
    void requireConnected();

private:
    void scUpdateV1Error();
    void checkBeforeStep(int step);

    QString connectionName_;
    QSqlDatabase coOvilar_;
    std::unique_ptr<ServerWatch> serverWatch_;
    QString databaseName_;
    DatabaseAccount account_;
    bool connectionLost_ = false;
    int openTransactions_ = 0;
    friend class Transaction;
};

// One statement prepared once and run as often as needed, with parameters bound by name as in
// Tdm1::Execute: preparing costs more than running. Failures are thrown as DatabaseError.
class PreparedStatement {
public:
    PreparedStatement(Tdm1& dm, const QString& sql);  // throws DatabaseError
    // Runs the statement; the query is positioned before its first row.
    QSqlQuery& run(const QVariantMap& params = {});  // throws DatabaseError

private:
    [[noreturn]] void fail();
    Tdm1& dm_;
    QSqlQuery query_;
};

// The statements run between its start and commit() form one transaction of the connection,
// written together or not at all: one left without commit() is rolled back.
class Transaction {
public:
    explicit Transaction(Tdm1& dm);  // throws DatabaseError
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();  // throws DatabaseError

private:
    Tdm1& dm_;
    QSqlDatabase& connection_;
    bool open_ = true;
};

// Explains in German why a connection to `databaseName` failed (recognised by the engine's codes
// in `status`), followed by the engine's text of `error`.
QString DescribeConnectError(const QString& databaseName, const DatabaseError& error,
                             const EngineStatus& status);

}  // namespace ovilar

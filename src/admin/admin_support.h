#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include "db/tdm1.h"

// What every command of ovilar-admin shares: exit statuses, output and option parsing.
namespace ovilar::admin {

enum ExitStatus { Success = 0, Failure = 1, UsageError = 2, DatabaseTooNew = 3 };

void printOut(const QString& text);
// Through the interaction port, which writes to standard error in this tool.
void printError(const QString& text);

// Sets up a parser with the help option, the account options when `withAccount`, and parses
// `arguments` (command name first). Returns false when the caller must stop; `status` then
// holds the exit status.
bool parse(QCommandLineParser& parser, const QStringList& arguments, const QString& description,
           const QString& positional, int positionalCount, bool withAccount, int& status);

// The configured database account, overridden by --user and --password-stdin.
DatabaseAccount accountFrom(const QCommandLineParser& parser);

// Commands in their own files.
int RunExportTransfer(const QStringList& arguments);  // export-transfer
int RunSimulate(const QStringList& arguments);        // simulate
int RunMonitor(const QStringList& arguments);         // monitor
int RunPrint(const QStringList& arguments);           // print
int RunApplyPassData(const QStringList& arguments);   // apply-pass-data
int RunPassPackage(const QStringList& arguments);     // pass-package
int RunImportBackup(const QStringList& arguments);    // import-backup
int RunExportCsv(const QStringList& arguments);       // export-csv
int RunKeygen(const QStringList& arguments);          // keygen
int RunSignUpdate(const QStringList& arguments);      // sign-update

}  // namespace ovilar::admin

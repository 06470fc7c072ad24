#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <functional>

#include "database_error.h"

namespace ovilar {

// One statement of an SQL script, with the line it starts on (for messages).
struct ScriptStatement {
    QString sql;
    int line = 0;
};

// Splits an isql script into the statements to execute. The isql commands the upgrade scripts
// use are handled here: SET TERM changes the terminator; SET SQL DIALECT, SET NAMES and
// SET AUTODDL are checked against what the connection does (dialect 3, ISO8859_1, every
// statement committed at once) and produce no statement; COMMIT [WORK] is implied.
// Throws DatabaseError for a setting the connection cannot honour or an unterminated statement.
QList<ScriptStatement> ParseScript(const QString& script);

// Whether a statement was done before: it creates a table, domain, index, generator,
// procedure, trigger, constraint or column that exists, or drops a column that is gone.
bool AlreadyApplied(QSqlDatabase& db, const QString& statement);

// Runs a script statement by statement on an open connection, each committed on its own and
// the commit checked. Statements an earlier, interrupted run has done are skipped, so a script
// stopped after any statement completes when it runs again. The data statements right after
// statements that add columns or tables fill what those add: they are skipped with them when all
// of it was there before (a file further on than its version says keeps its data), and run again
// when an interrupted run added it but did not commit them. `beforeStatement` sees the index
// of each statement before it runs (tests interrupt there). When a statement fails, `onError`
// sees the error first, then the error is thrown and the script stops; the statements before
// it stay committed.
void RunScript(QSqlDatabase& db, const QString& script,
               const std::function<void(const DatabaseError&)>& onError = {},
               const std::function<void(int)>& beforeStatement = {});

}  // namespace ovilar

/*
 * Checks how an SQL script is cut into statements and how these are run against a season database.
 * ParseScript turns text into statements with their starting lines and throws on settings the
 * connection cannot keep. RunScript executes them in order on the connection of a temporary
 * season, reports a failure to a callback and throws it as well. A second hook receives statement
 * numbers, and the tests throw from it to imitate a run that was cut off.
 */
#include <gtest/gtest.h>

#include "db/script_runner.h"
#include "support/temp_season.h"

using namespace ovilar;

namespace {

// Runs of white space, line breaks included, shrink to one blank, so the three-line procedure
// compares as "CREATE PROCEDURE P AS BEGIN EXIT; END".
QStringList sqlOf(const QList<ScriptStatement>& statements) {
    QStringList result;
    for (const ScriptStatement& s : statements)
        result << s.sql.simplified();
    return result;
}

TEST(ParseScript, SplitsAtTheTerminatorOutsideLiteralsAndComments) {
    const QString script = QStringLiteral(
        "SET SQL DIALECT 3;\n"
        "SET NAMES ISO8859_1;\n"
        "SET AUTODDL ON;\n"
        "/* a comment; with a terminator */\n"
        "INSERT INTO T VALUES ('a;b', 'it''s');  -- trailing; comment\n"
        "SET TERM ^ ;\n"
        "CREATE PROCEDURE P AS BEGIN\n  EXIT;\nEND^\n"
        "SET TERM ; ^\n"
        "COMMIT WORK;\n"
        "UPDATE T SET X = \"A;B\";\n");
    const QList<ScriptStatement> statements = ParseScript(script);
    EXPECT_EQ(sqlOf(statements),
              (QStringList{QStringLiteral("INSERT INTO T VALUES ('a;b', 'it''s')"),
                           QStringLiteral("CREATE PROCEDURE P AS BEGIN EXIT; END"),
                           QStringLiteral("UPDATE T SET X = \"A;B\"")}));
    ASSERT_EQ(statements.size(), 3);
    EXPECT_EQ(statements[0].line, 5);
    EXPECT_EQ(statements[1].line, 7);
    EXPECT_EQ(statements[2].line, 12);
}

TEST(ParseScript, AScriptOfCommentsAndSettingsHasNoStatement) {
    EXPECT_TRUE(ParseScript(QStringLiteral("/* nothing */\n-- still nothing\n")).isEmpty());
    EXPECT_TRUE(ParseScript(QString()).isEmpty());
}

TEST(ParseScript, RefusesWhatTheConnectionCannotHonour) {
    const char* const refused[] = {
        "SET NAMES UTF8;",             // the connection speaks ISO8859_1
        "SET SQL DIALECT 1;",          // dialect 3 only
        "SET AUTODDL OFF;",            // every statement commits at once
        "SELECT 1 FROM RDB$DATABASE",  // no terminator
    };
    for (const char* script : refused)
        EXPECT_THROW(ParseScript(QString::fromLatin1(script)), DatabaseError) << script;
}

TEST(RunScript, StopsAtTheFailingStatementAndKeepsWhatRanBefore) {
    test::TempSeason season(SeasonOptions{});
    int errors = 0;
    QString seen;
    EXPECT_THROW(RunScript(season.dm.connection(),
                           QStringLiteral("UPDATE EINSTELLUNGEN SET DBVERSION = 7;\n"
                                          "UPDATE NO_SUCH_TABLE SET X = 1;\n"
                                          "UPDATE EINSTELLUNGEN SET DBVERSION = 9;\n"),
                           [&](const DatabaseError& e) {
                               ++errors;
                               seen = e.message();
                           }),
                 DatabaseError);
    EXPECT_EQ(errors, 1);
    EXPECT_TRUE(seen.contains(QLatin1String("NO_SUCH_TABLE"))) << seen.toStdString();
    // The 7 shows both halves: the first update stayed although the second failed, and the third,
    // which would give 9, did not run.
    EXPECT_EQ(season.dm.GetDBVersion(), 7);
}

TEST(RunScript, DataStatementsGoWithTheTableTheyFill) {
    test::TempSeason season(SeasonOptions{});
    const QString script = QStringLiteral(
        "CREATE TABLE VORGABEN (WERT INTEGER);\n"
        "INSERT INTO VORGABEN VALUES (10);\n"
        "INSERT INTO VORGABEN VALUES (20);\n");
    const auto rows = [&] {
        return season.value(QStringLiteral("SELECT LIST(WERT) FROM VORGABEN")).toString();
    };
    // A type of its own, so that a failing statement, which throws DatabaseError, cannot pass for
    // the planned stop.
    struct Stop {};

    // Stopped after the table, before its rows: the next run adds them.
    for (int at : {1, 2}) {
        EXPECT_THROW(RunScript(season.dm.connection(), script, {},
                               [at](int statement) {
                                   if (statement == at)
                                       throw Stop();
                               }),
                     Stop);
        RunScript(season.dm.connection(), script);
        // Whatever the stopped run left behind, the repeat must neither lose a row nor insert one
        // twice.
        EXPECT_EQ(rows(), QStringLiteral("10,20")) << at;
        // Without the drop, the next run would find the table and leave its rows alone.
        season.dm.Execute(QStringLiteral("DROP TABLE VORGABEN"));
    }

    // A table that was there before the script keeps its rows as they are.
    RunScript(season.dm.connection(), script);
    season.dm.Execute(QStringLiteral("UPDATE VORGABEN SET WERT = 30 WHERE WERT = 20"));
    RunScript(season.dm.connection(), script);
    // Had the inserts run again, 10 and 20 would appear as additional rows.
    EXPECT_EQ(rows(), QStringLiteral("10,30"));
}

}  // namespace

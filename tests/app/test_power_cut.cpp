// A power cut right after the program stored a row or a delivery of shots: a separate program
// stores through the records the windows use and is killed (SIGKILL) as soon as it says it
// stored; the season file, opened again, holds what it stored.
#include <gtest/gtest.h>

#include <QProcess>

#include <signal.h>

#include "support/isql.h"
#include "support/temp_season.h"

using namespace ovilar;

namespace {

TEST(PowerCut, WhatWasStoredBeforeTheProgramWasKilledIsThereWhenTheFileIsOpenedAgain) {
    const struct {
        const char* what;
        QStringList arguments;
        QString sql;  // reads the row back; %1 is its ERGEBNISMELDUNGID
        QStringList expected;
    } cases[] = {
        {"a posted row",
         {QStringLiteral("zeile"), QStringLiteral("371")},
         QStringLiteral("SELECT CAST(RINGE AS INTEGER) FROM ERGEBNISMELDUNG WHERE "
                        "ERGEBNISMELDUNGID = %1"),
         {QStringLiteral("371")}},
        {"a delivery of shots",
         {QStringLiteral("schuesse")},
         QStringLiteral("SELECT COUNT(*), SUM(CAST(RINGWERT * 10 AS INTEGER)), (SELECT "
                        "CAST(RINGE AS INTEGER) FROM ERGEBNISMELDUNG WHERE ERGEBNISMELDUNGID = "
                        "%1) FROM KOORDINATEN WHERE ERGEBNISMELDUNGID = %1"),
         {QStringLiteral("10 980 90")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempSeason season(test::DemoAt(11));
        // Evaluation type 2: a row keeps the rings typed into it.
        season.dm.Execute(QStringLiteral("UPDATE EINSTELLUNGEN SET AUSWERTTYP = 2"));
        season.dm.Execute(QStringLiteral("DELETE FROM KOORDINATEN"));
        season.dm.Disconnect();

        QProcess program;
        program.start(QStringLiteral(POWER_CUT_HELPER), QStringList{season.file} + c.arguments);
        ASSERT_TRUE(program.waitForStarted(10000));
        QByteArray said;
        while (!said.contains("gespeichert ") && program.waitForReadyRead(60000))
            said += program.readAllStandardOutput();
        while (!said.endsWith('\n') && program.waitForReadyRead(10000))
            said += program.readAllStandardOutput();
        ASSERT_TRUE(said.contains("gespeichert "))
            << said.toStdString() << " / " << program.readAllStandardError().toStdString();
        ASSERT_EQ(::kill(pid_t(program.processId()), SIGKILL), 0);
        ASSERT_TRUE(program.waitForFinished(10000));
        EXPECT_EQ(program.exitStatus(), QProcess::CrashExit) << "killed, not ended by itself";

        const int row = said.trimmed().split(' ').last().toInt();
        EXPECT_EQ(test::IsqlRows(season.file, c.sql.arg(row)), c.expected);
    }
}

}  // namespace

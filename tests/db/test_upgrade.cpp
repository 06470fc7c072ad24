/*
 * Checks that a season database is brought step by step to structure version 11, and that an
 * upgrade which stops can be taken up again. The tests start from a TempSeason at a chosen
 * version, run either the whole upgrade through UpdateDBToActualVersion or a single script through
 * UpdateDB, and then compare the stored version, the data and the messages recorded by
 * ScriptedInteraction. For interrupted steps, CopySeason makes separate files from one starting
 * point and Fingerprint turns a database into text, so a resumed step can be compared with one
 * that ran through.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QSqlRecord>

#include "db/script_runner.h"
#include "support/scripted_interaction.h"
#include "support/temp_season.h"

using namespace ovilar;
using test::ScriptedInteraction;
using test::TempSeason;

namespace {

const QString kNeedsUpgrade = QStringLiteral("Die Datenbankstruktur muss aktualisiert werden.");

// Firebird gives each attachment its own number, so two different results mean that the connection
// was closed and opened again in between, and equal results mean that it was kept.
qint64 attachment(TempSeason& season) {
    return season.value(QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE")).toLongLong();
}

TEST(Upgrade, FromVersionZeroRunsEveryStepAfterOneNotice) {
    TempSeason season(test::DemoAt(0));
    ScriptedInteraction ui;
    EXPECT_EQ(season.dm.UpdateDBToActualVersion(), Tdm1::UpgradeOutcome::Current);
    EXPECT_EQ(ui.allTexts(), QStringList{kNeedsUpgrade});
    EXPECT_EQ(season.dm.GetDBVersion(), 11);
    // The member must agree with the number read from the database, otherwise code that relies on
    // the member would work with the version from before the upgrade.
    EXPECT_EQ(season.dm.DBVersion, 11);
    EXPECT_FALSE(season.dm.UpdateLaeuft);

    // What the steps did to the delivered data.
    EXPECT_EQ(
        season.value(QStringLiteral("SELECT COUNT(*) FROM WETTKAEMPFE WHERE MINST <> 4")).toInt(),
        0);
    EXPECT_EQ(season.value(QStringLiteral("SELECT COUNT(*) FROM ERGEBNISMELDUNG WHERE SE <> 'N'"))
                  .toInt(),
              0);
    // Counts the rows that break the rule, so 0 means all headers follow it: an unsent report
    // (GESENDET is NULL) carries 'N' and a sent one 'J'.
    EXPECT_EQ(season
                  .value(QStringLiteral("SELECT COUNT(*) FROM ERGEBNISMELDUNGHEADER WHERE "
                                        "(GESENDET IS NULL AND CHECKBEMERKUNG <> 'N') OR "
                                        "(GESENDET IS NOT NULL AND CHECKBEMERKUNG <> 'J')"))
                  .toInt(),
              0);
    EXPECT_EQ(
        season
            .value(QStringLiteral(
                "SELECT COUNT(*) FROM PAESSE WHERE ZWEITVEREINSNR <> 0 OR ZWEITKURZNAME <> ''"))
            .toInt(),
        0);
    const EinstellungenRow settings = season.dm.ReadEinstellungen();
    EXPECT_EQ(settings.auswertTyp, 0);
    EXPECT_EQ(settings.grossterRing, 0);
    // The team results survived the change of type.
    EXPECT_EQ(season
                  .value(QStringLiteral(
                      "SELECT COUNT(*) FROM ERGEBNISMELDUNGHEADER WHERE HEIM_RINGE <= 0"))
                  .toInt(),
              0);
}

TEST(Upgrade, EveryStepReconnectsFirst) {
    TempSeason season(test::DemoAt(0));
    for (int step = 1; step <= 11; ++step) {
        const qint64 before = attachment(season);
        // Stops at the first failing step, because the script of step 6, say, builds on the
        // structure that step 5 leaves behind.
        ASSERT_TRUE(season.dm.UpdateDB(Tdm1::UpgradeScript(step), step));
        EXPECT_NE(attachment(season), before) << "step " << step;
        EXPECT_EQ(season.dm.GetDBVersion(), step);
    }
}

TEST(Upgrade, CurrentDatabaseIsLeftAlone) {
    TempSeason season(test::DemoAt(11));
    const qint64 before = attachment(season);
    ScriptedInteraction ui;
    EXPECT_EQ(season.dm.UpdateDBToActualVersion(), Tdm1::UpgradeOutcome::Current);
    EXPECT_TRUE(ui.entries.isEmpty());
    // The same attachment number shows that an up-to-date file does not even go through the
    // reconnect that each step begins with.
    EXPECT_EQ(attachment(season), before);
}

TEST(Upgrade, NewerDatabaseAsksToTerminate) {
    TempSeason season(test::DemoAt(11));
    // One above the highest version the program knows. This case is reported through the outcome
    // Terminate and a message, not through an exception as for a negative version, and the stored
    // 12 must survive.
    season.dm.SetDBVersion(12);
    ScriptedInteraction ui;
    EXPECT_EQ(season.dm.UpdateDBToActualVersion(), Tdm1::UpgradeOutcome::Terminate);
    EXPECT_EQ(ui.allTexts(),
              QStringList{QStringLiteral(
                  "Die Datenbankstrukturversion ist größer als das Programm erwartet.\r"
                  "Aktuelle Datenbank-Strukturversion: 12\r"
                  "Programm ertwartet Datenbank-Strukturversion: 11\r"
                  "Bitte verlangen Sie nach einer aktuellen Programmversion")});
    EXPECT_EQ(season.dm.GetDBVersion(), 12);
    EXPECT_FALSE(season.dm.UpdateLaeuft);
}

TEST(Upgrade, NegativeVersionIsRefused) {
    TempSeason season(test::DemoAt(11));
    season.dm.SetDBVersion(-3);
    ScriptedInteraction ui;
    EXPECT_THROW(season.dm.UpdateDBToActualVersion(), DatabaseError);
    EXPECT_EQ(season.dm.GetDBVersion(), -3);
}

TEST(Upgrade, FailingStepKeepsTheLastGoodVersionAndIsRetriedNextTime) {
    TempSeason season(test::DemoAt(4));
    // Step 5 adds its column, then its first update of the headers is refused.
    season.dm.Execute(QStringLiteral("CREATE EXCEPTION KEINE_AENDERUNG 'CHECKBEMERKUNG gesperrt'"));
    // The trigger fires before any row of the headers is updated and raises the exception. Adding
    // a column does not fire it, so step 5 gets past its structural part and fails in its data
    // part.
    season.dm.Execute(
        QStringLiteral("CREATE TRIGGER SPERRE FOR ERGEBNISMELDUNGHEADER BEFORE "
                       "UPDATE AS BEGIN EXCEPTION KEINE_AENDERUNG; END"));
    {
        ScriptedInteraction ui;
        try {
            season.dm.UpdateDBToActualVersion();
            FAIL() << "step 5 must fail";
        } catch (const DatabaseError& error) {
            // The two messages count differently: the exception names the version being built (5),
            // while the text shown to the user names the version the file still has (4).
            EXPECT_TRUE(error.message().startsWith(
                QStringLiteral("Beim aktualisieren der Datenbankstruktur\rauf die Version 5 ist "
                               "der Fehler aufgetreten:\r")))
                << error.message().toStdString();
            // The word is part of the exception text created above, so the reason given by the
            // engine has to reach the caller.
            EXPECT_TRUE(error.message().contains(QLatin1String("CHECKBEMERKUNG")))
                << error.message().toStdString();
        }
        EXPECT_EQ(ui.allTexts(),
                  (QStringList{
                      kNeedsUpgrade,
                      QStringLiteral(
                          "Beim aktualisieren der Datenbankstruktur von Version 4 ist ein Fehler\r"
                          "aufgetreten. Bitte melden Sie diesen Vorgang dem Wettkampfleiter")}));
        // The flag must be reset on the failing path too, not only after a successful run.
        EXPECT_FALSE(season.dm.UpdateLaeuft);
    }
    EXPECT_EQ(season.dm.GetDBVersion(), 4);

    // Once the obstacle is gone, the next run completes step 5 and goes on.
    season.dm.Reconnect();
    // Dropping the trigger is enough to clear the way. The column that the failed run may have
    // added stays in the file, so step 5 has to cope with finding it there.
    season.dm.Execute(QStringLiteral("DROP TRIGGER SPERRE"));
    ScriptedInteraction ui;
    EXPECT_EQ(season.dm.UpdateDBToActualVersion(), Tdm1::UpgradeOutcome::Current);
    EXPECT_EQ(season.dm.GetDBVersion(), 11);
    EXPECT_EQ(season
                  .value(QStringLiteral("SELECT COUNT(*) FROM ERGEBNISMELDUNGHEADER WHERE "
                                        "(GESENDET IS NULL AND CHECKBEMERKUNG <> 'N') OR "
                                        "(GESENDET IS NOT NULL AND CHECKBEMERKUNG <> 'J')"))
                  .toInt(),
              0);
}

TEST(Upgrade, SeasonsOfEveryVersionReachTheCurrentOne) {
    // Includes 11, where nothing is left to do, so both the longest path and the empty one are
    // covered.
    for (int version = 0; version <= 11; version += 1) {
        TempSeason season(test::DemoAt(version));
        EXPECT_EQ(season.dm.GetDBVersion(), version);
        ScriptedInteraction ui;
        EXPECT_EQ(season.dm.UpdateDBToActualVersion(), Tdm1::UpgradeOutcome::Current) << version;
        EXPECT_EQ(season.dm.GetDBVersion(), 11) << version;
    }
}

// The schema and every row of a season, as text: two files that give the same text hold the
// same tables, columns, keys, indexes, procedures, triggers, generators and data.
QString Fingerprint(Tdm1& dm) {
    QStringList lines;
    // Turns each result row into one line with its values joined by '|'. Trimming is needed
    // because the engine pads the names in its system tables with blanks.
    const auto dump = [&](const QString& sql) {
        QSqlQuery query = dm.Execute(sql);
        while (query.next()) {
            QStringList values;
            for (int i = 0; i < query.record().count(); ++i)
                values << query.value(i).toString().trimmed();
            lines << values.join(QLatin1Char('|'));
        }
    };
    // Columns with their types; a column's own domain has a generated name, so it is left out.
    dump(QStringLiteral(
        "SELECT RF.RDB$RELATION_NAME, RF.RDB$FIELD_NAME, RF.RDB$FIELD_POSITION, F.RDB$FIELD_TYPE, "
        "F.RDB$FIELD_LENGTH, RF.RDB$NULL_FLAG, IIF(RF.RDB$FIELD_SOURCE STARTING WITH 'RDB$', '', "
        "RF.RDB$FIELD_SOURCE) FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = "
        "RF.RDB$FIELD_SOURCE WHERE COALESCE(RF.RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1, 2"));
    // Names beginning with INTEG_ are numbered by the engine for constraints declared without a
    // name. They can differ between two files with the same structure, so they are left out.
    dump(
        QStringLiteral("SELECT RDB$CONSTRAINT_NAME, RDB$CONSTRAINT_TYPE, RDB$RELATION_NAME FROM "
                       "RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME NOT STARTING WITH "
                       "'INTEG_' ORDER BY 1"));
    // An index over several columns gives one line per column. Index names beginning with RDB$ are
    // generated by the engine and would make equal files look different.
    dump(
        QStringLiteral("SELECT I.RDB$INDEX_NAME, I.RDB$RELATION_NAME, I.RDB$UNIQUE_FLAG, "
                       "S.RDB$FIELD_NAME FROM RDB$INDICES I JOIN RDB$INDEX_SEGMENTS S ON "
                       "S.RDB$INDEX_NAME = I.RDB$INDEX_NAME WHERE COALESCE(I.RDB$SYSTEM_FLAG, "
                       "0) = 0 AND I.RDB$INDEX_NAME NOT STARTING WITH 'RDB$' ORDER BY 1, 4"));
    dump(
        QStringLiteral("SELECT RDB$PROCEDURE_NAME, RDB$PROCEDURE_SOURCE FROM RDB$PROCEDURES "
                       "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1"));
    dump(
        QStringLiteral("SELECT P.RDB$PROCEDURE_NAME, P.RDB$PARAMETER_NAME, P.RDB$PARAMETER_TYPE, "
                       "F.RDB$FIELD_TYPE FROM RDB$PROCEDURE_PARAMETERS P JOIN RDB$FIELDS F ON "
                       "F.RDB$FIELD_NAME = P.RDB$FIELD_SOURCE WHERE COALESCE(P.RDB$SYSTEM_FLAG, "
                       "0) = 0 ORDER BY 1, 2"));
    dump(
        QStringLiteral("SELECT RDB$TRIGGER_NAME, RDB$RELATION_NAME, RDB$TRIGGER_TYPE, "
                       "RDB$TRIGGER_SEQUENCE, RDB$TRIGGER_INACTIVE, RDB$TRIGGER_SOURCE FROM "
                       "RDB$TRIGGERS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1"));
    // Only the names are read, so the comparison shows which generators exist and not how far they
    // have counted.
    dump(
        QStringLiteral("SELECT RDB$GENERATOR_NAME FROM RDB$GENERATORS WHERE "
                       "COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1"));
    // Views are excluded by their RDB$VIEW_BLR, which is NULL for tables. TRIM matters because the
    // name is put straight into the SELECT below.
    QSqlQuery tables = dm.Execute(
        QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE "
                       "COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL ORDER BY 1"));
    while (tables.next()) {
        const QString table = tables.value(0).toString();
        lines << table;
        // Sorting by the first column keeps the text from depending on the order in which the rows
        // happen to be stored.
        dump(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(table));  // names of the engine
    }
    return lines.join(QLatin1Char('\n'));
}

// A copy of the season file (which `dm` had open) under `name`, and a data module on it.
void CopySeason(TempSeason& season, const QString& name, Tdm1& copy) {
    // The file must be closed before it is copied, so that the copy holds a finished state. The
    // season stays disconnected afterwards; a caller that wants to query it has to connect again.
    season.dm.Disconnect();
    const QString file = season.home.databaseFile(name);
    // QFile::copy does not overwrite an existing file, and the interruption test copies to the
    // same name again and again.
    QFile::remove(file);
    // A failed assertion leaves only this function, not the test that called it, so `copy` would
    // then be unconnected.
    ASSERT_TRUE(QFile::copy(season.file, file));
    // QFile::copy takes over the permissions of the source. Setting them here makes the copy
    // writable even when the source is read-only.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    copy.Connect(file, test::LocalAccount());
}

// Derived from DatabaseError so that the interruption travels the same path as a real database
// failure and matches the EXPECT_THROW below.
struct Interrupted : DatabaseError {
    Interrupted() : DatabaseError(QStringLiteral("unterbrochen")) {}
};

TEST(Upgrade, AStepInterruptedAfterAnyStatementCompletesWhenRunAgain) {
    ScriptedInteraction ui;
    for (int step = 1; step <= Tdm1::ExpectedDBVersion; ++step) {
        TempSeason season(test::DemoAt(step - 1));
        Tdm1 reference;
        CopySeason(season, QStringLiteral("REFERENZ.FDB"), reference);
        ASSERT_TRUE(reference.UpdateDB(Tdm1::UpgradeScript(step), step));
        const QString expected = Fingerprint(reference);
        reference.Disconnect();

        const int statements = int(ParseScript(Tdm1::UpgradeScript(step)).size());
        // The positions count from 0 and include one past the end. With 3 statements `at` runs
        // through 0, 1, 2 and 3, where 3 means that all statements are done but the version is not
        // yet stored.
        for (int at = 0; at <= statements; ++at) {
            SCOPED_TRACE(QStringLiteral("step %1, interrupted before statement %2 of %3")
                             .arg(step)
                             .arg(at + 1)
                             .arg(statements)
                             .toStdString());
            Tdm1 dm;
            CopySeason(season, QStringLiteral("UNTERBROCHEN.FDB"), dm);
            dm.upgradeInterruption = [at](int, int statement) {
                if (statement == at)
                    throw Interrupted();
            };
            EXPECT_THROW(dm.UpdateDB(Tdm1::UpgradeScript(step), step), DatabaseError);
            // The version may be raised only after the last statement. Were it written earlier,
            // the next login would skip the rest of an unfinished step.
            EXPECT_EQ(dm.GetDBVersion(), step - 1);

            // The next login takes the file for what its version says and runs the step again
            // (on a new connection, as after a crash); it ends as a step never interrupted.
            EXPECT_LE(dm.HighestStepFound(), step);
            // Without this the second run would be stopped at the same statement as the first.
            dm.upgradeInterruption = nullptr;
            ASSERT_TRUE(dm.UpdateDB(Tdm1::UpgradeScript(step), step));
            EXPECT_EQ(dm.GetDBVersion(), step);
            // The dumped rows include EINSTELLUNGEN, so the text covers the stored version as well
            // as the structure and the data.
            EXPECT_EQ(Fingerprint(dm), expected);
            dm.Disconnect();
        }
    }
}

TEST(Upgrade, AFileOneStepAheadOfItsVersionKeepsWhatWasEnteredSince) {
    // A file that already holds the columns of `step` and, since then, data that the step's
    // own data statements would overwrite.
    const struct {
        // The file is delivered at this version and then marked as one lower, so the upgrade meets
        // a step whose structure is already there.
        int step;
        const char* entered;
        const char* kept;  // counts the rows of what was entered
    } cases[] = {
        {2, "UPDATE WETTKAEMPFE SET MINST = 3 WHERE MOD(WETTKAEMPFEID, 2) = 0",
         "SELECT COUNT(*) FROM WETTKAEMPFE WHERE MINST = 3"},
        // Reopened sent reports still ask for a remark.
        {5, "UPDATE ERGEBNISMELDUNGHEADER SET GESENDET = NULL WHERE GESENDET IS NOT NULL",
         "SELECT COUNT(*) FROM ERGEBNISMELDUNGHEADER WHERE GESENDET IS NULL AND "
         "CHECKBEMERKUNG = 'J'"},
        {6, "UPDATE ERGEBNISMELDUNG SET SE = 'J' WHERE MW = 'N'",
         "SELECT COUNT(*) FROM ERGEBNISMELDUNG WHERE SE = 'J'"},
        {7, "UPDATE EINSTELLUNGEN SET AUSWERTTYP = 2, SCHUSSZAHLDURCHGANG1 = 30",
         "SELECT COUNT(*) FROM EINSTELLUNGEN WHERE AUSWERTTYP = 2 AND SCHUSSZAHLDURCHGANG1 = 30"},
        {7, "UPDATE PAESSE SET ZWEITVEREINSNR = 1209 WHERE VEREINSNR = 1201",
         "SELECT COUNT(*) FROM PAESSE WHERE ZWEITVEREINSNR = 1209"},
        {10, "UPDATE ERGEBNISMELDUNGHEADER SET ZENTELWERTUNG = 'J'",
         "SELECT COUNT(*) FROM ERGEBNISMELDUNGHEADER WHERE ZENTELWERTUNG = 'J'"},
        {10, "UPDATE WETTKAEMPFE SET ZENTELWERTUNG = 'J'",
         "SELECT COUNT(*) FROM WETTKAEMPFE WHERE ZENTELWERTUNG = 'J'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entered);
        TempSeason season(test::DemoAt(c.step));
        season.dm.Execute(QLatin1String(c.entered));
        // Measured instead of written down, so the test does not depend on the size of the demo
        // data. The check for more than 0 keeps the final comparison from passing as 0 equals 0.
        const int entered = season.value(QLatin1String(c.kept)).toInt();
        ASSERT_GT(entered, 0);
        // Lowers only the recorded number. In the case for step 5 the file says 4, so step 5 runs
        // again; going by GESENDET alone it would turn the reopened reports from 'J' to 'N'.
        season.dm.SetDBVersion(c.step - 1);

        ScriptedInteraction ui;
        EXPECT_EQ(season.dm.UpdateDBToActualVersion(), Tdm1::UpgradeOutcome::Current);
        EXPECT_EQ(season.dm.GetDBVersion(), Tdm1::ExpectedDBVersion);
        EXPECT_EQ(season.value(QLatin1String(c.kept)).toInt(), entered);
    }
}

// The message with which an upgrade of `season` stops; a failure when it does not stop.
QString UpgradeStop(TempSeason& season) {
    try {
        season.dm.UpdateDBToActualVersion();
    } catch (const DatabaseError& error) {
        return error.message();
    }
    // ADD_FAILURE records the failure and goes on. FAIL cannot be used here because it returns
    // without a value, and this function returns a QString.
    ADD_FAILURE() << "the upgrade must stop";
    return QString();
}

TEST(Upgrade, EmptySettingsStopWithAMessageInsteadOfLooping) {
    TempSeason season(test::DemoAt(0));
    // The version is a column of this table. Without a row an UPDATE changes nothing and the
    // engine reports no error, so the upgrade has to notice for itself that the number was not
    // stored.
    season.dm.Execute(QStringLiteral("DELETE FROM EINSTELLUNGEN"));
    ScriptedInteraction ui;
    const QString stop = UpgradeStop(season);
    EXPECT_TRUE(stop.contains(QStringLiteral(
        "Die Strukturversion konnte nicht gespeichert werden: die Tabelle EINSTELLUNGEN hat "
        "keine Zeile.")))
        << stop.toStdString();
}

TEST(Upgrade, ADoubledPassNumberIsNamedAndTheUniqueIndexNeverPassesAsBuilt) {
    TempSeason season(test::DemoAt(3));
    // Copies one pass under a new PASSID, so that the PASSNR is the value that occurs twice.
    season.dm.Execute(QStringLiteral(
        "INSERT INTO PAESSE (PASSID, PASSNR, SCHUETZE, VEREINSNR, KURZNAME) SELECT "
        "PASSID + 100000, PASSNR, SCHUETZE, VEREINSNR, KURZNAME FROM PAESSE WHERE PASSNR = "
        "1200007"));
    ScriptedInteraction ui;
    const QString stop = UpgradeStop(season);
    EXPECT_TRUE(stop.contains(
        QStringLiteral("Die PassNr 1200007 ist mehrfach in der Passdatei vorhanden.")))
        << stop.toStdString();
    EXPECT_EQ(
        ui.allTexts(),
        (QStringList{
            kNeedsUpgrade,
            QStringLiteral("Beim aktualisieren der Datenbankstruktur von Version 3 ist ein Fehler\r"
                           "aufgetreten. Bitte melden Sie diesen Vorgang dem Wettkampfleiter")}));
    EXPECT_EQ(season.dm.GetDBVersion(), 3);

    // The engine refuses the index only when the statement is committed: that is checked too.
    EXPECT_THROW(season.dm.ExecuteScript(
                     QStringLiteral("CREATE UNIQUE INDEX PAESSE_IDX1 ON PAESSE (PASSNR);")),
                 DatabaseError);
    // The refused index must not count as structure of the next step; the schema still has to be
    // recognised as that of version 3.
    EXPECT_EQ(season.dm.HighestStepFound(), 3);
}

TEST(Upgrade, AVersionThatCannotBeReadOrDoesNotFitTheSchemaChangesNothing) {
    TempSeason season(test::DemoAt(11));
    // These rows show whether step 6 ran again: after an upgrade from version 0 no row has an SE
    // other than 'N', so a rerun could wipe them out.
    const int discarded =
        season.value(QStringLiteral("SELECT COUNT(*) FROM ERGEBNISMELDUNG WHERE SE = 'J'")).toInt();
    ASSERT_GT(discarded, 0);
    season.dm.Execute(QStringLiteral("UPDATE EINSTELLUNGEN SET DBVERSION = NULL"));
    ScriptedInteraction ui;
    const QString stop = UpgradeStop(season);
    // A missing number counts as 0. A schema one step ahead of its number is accepted, but a gap
    // from 0 to 10 is refused before any script runs. The 10 comes from the structure found, as
    // this file was delivered at 11.
    EXPECT_TRUE(stop.contains(QStringLiteral(
        "Die Datenbank gibt die Strukturversion 0 an, enthält aber schon die Struktur der "
        "Version 10.")))
        << stop.toStdString();
    EXPECT_EQ(
        season.value(QStringLiteral("SELECT COUNT(*) FROM ERGEBNISMELDUNG WHERE SE = 'J'")).toInt(),
        discarded);
    // The NULL must stay as it is; a 0 written in its place would already be a change to the file.
    EXPECT_TRUE(season.value(QStringLiteral("SELECT DBVERSION FROM EINSTELLUNGEN")).isNull());

    // With the connection closed the version cannot be read at all. That must give its own message
    // and not be treated like version 0, which would start the upgrade from the beginning.
    season.dm.Disconnect();
    const QString unread = UpgradeStop(season);
    EXPECT_TRUE(unread.startsWith(
        QStringLiteral("Die Strukturversion der Datenbank konnte nicht gelesen werden.")))
        << unread.toStdString();
}

}  // namespace

#include <gtest/gtest.h>

#include "support/scripted_interaction.h"
#include "support/temp_season.h"

using namespace ovilar;
using test::ScriptedInteraction;
using test::TempSeason;

namespace {

const QString kNeedsUpgrade = QStringLiteral("Die Datenbankstruktur muss aktualisiert werden.");

qint64 attachment(TempSeason& season) {
    return season.value(QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE")).toLongLong();
}

TEST(Upgrade, FromVersionZeroRunsEveryStepAfterOneNotice) {
    TempSeason season(test::DemoAt(0));
    ScriptedInteraction ui;
    EXPECT_EQ(season.dm.UpdateDBToActualVersion(), Tdm1::UpgradeOutcome::Current);
    EXPECT_EQ(ui.allTexts(), QStringList{kNeedsUpgrade});
    EXPECT_EQ(season.dm.GetDBVersion(), 11);
    EXPECT_EQ(season.dm.DBVersion, 11);
    EXPECT_FALSE(season.dm.UpdateLaeuft);

    // What the steps did to the delivered data.
    EXPECT_EQ(
        season.value(QStringLiteral("SELECT COUNT(*) FROM WETTKAEMPFE WHERE MINST <> 4")).toInt(),
        0);
    EXPECT_EQ(season.value(QStringLiteral("SELECT COUNT(*) FROM ERGEBNISMELDUNG WHERE SE <> 'N'"))
                  .toInt(),
              0);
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
    EXPECT_EQ(attachment(season), before);
}

TEST(Upgrade, NewerDatabaseAsksToTerminate) {
    TempSeason season(test::DemoAt(11));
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
    season.dm.Execute(
        QStringLiteral("ALTER TABLE ERGEBNISMELDUNGHEADER ADD CHECKBEMERKUNG AS_BOOL"));
    {
        ScriptedInteraction ui;
        try {
            season.dm.UpdateDBToActualVersion();
            FAIL() << "step 5 must fail";
        } catch (const DatabaseError& error) {
            EXPECT_TRUE(error.message().startsWith(
                QStringLiteral("Beim aktualisieren der Datenbankstruktur\rauf die Version 5 ist "
                               "der Fehler aufgetreten:\r")))
                << error.message().toStdString();
            EXPECT_TRUE(error.message().contains(QLatin1String("CHECKBEMERKUNG")))
                << error.message().toStdString();
        }
        EXPECT_EQ(ui.allTexts(),
                  (QStringList{
                      kNeedsUpgrade,
                      QStringLiteral(
                          "Beim aktualisieren der Datenbankstruktur von Version 4 ist ein Fehler\r"
                          "aufgetreten. Bitte melden Sie diesen Vorgang dem Wettkampfleiter")}));
        EXPECT_FALSE(season.dm.UpdateLaeuft);
    }
    EXPECT_EQ(season.dm.GetDBVersion(), 4);

    // Once the obstacle is gone, the next run continues with step 5.
    season.dm.Reconnect();
    season.dm.Execute(QStringLiteral("ALTER TABLE ERGEBNISMELDUNGHEADER DROP CHECKBEMERKUNG"));
    ScriptedInteraction ui;
    EXPECT_EQ(season.dm.UpdateDBToActualVersion(), Tdm1::UpgradeOutcome::Current);
    EXPECT_EQ(season.dm.GetDBVersion(), 11);
}

TEST(Upgrade, SeasonsOfEveryVersionReachTheCurrentOne) {
    for (int version = 0; version <= 11; version += 1) {
        TempSeason season(test::DemoAt(version));
        EXPECT_EQ(season.dm.GetDBVersion(), version);
        ScriptedInteraction ui;
        EXPECT_EQ(season.dm.UpdateDBToActualVersion(), Tdm1::UpgradeOutcome::Current) << version;
        EXPECT_EQ(season.dm.GetDBVersion(), 11) << version;
    }
}

}  // namespace

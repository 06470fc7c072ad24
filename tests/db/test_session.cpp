/*
 * Checks the data module against real database files: logins, lookups, version numbers, error
 * messages and the building of database names. The DemoSession tests work on a freshly created
 * demo season, reached through the module or through the season's own query helper. The Session
 * tests set up their own data folder, because they need a database without settings, a file that
 * is no database, or no file at all. Failures arrive as DatabaseError, whose text the tests
 * compare with the German messages.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "db/season_file.h"
#include "support/german_messages.h"
#include "support/scripted_interaction.h"
#include "support/temp_season.h"

using namespace ovilar;
using test::TempSeason;

namespace {

class DemoSession : public ::testing::Test {
protected:
    // The season must be declared before the reference that is bound to its module. GoogleTest
    // builds a new fixture for each test, so a changed version or a used generator value does not
    // reach the next one.
    TempSeason season{test::DemoAt(11)};
    Tdm1& dm = season.dm;
};

TEST_F(DemoSession, LoginChecksClubAndPasswordAsStored) {
    EXPECT_TRUE(dm.Login(1201, QStringLiteral("Altdorf1201")));
    // The password is compared with its case, and the next line shows that the password of one
    // club does not open another.
    EXPECT_FALSE(dm.Login(1201, QStringLiteral("altdorf1201")));
    EXPECT_FALSE(dm.Login(1202, QStringLiteral("Altdorf1201")));
    // Typed values are bound, never pasted into the statement.
    EXPECT_FALSE(dm.Login(1201, QStringLiteral("x' OR '1'='1")));
}

TEST_F(DemoSession, GetVereinGivesTheShortNameOrNothing) {
    EXPECT_EQ(dm.GetVerein(1206), QStringLiteral("SG Grünwald"));
    EXPECT_EQ(dm.GetVerein(4242), QString());
    EXPECT_EQ(dm.GetVerein(0), QString());
}

TEST_F(DemoSession, ExistPassNr) {
    EXPECT_TRUE(dm.ExistPassNr(1200001));
    EXPECT_FALSE(dm.ExistPassNr(1299999));
}

TEST_F(DemoSession, VersionsRoundTrip) {
    EXPECT_EQ(dm.GetDBVersion(), 11);
    dm.SetDatenVersion(17);
    EXPECT_EQ(dm.GetDatenVersion(), 17);
    dm.SetDBVersion(12);
    EXPECT_EQ(dm.GetDBVersion(), 12);
}

TEST_F(DemoSession, SeasonSetsTheSeasonPath) {
    // Reading the season has a side effect: it fills SaisonPfad, whose last part is the sport year
    // just read, 2027 here.
    const SaisonRow saison = dm.ReadSaison();
    EXPECT_EQ(saison.sportjahr, 2027);
    EXPECT_EQ(saison.gauNr, 12);
    EXPECT_EQ(dm.SaisonPfad, QStringLiteral("4711/2027"));
}

TEST_F(DemoSession, DeletingAHeaderWithRowsIsRefusedWithTheMappedMessage) {
    // Taking the number from the result rows guarantees a header that still has a row, so the
    // foreign key must refuse the delete.
    const int header =
        season.value(QStringLiteral("SELECT MIN(ERGEBNISHEADERID) FROM ERGEBNISMELDUNG")).toInt();
    try {
        dm.Execute(QStringLiteral("DELETE FROM ERGEBNISMELDUNGHEADER WHERE ERGEBNISHEADERID = :ID"),
                   {{QStringLiteral("ID"), header}});
        FAIL() << "the delete must be refused";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("Sie müssen zuerst die Schützenergebnisse löschen!"));
    }
    // The message alone would not prove that the header survived, so it is counted afterwards.
    EXPECT_EQ(
        season
            .value(QStringLiteral(
                       "SELECT COUNT(*) FROM ERGEBNISMELDUNGHEADER WHERE ERGEBNISHEADERID = :ID"),
                   {{QStringLiteral("ID"), header}})
            .toInt(),
        1);
}

// Unlike the delete above, this violation has no friendly text of its own. It must still be
// thrown, with its code and the name of the constraint, since the row points to a result 999999
// that does not exist.
TEST_F(DemoSession, AnotherForeignKeyViolationIsNotASuccessfulWrite) {
    try {
        dm.Execute(QStringLiteral(
            "INSERT INTO HANDAUSWERTUNG (ERGEBNISMELDUNGID, DURCHGANG, ANZAHL, RINGE) "
            "VALUES (999999, 0, 1, 10)"));
        FAIL() << "the insert must fail";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.code(), kForeignKeyViolation);
        EXPECT_TRUE(error.message().contains(QLatin1String("FK_HANDAUSWERTUNG_1")))
            << error.message().toStdString();
    }
    EXPECT_EQ(season.value(QStringLiteral("SELECT COUNT(*) FROM HANDAUSWERTUNG")).toInt(), 0);
}

TEST_F(DemoSession, GeneratorsCount) {
    // The start value depends on the data, so the test compares two calls instead of expecting a
    // fixed number.
    const qint64 first = dm.NextGeneratorValue(Generator::SendeId);
    EXPECT_EQ(dm.NextGeneratorValue(Generator::SendeId), first + 1);
}

// A structure version that cannot be read is no version 0 (an upgrade would start over a file
// it does not know); the pass data version still reads as 0.
TEST(Session, TheVersionOfADatabaseWithoutSettingsCannotBeRead) {
    test::TempDataDir home;
    const QString file = home.databaseFile(QStringLiteral("LEER.FDB"));
    // This creates a bare database file without the season's tables, so EINSTELLUNGEN is missing.
    CreateDatabaseFile(file, test::LocalAccount());
    Tdm1 dm;
    dm.Connect(file, test::LocalAccount());
    try {
        dm.GetDBVersion();
        FAIL() << "no EINSTELLUNGEN, no version";
    } catch (const DatabaseError& error) {
        EXPECT_TRUE(error.message().startsWith(
            QStringLiteral("Die Strukturversion der Datenbank konnte nicht gelesen werden.\r")))
            << error.message().toStdString();
    }
    EXPECT_EQ(dm.GetDatenVersion(), 0);
}

TEST(Session, ConnectFailuresSayWhatIsWrongInGerman) {
    // The operating system's part of the engine's message is German then.
    const test::GermanMessages german;
    ASSERT_TRUE(german.available()) << "the locale de_DE.UTF-8 is missing (scripts/bootstrap)";
    test::TempDataDir home;
    const QString notADatabase = home.databaseFile(QStringLiteral("TEXT.FDB"));
    QFile text(notADatabase);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("keine Datenbank\n");
    text.close();

    const struct {
        QString name;
        QString expected;
    } cases[] = {
        {home.databaseFile(QStringLiteral("FEHLT.FDB")), QStringLiteral("wurde nicht gefunden")},
        {notADatabase, QStringLiteral("ist keine Firebird-Datenbank")},
    };
    for (const auto& c : cases) {
        // A new module for each case, so that no state of the failed attempt before it can
        // influence this one.
        Tdm1 dm;
        try {
            dm.Connect(c.name, test::LocalAccount());
            ADD_FAILURE() << "connect must fail for " << c.name.toStdString();
        } catch (const DatabaseError& error) {
            EXPECT_TRUE(error.message().contains(c.expected)) << error.message().toStdString();
        }
        EXPECT_FALSE(dm.IsConnected());
        // After a failed connect, a statement must end in a DatabaseError too.
        EXPECT_THROW(dm.Execute(QStringLiteral("SELECT 1 FROM RDB$DATABASE")), DatabaseError);
    }
    // Neither the failed connect nor its error handling may have touched the user's file.
    QFile check(notADatabase);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("keine Datenbank\n"));

    try {
        // Creating refuses a path that is taken, whatever the file holds, so a season cannot be
        // overwritten by mistake.
        CreateDatabaseFile(notADatabase, test::LocalAccount());
        ADD_FAILURE() << "creating over an existing file must fail";
    } catch (const DatabaseError& error) {
        EXPECT_TRUE(error.message().startsWith(
            QStringLiteral("Die Datei \"%1\" gibt es bereits.").arg(notADatabase)))
            << error.message().toStdString();
    }
}

TEST(Session, DatabaseNameForLocalAndNetworkAccess) {
    test::TempDataDir home;
    EXPECT_EQ(DatabaseNameFor(AccessMode::Lokal, QStringLiteral("RWK.FDB"), QString()),
              home.path() + QStringLiteral("/Database/RWK.FDB"));
    // The separator follows the server's path, not this machine: a slash for /daten, a backslash
    // for C:\RWK. A slash already at the end is not doubled.
    EXPECT_EQ(DatabaseNameFor(AccessMode::Netzwerk, QStringLiteral("RWK.FDB"),
                              QStringLiteral("srv:/daten")),
              QStringLiteral("srv:/daten/RWK.FDB"));
    EXPECT_EQ(DatabaseNameFor(AccessMode::Netzwerk, QStringLiteral("RWK.FDB"),
                              QStringLiteral("srv:C:\\RWK")),
              QStringLiteral("srv:C:\\RWK\\RWK.FDB"));
    EXPECT_EQ(DatabaseNameFor(AccessMode::Netzwerk, QStringLiteral("RWK.FDB"),
                              QStringLiteral("srv:/daten/")),
              QStringLiteral("srv:/daten/RWK.FDB"));
}

}  // namespace

/*
 * Checks what the season database does by itself when rows change: keeping team totals, filling
 * keys, summing manual evaluations, deleting dependent rows and refusing duplicates. The fixture
 * builds one report header with a counting home and guest row at schema version 11. Its tests then
 * change rows with plain SQL and read the results back through teamResult or the data module. The
 * last two tests open seasons at older versions to compare behaviour on both sides of an upgrade
 * step.
 */
#include <gtest/gtest.h>

#include "support/temp_season.h"

using namespace ovilar;
using test::TempSeason;

namespace {

// Bind name of the :ID placeholder, passed without its colon.
const QString kP = QStringLiteral("ID");

// A report of its own with one home and one guest row, at schema version 11.
class ReportAt11 : public ::testing::Test {
protected:
    // The header goes in first because addRow stores its key in both rows. Its totals start at 0
    // and are not written again here, so later values in HEIM_RINGE and GAST_RINGE come from the
    // database reacting to the rows.
    void SetUp() override {
        header = int(dm.NextGeneratorValue(Generator::ErgebnismeldungHeader));
        dm.Execute(
            QStringLiteral(
                "INSERT INTO ERGEBNISMELDUNGHEADER (ERGEBNISHEADERID, WETTKAEMPFEID, VEREINSNR, "
                "HEIM_RINGE, GAST_RINGE, CHECKBEMERKUNG) VALUES (:ID, 60, 1201, 0, 0, 'N')"),
            {{kP, header}});
        home = addRow("H", 97.5, "J");
        guest = addRow("G", 95.0, "J");
    }

    // Adds one result row to the fixture's header and returns its key. The side is "H" for home or
    // "G" for guest, and mw "J" makes the row count towards the team total. All rows share one
    // pass number, so the totals are sums over rows, not over different shooters.
    int addRow(const char* side, double ringe, const char* mw) {
        const int id = int(dm.NextGeneratorValue(Generator::Ergebnismeldung));
        dm.Execute(
            QStringLiteral(
                "INSERT INTO ERGEBNISMELDUNG (ERGEBNISMELDUNGID, ERGEBNISHEADERID, ERGEBNISTYP, "
                "PASSNR, RINGE, AK, ST, MW) VALUES (:ROW, :ID, :TYP, 1200001, :RINGE, 'N', 'N', "
                ":MW)"),
            {{QStringLiteral("ROW"), id},
             {kP, header},
             {QStringLiteral("TYP"), QString::fromLatin1(side)},
             {QStringLiteral("RINGE"), ringe},
             {QStringLiteral("MW"), QString::fromLatin1(mw)}});
        return id;
    }

    double teamResult(const char* column) {
        return season
            .value(
                QStringLiteral("SELECT %1 FROM ERGEBNISMELDUNGHEADER WHERE ERGEBNISHEADERID = :ID")
                    .arg(QLatin1String(column)),
                {{kP, header}})
            .toDouble();
    }

    // Must stay declared before dm, which is a reference into it.
    TempSeason season{test::DemoAt(11)};
    Tdm1& dm = season.dm;
    int header = 0;
    int home = 0;
    int guest = 0;
};

TEST_F(ReportAt11, TeamResultsFollowTheCountingRowsWithTenths) {
    EXPECT_DOUBLE_EQ(teamResult("HEIM_RINGE"), 97.5);
    EXPECT_DOUBLE_EQ(teamResult("GAST_RINGE"), 95.0);

    // With the 97.5 from SetUp the home total becomes 196.75. The quarter ring shows that the
    // fraction survives, and the 50.0 marked "N" must leave the sum alone.
    addRow("H", 99.25, "J");
    addRow("H", 50.0, "N");  // does not count
    EXPECT_DOUBLE_EQ(teamResult("HEIM_RINGE"), 97.5 + 99.25);

    // One statement changes the home and guest rows together, so both totals have to be recomputed
    // from it.
    dm.Execute(QStringLiteral("UPDATE ERGEBNISMELDUNG SET MW = 'N' WHERE ERGEBNISHEADERID = :ID"),
               {{kP, header}});
    EXPECT_DOUBLE_EQ(teamResult("HEIM_RINGE"), 0.0);
    EXPECT_DOUBLE_EQ(teamResult("GAST_RINGE"), 0.0);
    // teamResult would also give 0.0 for NULL, so this reads the raw value to show that a team
    // without counting rows has a stored zero.
    EXPECT_FALSE(
        season
            .value(QStringLiteral(
                       "SELECT HEIM_RINGE FROM ERGEBNISMELDUNGHEADER WHERE ERGEBNISHEADERID = :ID"),
                   {{kP, header}})
            .isNull());

    // The guest row counts again before it is deleted. Otherwise the total would already be 0 and
    // the delete would prove nothing.
    dm.Execute(QStringLiteral("UPDATE ERGEBNISMELDUNG SET MW = 'J' WHERE ERGEBNISMELDUNGID = :ID"),
               {{kP, guest}});
    dm.Execute(QStringLiteral("DELETE FROM ERGEBNISMELDUNG WHERE ERGEBNISMELDUNGID = :ID"),
               {{kP, guest}});
    EXPECT_DOUBLE_EQ(teamResult("GAST_RINGE"), 0.0);
}

TEST_F(ReportAt11, ManualEvaluationSums) {
    HandAuswertungSummen none = dm.SummeHandAuswertung(home, 2);
    EXPECT_EQ(none.summeSchuss, 0);
    // Without entries the procedure still returns exactly one row, with its first six columns
    // NULL. SummeHandAuswertung turns the NULL shot total into 0.
    QSqlQuery raw =
        dm.Execute(QStringLiteral("SELECT * FROM SUMMEHANDAUSWERTUNG(:ID, 2)"), {{kP, home}});
    ASSERT_TRUE(raw.next());
    for (int column = 0; column < 6; ++column)
        EXPECT_TRUE(raw.value(column).isNull()) << "column " << column;
    EXPECT_FALSE(raw.next());

    // RINGE is the value per shot, so an entry adds ANZAHL times RINGE: 3 x 10.5 = 31.5, 2 x 9 =
    // 18 and 4 x 8.5 = 34. The shots are 3 + 2 + 4 = 9.
    const struct {
        int durchgang, anzahl;
        double ringe;
    } entries[] = {{1, 3, 10.5}, {1, 2, 9}, {2, 4, 8.5}};
    for (const auto& e : entries)
        dm.Execute(QStringLiteral(
                       "INSERT INTO HANDAUSWERTUNG (ERGEBNISMELDUNGID, DURCHGANG, ANZAHL, RINGE) "
                       "VALUES (:ID, :D, :A, :R)"),
                   {{kP, home},
                    {QStringLiteral("D"), e.durchgang},
                    {QStringLiteral("A"), e.anzahl},
                    {QStringLiteral("R"), e.ringe}});
    // The inserts name no HANDAUSWERTUNGID, so three non-null keys mean the database assigned
    // them.
    EXPECT_EQ(season
                  .value(QStringLiteral(
                      "SELECT COUNT(*) FROM HANDAUSWERTUNG WHERE HANDAUSWERTUNGID IS NOT NULL"))
                  .toInt(),
              3);

    const HandAuswertungSummen two = dm.SummeHandAuswertung(home, 2);
    EXPECT_EQ(two.summeSchuss, 9);
    EXPECT_DOUBLE_EQ(two.summeRinge, 31.5 + 18 + 34);
    // With two stages the shots are split by DURCHGANG: 3 + 2 = 5 in stage 1 and 4 in stage 2,
    // which alone gives the 34 rings.
    EXPECT_EQ(two.praezissionSchuss, 5);
    EXPECT_EQ(two.duellSchuss, 4);
    EXPECT_EQ(two.duellRinge, 34);
    // Stage 1 adds up to 49.5 rings, but this checks the column's type and not its value.
    QSqlQuery types = dm.Execute(
        QStringLiteral("SELECT PRAEZISSIONRINGE FROM SUMMEHANDAUSWERTUNG(:ID, 2)"), {{kP, home}});
    ASSERT_TRUE(types.next());
    EXPECT_EQ(types.value(0).typeId(), QMetaType::Int);  // stays an integer output

    // The same three entries are summed with a stage count of 1: the overall total stays 9 while
    // the split stays at 0.
    const HandAuswertungSummen one = dm.SummeHandAuswertung(home, 1);
    EXPECT_EQ(one.summeSchuss, 9);
    EXPECT_EQ(one.praezissionSchuss, 0);  // only computed for two stages
}

TEST_F(ReportAt11, DeletingAResultRowDeletesItsEntriesAndShots) {
    dm.Execute(QStringLiteral("INSERT INTO HANDAUSWERTUNG (ERGEBNISMELDUNGID, DURCHGANG, ANZAHL, "
                              "RINGE) VALUES (:ID, 0, 1, 10)"),
               {{kP, home}});
    dm.Execute(QStringLiteral("INSERT INTO KOORDINATEN (ERGEBNISMELDUNGID, MASCHINENTYP, SERIE, "
                              "EINSCHUSS, SCHEIBENTYP, "
                              "TEILERFAKTOR, RINGWERT, TEILER, X, Y, MOOVED, SCHEIBEDREHEN) "
                              "VALUES (:ID, 4, 1, 1, 1, 1.0, 10.2, 120.0, 0.5, -0.3, 'N', 'N')"),
               {{kP, home}});
    // KOORDINATENID was not given in the insert either, so a positive value shows that it was
    // assigned. It also proves that a shot exists before the delete.
    EXPECT_GT(season.value(QStringLiteral("SELECT KOORDINATENID FROM KOORDINATEN")).toInt(), 0);
    // Removing the parent row must succeed although an entry and a shot still refer to it, and
    // must take both along.
    dm.Execute(QStringLiteral("DELETE FROM ERGEBNISMELDUNG WHERE ERGEBNISMELDUNGID = :ID"),
               {{kP, home}});
    EXPECT_EQ(season.value(QStringLiteral("SELECT COUNT(*) FROM HANDAUSWERTUNG")).toInt(), 0);
    EXPECT_EQ(season.value(QStringLiteral("SELECT COUNT(*) FROM KOORDINATEN")).toInt(), 0);
}

TEST(Schema, PassNumbersAreUniqueFromVersionFour) {
    for (const int version : {3, 4}) {
        TempSeason season(test::DemoAt(version));
        // PASSID comes from the generator and is therefore new. The pass number is the one value
        // meant to collide, so the outcome depends on the uniqueness of PASSNR.
        auto insertCopyOfFirstPass = [&] {
            season.dm.Execute(
                QStringLiteral("INSERT INTO PAESSE (PASSID, PASSNR, SCHUETZE, VEREINSNR) "
                               "VALUES (GEN_ID(GEN_PAESSE_ID, 1), 1200001, 'Doppelt', 1201)"));
        };
        if (version < 4)
            EXPECT_NO_THROW(insertCopyOfFirstPass());
        else
            EXPECT_THROW(insertCopyOfFirstPass(), DatabaseError);
    }
}

TEST(Schema, StepFiveMarksSentReports) {
    TempSeason season(test::DemoAt(4));
    // Both groups are counted before the step runs, because the expectations below compare the
    // marks against these numbers.
    const int sent =
        season
            .value(QStringLiteral(
                "SELECT COUNT(*) FROM ERGEBNISMELDUNGHEADER WHERE GESENDET IS NOT NULL"))
            .toInt();
    const int open = season
                         .value(QStringLiteral(
                             "SELECT COUNT(*) FROM ERGEBNISMELDUNGHEADER WHERE GESENDET IS NULL"))
                         .toInt();
    // Either group being empty would let its comparison pass as 0 = 0.
    ASSERT_GT(sent, 0);
    ASSERT_GT(open, 0);
    // Runs the script of step 5 alone, so the marks are examined without the effects of later
    // steps.
    season.dm.UpdateDB(Tdm1::UpgradeScript(5), 5);
    // Reports with a GESENDET value must all end up with 'J' and those without one with 'N'.
    // Matching both counts shows that no report was missed or put in the wrong group.
    EXPECT_EQ(season
                  .value(QStringLiteral(
                      "SELECT COUNT(*) FROM ERGEBNISMELDUNGHEADER WHERE GESENDET IS NOT NULL "
                      "AND CHECKBEMERKUNG = 'J'"))
                  .toInt(),
              sent);
    EXPECT_EQ(season
                  .value(QStringLiteral(
                      "SELECT COUNT(*) FROM ERGEBNISMELDUNGHEADER WHERE GESENDET IS NULL "
                      "AND CHECKBEMERKUNG = 'N'"))
                  .toInt(),
              open);
}

}  // namespace

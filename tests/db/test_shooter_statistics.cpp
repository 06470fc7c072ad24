// The statistics per shooter of a club: which rows count, and count, average and best.
#include <gtest/gtest.h>

#include "db/records.h"
#include "db/shooter_statistics.h"
#include "support/temp_season.h"

using namespace ovilar;

namespace {

// Checks how a club's results become figures per shooter, and how those figures are sorted, scaled
// and printed. The fixture fills a temporary season by SQL; its two tests read it back through
// ReadShooterStatistics, one comparing each shooter with an ExpectedShooter, the other renaming
// passes to test the sort. The tests without the fixture feed plain numbers to RingsAxisFor,
// AverageText and RingsText. The last one reads a demo season instead and compares the rounds
// summed over its clubs with a direct count of the rows.
struct ExpectedShooter {
    int passNr;
    // Null for a pass number that has results but no row in PAESSE.
    QString schuetze;
    QList<std::pair<int, double>> rounds;  // round, rings
    // Parallel to rounds: the check indexes both with the same r, so the two lists need equal
    // lengths. A team shot for twice is listed twice.
    QStringList mannschaften;
    double average;
    double best;
    // True as soon as one of the rounds is scored in tenths: Berger has two whole-ring rounds and
    // one in tenths, and expects true.
    bool zehntel;
};

// SV Altdorf (1201) and SG Birkenau (1202) meet in round 1 at Altdorf (whole rings) and in round
// 2 at Birkenau (tenths), which both clubs reported; Altdorf's second team shoots round 3. Lena
// Gräf's pass is Birkenau's with Altdorf as her second club: she shoots for both. Sepp Huber's
// round 2 has no rings yet, pass 1299999 has no pass.
class ShooterStatisticsTest : public ::testing::Test {
protected:
    // The body runs after the member season is constructed, so the script has a database to write
    // to. GoogleTest builds a new fixture for each test, so names changed by one test do not reach
    // the next.
    ShooterStatisticsTest() {
        // Reports 2 and 3 share WETTKAEMPFEID 20 but differ in the reporting VEREINSNR.
        // ERGEBNISTYP goes by the home or guest side of the match, not by who reports: in
        // Altdorf's own report 3, Berger is a 'G'. The two reports give different rings for the
        // same shooter (97.4 and 97.6, 98.5 and 98.0), so a result shows which report it was read
        // from. The expected values below are worked out from these rows and have to change with
        // them.
        season.dm.ExecuteScript(QStringLiteral(R"(
INSERT INTO PAESSE (PASSID, PASSNR, SCHUETZE, VEREINSNR, KURZNAME, ZWEITVEREINSNR)
    VALUES (1, 1201001, 'Berger, Anna', 1201, 'SV Altdorf', 0);
INSERT INTO PAESSE (PASSID, PASSNR, SCHUETZE, VEREINSNR, KURZNAME, ZWEITVEREINSNR)
    VALUES (2, 1201002, 'Huber, Sepp', 1201, 'SV Altdorf', 0);
INSERT INTO PAESSE (PASSID, PASSNR, SCHUETZE, VEREINSNR, KURZNAME, ZWEITVEREINSNR)
    VALUES (3, 1202005, 'Gräf, Lena', 1202, 'SG Birkenau', 1201);
INSERT INTO PAESSE (PASSID, PASSNR, SCHUETZE, VEREINSNR, KURZNAME, ZWEITVEREINSNR)
    VALUES (4, 1202001, 'Wolf, Max', 1202, 'SG Birkenau', 0);
INSERT INTO ERGEBNISMELDUNGHEADER (ERGEBNISHEADERID, WETTKAEMPFEID, VEREINSNR, DURCHGANGNR,
    WETTKAMPFTAG, HEIM_VEREINSNR, GAST_VEREINSNR, HEIM_MANNSCHAFT, GAST_MANNSCHAFT,
    CHECKBEMERKUNG, ZENTELWERTUNG)
    VALUES (1, 10, 1201, 1, '2026-10-03', 1201, 1202, 'SV Altdorf 1', 'SG Birkenau 1', 'N', 'N');
INSERT INTO ERGEBNISMELDUNGHEADER (ERGEBNISHEADERID, WETTKAEMPFEID, VEREINSNR, DURCHGANGNR,
    WETTKAMPFTAG, HEIM_VEREINSNR, GAST_VEREINSNR, HEIM_MANNSCHAFT, GAST_MANNSCHAFT,
    CHECKBEMERKUNG, ZENTELWERTUNG)
    VALUES (2, 20, 1202, 2, '2026-10-17', 1202, 1201, 'SG Birkenau 1', 'SV Altdorf 1', 'N', 'J');
INSERT INTO ERGEBNISMELDUNGHEADER (ERGEBNISHEADERID, WETTKAEMPFEID, VEREINSNR, DURCHGANGNR,
    WETTKAMPFTAG, HEIM_VEREINSNR, GAST_VEREINSNR, HEIM_MANNSCHAFT, GAST_MANNSCHAFT,
    CHECKBEMERKUNG, ZENTELWERTUNG)
    VALUES (3, 20, 1201, 2, '2026-10-17', 1202, 1201, 'SG Birkenau 1', 'SV Altdorf 1', 'N', 'J');
INSERT INTO ERGEBNISMELDUNGHEADER (ERGEBNISHEADERID, WETTKAEMPFEID, VEREINSNR, DURCHGANGNR,
    WETTKAMPFTAG, HEIM_VEREINSNR, GAST_VEREINSNR, HEIM_MANNSCHAFT, GAST_MANNSCHAFT,
    CHECKBEMERKUNG, ZENTELWERTUNG)
    VALUES (4, 30, 1201, 3, '2026-10-31', 1201, 1203, 'SV Altdorf 2', 'SSV Dornbach 1', 'N', 'N');
INSERT INTO ERGEBNISMELDUNG (ERGEBNISMELDUNGID, ERGEBNISHEADERID, ERGEBNISTYP, PASSNR, RINGE,
    AK, ST, MW, SE) VALUES (1, 1, 'H', 1201001, 95, 'N', 'J', 'J', 'N');
INSERT INTO ERGEBNISMELDUNG (ERGEBNISMELDUNGID, ERGEBNISHEADERID, ERGEBNISTYP, PASSNR, RINGE,
    AK, ST, MW, SE) VALUES (2, 1, 'H', 1201002, 90, 'N', 'J', 'J', 'N');
INSERT INTO ERGEBNISMELDUNG (ERGEBNISMELDUNGID, ERGEBNISHEADERID, ERGEBNISTYP, PASSNR, RINGE,
    AK, ST, MW, SE) VALUES (3, 1, 'H', 1202005, 88, 'J', 'N', 'N', 'N');
INSERT INTO ERGEBNISMELDUNG (ERGEBNISMELDUNGID, ERGEBNISHEADERID, ERGEBNISTYP, PASSNR, RINGE,
    AK, ST, MW, SE) VALUES (4, 1, 'G', 1202001, 97, 'N', 'J', 'J', 'N');
INSERT INTO ERGEBNISMELDUNG (ERGEBNISMELDUNGID, ERGEBNISHEADERID, ERGEBNISTYP, PASSNR, RINGE,
    AK, ST, MW, SE) VALUES (5, 2, 'H', 1202001, 98.5, 'N', 'N', 'J', 'N');
INSERT INTO ERGEBNISMELDUNG (ERGEBNISMELDUNGID, ERGEBNISHEADERID, ERGEBNISTYP, PASSNR, RINGE,
    AK, ST, MW, SE) VALUES (6, 2, 'H', 1202005, 96.3, 'N', 'N', 'J', 'N');
INSERT INTO ERGEBNISMELDUNG (ERGEBNISMELDUNGID, ERGEBNISHEADERID, ERGEBNISTYP, PASSNR, RINGE,
    AK, ST, MW, SE) VALUES (7, 2, 'G', 1201001, 97.4, 'N', 'N', 'J', 'N');
INSERT INTO ERGEBNISMELDUNG (ERGEBNISMELDUNGID, ERGEBNISHEADERID, ERGEBNISTYP, PASSNR, RINGE,
    AK, ST, MW, SE) VALUES (8, 3, 'H', 1202001, 98.0, 'N', 'N', 'J', 'N');
INSERT INTO ERGEBNISMELDUNG (ERGEBNISMELDUNGID, ERGEBNISHEADERID, ERGEBNISTYP, PASSNR, RINGE,
    AK, ST, MW, SE) VALUES (9, 3, 'G', 1201001, 97.6, 'N', 'N', 'J', 'N');
INSERT INTO ERGEBNISMELDUNG (ERGEBNISMELDUNGID, ERGEBNISHEADERID, ERGEBNISTYP, PASSNR, RINGE,
    AK, ST, MW, SE) VALUES (10, 3, 'G', 1201002, 0, 'N', 'N', 'N', 'N');
INSERT INTO ERGEBNISMELDUNG (ERGEBNISMELDUNGID, ERGEBNISHEADERID, ERGEBNISTYP, PASSNR, RINGE,
    AK, ST, MW, SE) VALUES (11, 4, 'H', 1201001, 92, 'N', 'N', 'J', 'N');
INSERT INTO ERGEBNISMELDUNG (ERGEBNISMELDUNGID, ERGEBNISHEADERID, ERGEBNISTYP, PASSNR, RINGE,
    AK, ST, MW, SE) VALUES (12, 4, 'H', 1299999, 85, 'N', 'N', 'J', 'N');
)"));
    }

    static SeasonOptions current() {
        SeasonOptions options;
        options.schemaVersion = Tdm1::ExpectedDBVersion;
        return options;
    }

    // Initialised before the constructor's body runs; current() is static and needs nothing from
    // the fixture.
    test::TempSeason season{current()};
};

// Shooters are compared by position, so the order of the list is tested along with its contents.
// Huber's row with 0 rings has to stay out of both count and average: he expects one round and 90,
// where counting it would give two rounds and 45.
TEST_F(ShooterStatisticsTest, TheShootersOfTheClubsTeamsWithTheirRoundsAverageAndBest) {
    // Birkenau sent no report for round 1, so Wolf's 97 has to come from Altdorf's report; a
    // club's own report takes precedence only where there is one. His average is (97 + 98.5) / 2 =
    // 97.75. Gräf has one round under each club, taken from the side she shot for. Club 1204 has
    // no rows and expects an empty list.
    const struct {
        int vereinsNr;
        QList<ExpectedShooter> shooters;  // by name
    } clubs[] = {
        {1201,
         {
             {1299999, QString(), {{3, 85}}, {QStringLiteral("SV Altdorf 2")}, 85, 85, false},
             // Round 2 from Altdorf's own report, not Birkenau's 97.4.
             {1201001,
              QStringLiteral("Berger, Anna"),
              {{1, 95}, {2, 97.6}, {3, 92}},
              {QStringLiteral("SV Altdorf 1"), QStringLiteral("SV Altdorf 1"),
               QStringLiteral("SV Altdorf 2")},
              (95 + 97.6 + 92) / 3,
              97.6,
              true},
             // Her round for Birkenau is not Altdorf's.
             {1202005,
              QStringLiteral("Gräf, Lena"),
              {{1, 88}},
              {QStringLiteral("SV Altdorf 1")},
              88,
              88,
              false},
             {1201002,
              QStringLiteral("Huber, Sepp"),
              {{1, 90}},
              {QStringLiteral("SV Altdorf 1")},
              90,
              90,
              false},
         }},
        {1202,
         {
             {1202005,
              QStringLiteral("Gräf, Lena"),
              {{2, 96.3}},
              {QStringLiteral("SG Birkenau 1")},
              96.3,
              96.3,
              true},
             // Round 2 from Birkenau's own report, not Altdorf's 98.0.
             {1202001,
              QStringLiteral("Wolf, Max"),
              {{1, 97}, {2, 98.5}},
              {QStringLiteral("SG Birkenau 1"), QStringLiteral("SG Birkenau 1")},
              97.75,
              98.5,
              true},
         }},
        {1204, {}},
    };
    for (const auto& club : clubs) {
        SCOPED_TRACE(club.vereinsNr);
        const QList<ShooterStatistics> shooters = ReadShooterStatistics(season.dm, club.vereinsNr);
        // Has to be an ASSERT: the loop below indexes both lists, and a failure here leaves the
        // test before it can run past the shorter one.
        ASSERT_EQ(shooters.size(), club.shooters.size());
        for (qsizetype i = 0; i < shooters.size(); ++i) {
            const ShooterStatistics& got = shooters[i];
            const ExpectedShooter& want = club.shooters[i];
            SCOPED_TRACE(want.passNr);
            EXPECT_EQ(got.passNr, want.passNr);
            EXPECT_EQ(got.schuetze, want.schuetze);
            // Stops the test before want.rounds[r] could be read out of range.
            ASSERT_EQ(got.count(), want.rounds.size());
            for (int r = 0; r < got.count(); ++r) {
                EXPECT_EQ(got.rounds[r].durchgangNr, want.rounds[r].first);
                // Rings and averages are doubles such as 97.6, which have no exact binary form, so
                // the comparison allows a few units in the last place.
                EXPECT_DOUBLE_EQ(got.rounds[r].ringe, want.rounds[r].second);
                EXPECT_EQ(got.rounds[r].mannschaft, want.mannschaften[r]);
            }
            EXPECT_DOUBLE_EQ(got.average, want.average);
            EXPECT_DOUBLE_EQ(got.best, want.best);
            EXPECT_EQ(got.zehntel, want.zehntel);
        }
    }
}

// Names in German order, whatever the process's locale: umlauts with their vowels, small and
// capital letters alike.
TEST_F(ShooterStatisticsTest, ShootersAreInGermanAlphabeticalOrder) {
    // Each case fails under a plain comparison by character code. That would put "Öttl" after both
    // names with S and "Schäfer" after "Schneider", "de Vries" after the capitalised names, and
    // "Müller" after "Murr".
    const struct {
        QStringList names;  // of the passes 1201001, 1201002 and 1202005
        QStringList order;  // after the pass without a pass
    } cases[] = {
        {{QStringLiteral("Schneider, Karl"), QStringLiteral("Schäfer, Eva"),
          QStringLiteral("Öttl, Franz")},
         {QStringLiteral("Öttl, Franz"), QStringLiteral("Schäfer, Eva"),
          QStringLiteral("Schneider, Karl")}},
        {{QStringLiteral("Ebner, Rosa"), QStringLiteral("Dietrich, Uwe"),
          QStringLiteral("de Vries, Jan")},
         {QStringLiteral("de Vries, Jan"), QStringLiteral("Dietrich, Uwe"),
          QStringLiteral("Ebner, Rosa")}},
        {{QStringLiteral("Murr, Otto"), QStringLiteral("Mayer, Ida"),
          QStringLiteral("Müller, Ute")},
         {QStringLiteral("Mayer, Ida"), QStringLiteral("Müller, Ute"),
          QStringLiteral("Murr, Otto")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order.join(QStringLiteral("; ")).toStdString());
        // In the same order as names: names[i] goes to passes[i]. These are the three passes with
        // a name that have counting rounds for club 1201. The cases share one database, but each
        // overwrites all three names, so nothing is left over from the case before.
        const int passes[] = {1201001, 1201002, 1202005};
        for (int i = 0; i < 3; ++i)
            season.dm.Execute(
                QStringLiteral("UPDATE PAESSE SET SCHUETZE = :S WHERE PASSNR = :P"),
                {{QStringLiteral("S"), c.names[i]}, {QStringLiteral("P"), passes[i]}});
        QStringList names;
        for (const ShooterStatistics& shooter : ReadShooterStatistics(season.dm, 1201))
            names << shooter.schuetze;
        // Pass 1299999 has a result but no row to rename, so its empty name comes first in each
        // case, followed by the three sorted names.
        EXPECT_EQ(names, QStringList{QString()} + c.order);
    }
}

TEST(ShooterStatistics, TheRingsAxisHasRoundStepsAndRoomAroundTheRings) {
    // The expected limits fit one ring of room on either side, then rounding outwards to a
    // multiple of the step: 372.75 gives 371.75 to 373.75, hence 371 to 374; 1000 to 1100 gives
    // 999 to 1101, hence 975 to 1125 in steps of 25. The last case would start below zero and is
    // held at 0. tickCount includes both ends, so it is (max - min) / step + 1: for 350 to 400 in
    // tens, 50 / 10 + 1 = 6.
    const struct {
        double lowest, highest;
        RingsAxis axis;
    } cases[] = {
        {360, 390, {350, 400, 6}},        // steps of 10, not 358, 366, 375 …
        {372.75, 372.75, {371, 374, 4}},  // one result: a ring of room either side
        {370, 380, {365, 385, 5}},        // steps of 5
        {85, 97.6, {80, 100, 5}},         // tenths: still whole rings
        {95, 97.6, {94, 99, 6}},          // steps of 1
        {120, 580, {100, 600, 6}},        // steps of 100
        {1000, 1100, {975, 1125, 7}},     // steps of 25
        {0.5, 9, {0, 10, 6}},             // no rings below none
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lowest);
        const RingsAxis axis = RingsAxisFor(c.lowest, c.highest);
        EXPECT_DOUBLE_EQ(axis.min, c.axis.min);
        EXPECT_DOUBLE_EQ(axis.max, c.axis.max);
        EXPECT_EQ(axis.tickCount, c.axis.tickCount);
    }
}

// The decimal sign is a comma and trailing zeros stay, so 85 reads "85,00". The second value is
// 284.6 / 3 = 94.866…, rounded up to "94,87".
TEST(ShooterStatistics, AveragesShowTwoDecimals) {
    EXPECT_EQ(AverageText(372.75), QStringLiteral("372,75"));
    EXPECT_EQ(AverageText((95 + 97.6 + 92) / 3), QStringLiteral("94,87"));
    EXPECT_EQ(AverageText(85), QStringLiteral("85,00"));
}

// The flag alone decides the format: with it one decimal, even for a whole 98 ("98,0"); without it
// whole rings, rounded rather than cut off, so 97.75 becomes "98".
TEST(ShooterStatistics, RingsShowAsTheReportScoresThem) {
    const struct {
        double ringe;
        bool zehntel;
        QString shown;
    } cases[] = {
        {287, false, QStringLiteral("287")},
        {(95 + 97.6 + 92) / 3, true, QStringLiteral("94,9")},
        {97.75, false, QStringLiteral("98")},
        {98, true, QStringLiteral("98,0")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RingsText(c.ringe, c.zehntel), c.shown) << c.ringe;
}

// Only home clubs report in the demo season, so every row with rings belongs to the team of
// exactly one club: over all clubs, each round counts once, and only for its own club.
TEST(ShooterStatistics, EveryRoundOfTheDemoSeasonCountsOnceForTheClubItWasShotFor) {
    // Uses the demo data rather than the fixture's script, whose match 20 is reported by both
    // clubs and would break the equality below.
    test::TempSeason season(test::DemoAt(Tdm1::ExpectedDBVersion));
    int rounds = 0;
    for (const DemoClub& club : DemoClubs()) {
        SCOPED_TRACE(club.vereinsNr);
        const QList<ShooterStatistics> shooters = ReadShooterStatistics(season.dm, club.vereinsNr);
        EXPECT_FALSE(shooters.isEmpty());
        for (const ShooterStatistics& shooter : shooters) {
            rounds += shooter.count();
            const std::optional<PassRow> pass = ReadPass(season.dm, shooter.passNr);
            // Guards the dereference on the next lines. It also requires each demo shooter to have
            // a pass, unlike 1299999 in the fixture.
            ASSERT_TRUE(pass.has_value()) << shooter.passNr;
            // A shooter may appear under the second club of the pass, as Gräf does for Altdorf, so
            // either number is accepted.
            EXPECT_TRUE(pass->vereinsNr == club.vereinsNr || pass->zweitVereinsNr == club.vereinsNr)
                << shooter.passNr;
        }
    }
    // A row left out makes the sum too small, a row counted for two clubs too large. This holds
    // only without double reports: the fixture's season has 11 rows with rings but 9 counted
    // rounds, as one version of each of the two doubly reported results is dropped.
    EXPECT_EQ(rounds, season
                          .value(QStringLiteral("SELECT COUNT(*) FROM ERGEBNISMELDUNG "
                                                "WHERE RINGE > 0"))
                          .toInt());
    // Without this, an empty season would pass the comparison above as 0 == 0.
    EXPECT_GT(rounds, 0);
}

}  // namespace

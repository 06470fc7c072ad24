#include <gtest/gtest.h>

#include "support/modal.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QSplitter>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <functional>

#include "app/auswahl_dialog.h"
#include "app/selection.h"
#include "common/platform.h"
#include "support/scripted_interaction.h"
#include "support/temp_season.h"

using namespace ovilar;

namespace {

// The demo season was made on 16.12.2026: round 5 (04.12.2026) is the latest one begun, round 6
// is shot on 18.12.2026. Club 1201 plays with two teams, one in each group.
const QDate kHeute(2026, 12, 16);
constexpr int kAltdorf = 1201;
// The short name carries no team number. Fixtures store the full team name, such as "SV Altdorf
// 1", which MannschaftName builds from it.
const QString kAltdorfKurz = QStringLiteral("SV Altdorf");

class SelectionTest : public ::testing::Test {
protected:
    test::TempSeason season{test::DemoAt(11)};
    // Refers into season, so season has to stay declared above it: members are initialised in the
    // order of their declaration.
    Tdm1& dm = season.dm;

    // Writes the row straight into the table. The team names need their number ("SV Altdorf 1")
    // and must suit the club numbers, since the name and the number are filtered separately and
    // nothing here compares them. The tests use ids from 900 and rounds from 11 upwards, beyond
    // the ten rounds of the demo season.
    void addFixture(int id, int round, const QDate& day, const QString& heim, const QString& gast,
                    int heimNr, int gastNr) {
        dm.Execute(QStringLiteral("INSERT INTO WETTKAEMPFE (WETTKAEMPFEID, DURCHGANGNR, "
                                  "WETTKAMPFTAG, HEIM_MANNSCHAFT, GAST_MANNSCHAFT, HEIM_VEREINSNR, "
                                  "GAST_VEREINSNR) VALUES (:ID, :DG, :TAG, :HM, :GM, :HV, :GV)"),
                   {{QStringLiteral("ID"), id},
                    {QStringLiteral("DG"), round},
                    {QStringLiteral("TAG"), day},
                    {QStringLiteral("HM"), heim},
                    {QStringLiteral("GM"), gast},
                    {QStringLiteral("HV"), heimNr},
                    {QStringLiteral("GV"), gastNr}});
    }
};

// Keeps the order of the rows, so comparing two id lists also compares how they are sorted.
QList<int> ids(const QList<FixtureRow>& rows) {
    QList<int> result;
    for (const FixtureRow& row : rows)
        result.append(row.wettkaempfeId);
    return result;
}

using test::whenShown;

// Needs a header item for each visible column, because horizontalHeaderItem returns null where
// none was set.
QStringList visibleTitles(const QTableWidget& list) {
    QStringList titles;
    for (int c = 0; c < list.columnCount(); ++c)
        if (!list.isColumnHidden(c))
            titles << list.horizontalHeaderItem(c)->text();
    return titles;
}

// ---------------------------------------------------------------------------------------------
// Logic

TEST(SelectionNames, TeamNameIsShortNameBlankNumberExceptForAllTeams) {
    EXPECT_EQ(MannschaftName(kAltdorfKurz, 1), QStringLiteral("SV Altdorf 1"));
    EXPECT_EQ(MannschaftName(kAltdorfKurz, 2), QStringLiteral("SV Altdorf 2"));
    EXPECT_EQ(MannschaftName(QStringLiteral("SV Höhenrain"), 12),
              QStringLiteral("SV Höhenrain 12"));
    // No single name stands for all teams, so the result is empty and the fixture statement leaves
    // out its condition on the name.
    EXPECT_EQ(MannschaftName(kAltdorfKurz, kAlleMannschaften), QString());
}

// The result is a round that has already begun, not the coming one: on 22.10.2026, a day before
// round 2, it is still 1. The match day itself counts as begun, and 0 means that no round has
// begun yet.
TEST_F(SelectionTest, NextRoundIsTheLatestBegunOverAllFixtures) {
    const struct {
        QDate datum;
        int durchgang;
    } cases[] = {
        {QDate(2026, 10, 8), 0},    // before the first match day
        {QDate(2026, 10, 9), 1},    // on the first match day
        {QDate(2026, 10, 22), 1},   // the day before round 2
        {kHeute, 5},                // round 5 on 04.12.2026
        {QDate(2026, 12, 18), 6},   // match day of round 6
        {QDate(2027, 12, 31), 10},  // after the season
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetNextDurchgang(dm, c.datum), c.durchgang) << FormatDate(c.datum).toStdString();

    // Any club's fixture counts.
    addFixture(900, 11, QDate(2026, 12, 10), QStringLiteral("SG Birkenau 1"),
               QStringLiteral("SV Kirchberg 1"), 1202, 1209);
    // Round 11 on 10.12.2026 lies between round 5 (04.12.) and kHeute (16.12.), so it takes the
    // place of 5 although Altdorf does not play in it. The row is added after the loop because it
    // would change the kHeute case there.
    EXPECT_EQ(GetNextDurchgang(dm, kHeute), 11);
}

TEST_F(SelectionTest, RoundsAreThoseOfTheClubOverAllItsTeams) {
    // Altdorf has two fixtures in each of these rounds, so the list also shows that a round number
    // comes once, in ascending order.
    const QList<int> all = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(FixtureSelection(dm, kAltdorf, kAlleMannschaften, kAltdorfKurz).qrDurchgang(), all);
    EXPECT_EQ(FixtureSelection(dm, 1207, 1, QStringLiteral("SV Höhenrain")).qrDurchgang(), all);
    // The rounds list does not depend on the team; only the fixtures do.
    EXPECT_EQ(FixtureSelection(dm, 1204, 2, QStringLiteral("KKS Eichenried")).qrDurchgang(), all);
    // An unknown club gives an empty list, not an error.
    EXPECT_TRUE(FixtureSelection(dm, 4242, 1, QStringLiteral("Unbekannt")).qrDurchgang().isEmpty());

    // A round only the club plays in counts; a round of other clubs does not.
    addFixture(901, 12, QDate(2027, 4, 2), QStringLiteral("SV Altdorf 1"),
               QStringLiteral("SV Kirchberg 1"), kAltdorf, 1209);
    addFixture(902, 13, QDate(2027, 4, 16), QStringLiteral("SG Birkenau 1"),
               QStringLiteral("SV Kirchberg 1"), 1202, 1209);
    EXPECT_EQ(FixtureSelection(dm, kAltdorf, kAlleMannschaften, kAltdorfKurz).qrDurchgang(),
              all + QList<int>{12});
}

TEST_F(SelectionTest, FixturesOfTheClubOrOfOneTeam) {
    // Every round: team 1 plays in the north group, team 2 in the south group.
    int heim[3] = {}, gast[3] = {};
    // heim and gast count the home and away fixtures by team number; index 0 stays unused. A team
    // is on one side only in a given round, so it takes the sums over all ten rounds to show that
    // both sides are searched.
    for (int round = 1; round <= 10; ++round) {
        SCOPED_TRACE(round);
        const QList<FixtureRow> alle =
            FixtureSelection(dm, kAltdorf, kAlleMannschaften, kAltdorfKurz).qrMannschaft(round);
        ASSERT_EQ(alle.size(), 2);
        for (int team : {1, 2}) {
            const QString name = QStringLiteral("SV Altdorf %1").arg(team);
            const QList<FixtureRow> rows =
                FixtureSelection(dm, kAltdorf, team, kAltdorfKurz).qrMannschaft(round);
            // Stops the test here if the count is wrong, because first() must not be called on an
            // empty list.
            ASSERT_EQ(rows.size(), 1);
            const FixtureRow& w = rows.first();
            EXPECT_TRUE(ids(alle).contains(w.wettkaempfeId));
            // When the home name does not match, the away side is taken for granted. The next
            // assertion proves that before the fixture is counted.
            EXPECT_EQ(w.heimMannschaft == name ? w.heimVereinsNr : w.gastVereinsNr, kAltdorf);
            ASSERT_TRUE(w.heimMannschaft == name || w.gastMannschaft == name);
            ++(w.heimMannschaft == name ? heim[team] : gast[team]);
            // Reads the match day by id straight from the table, so a date that the selection took
            // from the wrong row or column would show.
            EXPECT_EQ(season
                          .value(QStringLiteral("SELECT WETTKAMPFTAG FROM WETTKAEMPFE "
                                                "WHERE WETTKAEMPFEID = :ID"),
                                 {{QStringLiteral("ID"), w.wettkaempfeId}})
                          .toDate(),
                      w.wettkampftag);
        }
    }
    // Both teams are found at home and away.
    for (int team : {1, 2}) {
        EXPECT_GT(heim[team], 0) << team;
        EXPECT_GT(gast[team], 0) << team;
    }

    // A club with one team: team 99 and team 1 agree; team 2 has no fixtures.
    const QString eichenried = QStringLiteral("KKS Eichenried");
    EXPECT_EQ(ids(FixtureSelection(dm, 1204, 1, eichenried).qrMannschaft(3)),
              ids(FixtureSelection(dm, 1204, kAlleMannschaften, eichenried).qrMannschaft(3)));
    // Two empty lists would also have passed the comparison above, so the size is checked as well.
    EXPECT_EQ(FixtureSelection(dm, 1204, 1, eichenried).qrMannschaft(3).size(), 1);
    EXPECT_TRUE(FixtureSelection(dm, 1204, 2, eichenried).qrMannschaft(3).isEmpty());
    // A round the club does not play in.
    EXPECT_TRUE(
        FixtureSelection(dm, kAltdorf, kAlleMannschaften, kAltdorfKurz).qrMannschaft(11).isEmpty());
}

TEST_F(SelectionTest, FixturesAreOrderedByMatchDay) {
    // The ids rise while the dates do not: 903 is on 12.03., 904 on 05.03. and 905 on 09.03. Only
    // sorting by match day gives 904, 905, 903; sorting by id or by order of insertion would fail.
    addFixture(903, 11, QDate(2027, 3, 12), QStringLiteral("SV Altdorf 1"),
               QStringLiteral("SG Birkenau 1"), kAltdorf, 1202);
    addFixture(904, 11, QDate(2027, 3, 5), QStringLiteral("SSV Dornbach 2"),
               QStringLiteral("SV Altdorf 2"), 1203, kAltdorf);
    // Both teams of the club meet, so its number stands on both sides. The fixture must come once
    // in the list of all teams and once in the list of each team.
    addFixture(905, 11, QDate(2027, 3, 9), QStringLiteral("SV Altdorf 1"),
               QStringLiteral("SV Altdorf 2"), kAltdorf, kAltdorf);
    const auto round11 = [&](int team) {
        return ids(FixtureSelection(dm, kAltdorf, team, kAltdorfKurz).qrMannschaft(11));
    };
    EXPECT_EQ(round11(kAlleMannschaften), (QList<int>{904, 905, 903}));
    EXPECT_EQ(round11(1), (QList<int>{905, 903}));
    EXPECT_EQ(round11(2), (QList<int>{904, 905}));
}

TEST_F(SelectionTest, TeamNameIsBoundNotPastedIntoTheStatement) {
    // Short names as the login would pass them; each stands for nothing but itself.
    addFixture(906, 11, QDate(2027, 3, 5), QStringLiteral("SV O'Hara 1"),
               QStringLiteral("SV Altdorf 1"), 1300, kAltdorf);
    const struct {
        QString kurzname;
        int vereinNr;
        int treffer;
    } cases[] = {
        {QStringLiteral("SV O'Hara"), 1300, 1},
        {QStringLiteral("SV O'Hara' OR '1'='1"), 1300, 0},
        {QStringLiteral("SV Altdorf 1' OR HEIM_VEREINSNR <> '0"), kAltdorf, 0},
        {QStringLiteral("SV %"), kAltdorf, 0},
        {QStringLiteral("SV Altdor_"), kAltdorf, 0},
        {QStringLiteral("sv altdorf"), kAltdorf, 0},  // names are compared exactly
        {kAltdorfKurz, kAltdorf, 1},
    };
    for (const auto& c : cases) {
        const FixtureSelection selection(dm, c.vereinNr, 1, c.kurzname);
        EXPECT_EQ(selection.qrMannschaft(11).size(), c.treffer) << c.kurzname.toStdString();
        EXPECT_EQ(selection.dsMannschaftPrepareSQL(11).mannschaft,
                  c.kurzname + QStringLiteral(" 1"));
    }
    const FixtureFilter alle =
        FixtureSelection(dm, kAltdorf, kAlleMannschaften, kAltdorfKurz).dsMannschaftPrepareSQL(4);
    EXPECT_FALSE(alle.mannschaft);
    EXPECT_FALSE(alle.wettkaempfeId);
    EXPECT_EQ(alle.vereinsNr, kAltdorf);
    EXPECT_EQ(alle.durchgangNr, 4);
}

// StartDurchgang gives the latest round begun if it is in the list handed in, otherwise the first
// round of that list, and 0 for an empty list. On 02.04.2027 round 12 has begun, but Altdorf's
// list ends at 10, so the result is 1.
TEST_F(SelectionTest, StartRoundIsTheLatestBegunWhenTheClubPlaysInIt) {
    addFixture(907, 12, QDate(2027, 4, 2), QStringLiteral("SV Neudorf 1"),
               QStringLiteral("SV Kirchberg 1"), 1300, 1209);
    // The cases hold pointers to these three selections, so they have to be named objects that
    // outlive the loop.
    const FixtureSelection altdorf(dm, kAltdorf, kAlleMannschaften, kAltdorfKurz);
    const FixtureSelection neudorf(dm, 1300, kAlleMannschaften, QStringLiteral("SV Neudorf"));
    const FixtureSelection niemand(dm, 4242, kAlleMannschaften, QStringLiteral("Niemand"));
    const struct {
        const FixtureSelection* selection;
        QDate heute;
        int durchgang;
    } cases[] = {
        {&altdorf, QDate(2026, 9, 1), 1},  // before the first match day: the first round
        {&altdorf, kHeute, 5},
        {&altdorf, QDate(2026, 12, 18), 6},
        {&altdorf, QDate(2027, 4, 2), 1},  // round 12 has begun without Altdorf: the first stays
        {&neudorf, kHeute, 12},            // round 5 is not Neudorf's: its first round
        {&neudorf, QDate(2027, 4, 3), 12},
        {&niemand, kHeute, 0},
    };
    for (const auto& c : cases) {
        const QList<int> rounds = c.selection->qrDurchgang();
        EXPECT_EQ(c.selection->StartDurchgang(rounds, c.heute), c.durchgang)
            << c.selection->vereinNr() << " " << FormatDate(c.heute).toStdString();
    }
}

// ---------------------------------------------------------------------------------------------
// Window

TEST_F(SelectionTest, AuswahlLayout) {
    // Open is not called: title, size, actions and columns must be in place once the window is
    // constructed.
    TfrAuswahl dialog(dm, kAltdorf, 2, kAltdorfKurz);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("frAuswahl"));
    EXPECT_EQ(dialog.size(), QSize(661, 469));
    const QList<QAction*> actions = dialog.tbAuswahl->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0], dialog.acBeenden);
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2], dialog.acUebernehmen);
    EXPECT_EQ(dialog.acBeenden->text(), QStringLiteral("Beenden"));
    EXPECT_EQ(dialog.acUebernehmen->text(), QStringLiteral("Übernehmen"));
    EXPECT_EQ(dialog.tbAuswahl->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    EXPECT_FALSE(dialog.acBeenden->icon().isNull());

    EXPECT_EQ(visibleTitles(*dialog.grDurchgang), QStringList{QStringLiteral("Durchgang")});
    EXPECT_EQ(dialog.grDurchgang->columnWidth(0), 69);
    EXPECT_EQ(dialog.spAuswahl->widget(0), dialog.grDurchgang);
    EXPECT_EQ(dialog.spAuswahl->widget(1), dialog.grMannschaft);
    EXPECT_EQ(visibleTitles(*dialog.grMannschaft),
              (QStringList{QStringLiteral("Wettkampftag"), QStringLiteral("Heim-Mannshaft"),
                           QStringLiteral("Gast-Mannshaft")}));
    // visibleTitles leaves out hidden columns, so the full number is checked here.
    EXPECT_EQ(dialog.grMannschaft->columnCount(), TfrAuswahl::colCount);
    // Whole rows are selected and nothing can be edited, so a click in any column chooses the
    // fixture or round of that row.
    for (QTableWidget* list : {dialog.grDurchgang, dialog.grMannschaft}) {
        EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
        EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    }
    EXPECT_EQ(dialog.selection().mannschaftName(), QStringLiteral("SV Altdorf 2"));
}

TEST_F(SelectionTest, AuswahlShowsTheLatestRoundBegunAndFollowsTheCurrentRound) {
    TfrAuswahl dialog(dm, kAltdorf, kAlleMannschaften, kAltdorfKurz);
    // The date is passed in as today, which keeps the test independent of the clock. Round 5 is
    // then current, in row 4, because the rows count from 0 and the rounds from 1.
    dialog.Open(kHeute);
    ASSERT_EQ(dialog.grDurchgang->rowCount(), 10);
    EXPECT_EQ(dialog.grDurchgang->item(0, 0)->text(), QStringLiteral("1"));
    EXPECT_EQ(dialog.CurrentDurchgang(), 5);
    EXPECT_EQ(dialog.grDurchgang->currentRow(), 4);

    // Reads the dates as text from the grid, which also checks their format. It looks at the grid
    // anew on each call, so it can be used again after the round has changed.
    const auto shown = [&] {
        QStringList lines;
        for (int r = 0; r < dialog.grMannschaft->rowCount(); ++r)
            lines << dialog.grMannschaft->item(r, TfrAuswahl::colWettkampftag)->text();
        return lines;
    };
    const QList<FixtureRow> round5 = dialog.selection().qrMannschaft(5);
    ASSERT_EQ(dialog.grMannschaft->rowCount(), 2);
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("04.12.2026"), QStringLiteral("04.12.2026")}));
    for (int r = 0; r < 2; ++r) {
        EXPECT_EQ(dialog.grMannschaft->item(r, TfrAuswahl::colHeimMannschaft)->text(),
                  round5[r].heimMannschaft);
        EXPECT_EQ(dialog.grMannschaft->item(r, TfrAuswahl::colGastMannschaft)->text(),
                  round5[r].gastMannschaft);
    }
    // Open already makes the first fixture current, so confirming without any click has a result.
    EXPECT_EQ(dialog.CurrentWettkaempfeId(), round5[0].wettkaempfeId);

    // Only the current round is moved. The fixtures must have followed by the time setCurrentCell
    // returns, since no events are processed before the next check.
    dialog.grDurchgang->setCurrentCell(0, 0);
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("09.10.2026"), QStringLiteral("09.10.2026")}));
    EXPECT_EQ(dialog.CurrentWettkaempfeId(), dialog.selection().qrMannschaft(1)[0].wettkaempfeId);

    // Before the season has begun the first round stays current.
    TfrAuswahl early(dm, kAltdorf, 1, kAltdorfKurz);
    early.Open(QDate(2026, 10, 1));
    EXPECT_EQ(early.CurrentDurchgang(), 1);
    ASSERT_EQ(early.grMannschaft->rowCount(), 1);
}

TEST_F(SelectionTest, AuswahlReturnsTheChosenFixtureOrZero) {
    const QList<FixtureRow> round5 =
        FixtureSelection(dm, kAltdorf, kAlleMannschaften, kAltdorfKurz).qrMannschaft(5);
    ASSERT_EQ(round5.size(), 2);
    {  // "Übernehmen" takes the current fixture
        TfrAuswahl dialog(dm, kAltdorf, kAlleMannschaften, kAltdorfKurz);
        dialog.Open(kHeute);
        // The second row is chosen because the first is current anyway; a window that ignored the
        // choice would otherwise pass.
        dialog.grMannschaft->setCurrentCell(1, TfrAuswahl::colWettkampftag);
        dialog.acUebernehmen->trigger();
        // Two different values: result() is QDialog's code for how the window was closed, Result()
        // is the id of the chosen fixture.
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.Result(), round5[1].wettkaempfeId);
    }
    {  // a double click on a fixture confirms it
        TfrAuswahl dialog(dm, kAltdorf, kAlleMannschaften, kAltdorfKurz);
        dialog.Open(kHeute);
        dialog.show();
        // The click positions below come from the laid-out list, so the window has to be on screen
        // first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QTableWidget* list = dialog.grMannschaft;
        const QRect rect = list->visualItemRect(list->item(1, TfrAuswahl::colHeimMannschaft));
        // The single click makes the second row current before the double click confirms it. Both
        // go to the viewport, whose coordinates visualItemRect uses.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.Result(), round5[1].wettkaempfeId);
    }
    {  // "Beenden" leaves without a choice
        TfrAuswahl dialog(dm, kAltdorf, kAlleMannschaften, kAltdorfKurz);
        dialog.Open(kHeute);
        // A fixture is current at this point, yet leaving must not return it.
        dialog.acBeenden->trigger();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(dialog.Result(), 0);
    }
    {  // a team without fixtures: empty lists, confirming gives 0
        TfrAuswahl dialog(dm, 1204, 2, QStringLiteral("KKS Eichenried"));
        dialog.Open(kHeute);
        EXPECT_EQ(dialog.grDurchgang->rowCount(), 10);
        EXPECT_EQ(dialog.grMannschaft->rowCount(), 0);
        // With no current fixture, confirming gives 0 just as leaving does, so Result() alone does
        // not tell the two apart.
        dialog.acUebernehmen->trigger();
        EXPECT_EQ(dialog.Result(), 0);
    }
}

TEST_F(SelectionTest, ShowAuswahlRunsModally) {
    const QList<FixtureRow> round6 =
        FixtureSelection(dm, kAltdorf, 2, kAltdorfKurz).qrMannschaft(6);
    ASSERT_EQ(round6.size(), 1);
    // Has to be set up before ShowAuswahl, which does not return until the window is closed; the
    // function runs while that call is waiting. Each call below therefore gets its own.
    whenShown<TfrAuswahl>([](TfrAuswahl& dialog) {
        EXPECT_EQ(dialog.CurrentDurchgang(), 6);
        dialog.acUebernehmen->trigger();
    });
    EXPECT_EQ(ShowAuswahl(nullptr, dm, kAltdorf, 2, kAltdorfKurz, QDate(2026, 12, 18)),
              round6[0].wettkaempfeId);

    // Closing the window itself counts as no choice, like "Beenden".
    whenShown<TfrAuswahl>([](TfrAuswahl& dialog) { dialog.close(); });
    EXPECT_EQ(ShowAuswahl(nullptr, dm, kAltdorf, 2, kAltdorfKurz, kHeute), 0);

    // Even with empty lists "Übernehmen" must close the window, or ShowAuswahl would never return.
    whenShown<TfrAuswahl>([](TfrAuswahl& dialog) {
        EXPECT_EQ(dialog.grDurchgang->rowCount(), 0);
        dialog.acUebernehmen->trigger();
    });
    EXPECT_EQ(ShowAuswahl(nullptr, dm, 4242, 1, QStringLiteral("Niemand"), kHeute), 0);
}

// The user opens the selection on the day of round 6 and works it with the keyboard only: Tab
// goes from list to list and changes no value, Enter chooses the current fixture.
TEST_F(SelectionTest, TabMovesBetweenTheListsAndEnterChooses) {
    const QDate round6Day(2026, 12, 18);
    const QList<FixtureRow> round6 =
        FixtureSelection(dm, kAltdorf, kAlleMannschaften, kAltdorfKurz).qrMannschaft(6);
    ASSERT_EQ(round6.size(), 2);
    const struct {
        const char* keys;
        QList<Qt::Key> presses;  // Backtab comes with Shift, as a keyboard sends it
        int chosen;              // the index in round 6
    } cases[] = {
        {"Enter at once", {Qt::Key_Enter}, 0},
        {"Return at once", {Qt::Key_Return}, 0},
        {"Tab, Down, Enter", {Qt::Key_Tab, Qt::Key_Down, Qt::Key_Return}, 1},
        {"Tab around the dialog and back",
         {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return},
         0},
        {"Shift+Tab, Down, Enter", {Qt::Key_Backtab, Qt::Key_Down, Qt::Key_Enter}, 1},
        {"Down in the fixtures, Tab back and forth, Enter",
         {Qt::Key_Tab, Qt::Key_Down, Qt::Key_Backtab, Qt::Key_Tab, Qt::Key_Enter},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        bool shown = false;
        whenShown<TfrAuswahl>([&](TfrAuswahl& dialog) {
            shown = true;
            QApplication::setActiveWindow(&dialog);
            EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
            EXPECT_EQ(QApplication::focusWidget(), dialog.grDurchgang);
            QWidget* lastList = dialog.grDurchgang;
            for (const Qt::Key key : c.presses) {
                if (!dialog.isVisible()) {
                    ADD_FAILURE() << "the dialog closed before the last key";
                    return;
                }
                const bool tab = key == Qt::Key_Tab || key == Qt::Key_Backtab;
                QTest::keyClick(QApplication::focusWidget(), key,
                                key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
                if (!tab || !dialog.isVisible())
                    continue;
                EXPECT_EQ(dialog.CurrentDurchgang(), 6);
                // Two lists, so every Tab goes to the other one.
                QWidget* other =
                    lastList == dialog.grDurchgang ? dialog.grMannschaft : dialog.grDurchgang;
                EXPECT_EQ(QApplication::focusWidget(), other);
                lastList = other;
            }
            if (dialog.isVisible()) {
                ADD_FAILURE() << "Enter did not choose";
                dialog.reject();
            }
        });
        EXPECT_EQ(ShowAuswahl(nullptr, dm, kAltdorf, kAlleMannschaften, kAltdorfKurz, round6Day),
                  round6[c.chosen].wettkaempfeId);
        EXPECT_TRUE(shown);
    }
}

TEST_F(SelectionTest, DatabaseFailuresAreThrownBeforeShowingAndShownAfterwards) {
    test::ScriptedInteraction ui;
    TfrAuswahl dialog(dm, kAltdorf, kAlleMannschaften, kAltdorfKurz);
    dialog.Open(kHeute);
    // The connection is cut only after the first load, so there are two rows whose removal can be
    // checked.
    dm.Disconnect();
    // Changing the round while the connection is gone: the error is shown, nothing thrown, and
    // the fixtures of the former round are gone.
    ASSERT_EQ(dialog.grMannschaft->rowCount(), 2);
    // The reload runs inside setCurrentCell, and Qt does not support exceptions passing through
    // its signal delivery. The failure therefore has to end as one message.
    EXPECT_NO_THROW(dialog.grDurchgang->setCurrentCell(2, 0));
    EXPECT_EQ(ui.texts(QStringLiteral("error")).size(), 1);
    EXPECT_EQ(dialog.grMannschaft->rowCount(), 0);
    // With the list emptied there is no current fixture, so one from the former round cannot be
    // confirmed by mistake.
    dialog.acUebernehmen->trigger();
    EXPECT_EQ(dialog.Result(), 0);

    // Constructing the window works without a connection; only Open reads, and it passes the error
    // on to its caller.
    TfrAuswahl closed(dm, kAltdorf, kAlleMannschaften, kAltdorfKurz);
    EXPECT_THROW(closed.Open(kHeute), DatabaseError);
}

}  // namespace

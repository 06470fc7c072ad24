/*
 * Drives a club's match reports through the same datasets that back them: creating one from a
 * fixture, adding shooters, editing, deleting and evaluating by hand. Each test gets its own
 * temporary season, sets the logged-in club on the data module and then opens the report's
 * queries, since the club decides what is loaded. Answers to questions are queued in the scripted
 * interaction before the action that asks them, and the dialogs shown are read back from it
 * afterwards. Results are checked twice where it matters, in the dataset and by SQL in the season
 * file. A second fixture repeats the setup for a season scored by hand in two stages.
 */
#include <gtest/gtest.h>

#include "app/report_logic.h"
#include "db/settings.h"
#include "support/scripted_interaction.h"
#include "support/temp_season.h"

using namespace ovilar;
using Answer = Interaction::Answer;
using State = LiveDataset::State;

namespace {

// Compared as a whole string with what the dialog showed, so line breaks, umlauts and the final
// full stop are all part of the check.
const QString kSentWarning = QStringLiteral(
    "Sie sind dabei eine bereits gesendete Meldung zu bearbeiten!\r\n"
    "Die Meldung wird beim nächsten Senden erneut übertragen.\r\n"
    "Bitte denken Sie daran eine Bemerkung zu hinterlegen.");
const QString kForeignShooter = QStringLiteral(
    "ACHTUNG der Schütze ist nicht aus diesem Verein,\r\n"
    "und hat auch keinen Zweitvereinseintrag\r\n"
    "Wollen Sie dennoch den Schützen aufnehmen?");

// SV Altdorf (1201) logged in with team 1 on the demo season.
class Report : public ::testing::Test {
protected:
    // The login values have to be set before OpenQueries. A test that changes the club later has
    // to call OpenQueries again, as the guest club part of the second-report test does.
    void SetUp() override {
        season.dm.VereinNr = 1201;
        season.dm.MannschaftNr = 1;
        season.dm.VereinKurzname = QStringLiteral("SV Altdorf");
        report.OpenQueries();
    }

    // The first fixture from `round` on in the group (301 Nord: whole rings, 302 Süd: tenths)
    // with Altdorf at home that the club has not reported yet.
    int openFixture(int round, int group = 301) {
        // The ORDER BY makes the choice repeatable: lowest round first, then lowest id. A report
        // by the guest club does not exclude a fixture, because the subquery looks for reports of
        // 1201 alone. Callers check for an id above 0 so that a season without a matching fixture
        // fails at once and not in a later step.
        return season
            .value(QStringLiteral("SELECT FIRST 1 W.WETTKAEMPFEID FROM WETTKAEMPFE W WHERE "
                                  "W.DURCHGANGNR >= :R AND "
                                  "W.LIGAGRUPPE_ID = :G AND W.HEIM_VEREINSNR = 1201 AND NOT EXISTS "
                                  "(SELECT 1 FROM "
                                  "ERGEBNISMELDUNGHEADER H WHERE H.WETTKAEMPFEID = W.WETTKAEMPFEID "
                                  "AND H.VEREINSNR = "
                                  "1201) ORDER BY W.DURCHGANGNR, W.WETTKAEMPFEID"),
                   {{QStringLiteral("R"), round}, {QStringLiteral("G"), group}})
            .toInt();
    }

    // A new empty report of a fixture in the given group (a round without reports).
    void newEmptyReport(int group = 301) {
        // The ASSERT lines here leave this helper but not the calling test, so after a failure
        // here the caller still runs on with whatever header is current.
        const int fixture = openFixture(6, group);
        ASSERT_GT(fixture, 0);
        ASSERT_TRUE(report.NewReport(fixture));
        // With no signer in the settings NewReport leaves the header in Edit. Posting it here lets
        // the tests start from a stored header and add rows to it.
        if (report.qrHeader.state() != State::Browse) {
            ASSERT_TRUE(report.qrHeader.post());
        }
    }

    // Adds a row and posts it; returns whether the post went through.
    bool addRow(Side side, int passNr, double ringe, QVariantMap flags = {}) {
        // Returns false both when the insert is refused and when the post is refused. After a
        // refused post the row stays open in Insert, so the caller must cancel it or post it again
        // before adding another.
        LiveDataset& rows = report.rows(side);
        if (!rows.insert())
            return false;
        rows.setValue(QStringLiteral("PASSNR"), passNr);
        rows.setValue(QStringLiteral("RINGE"), ringe);
        // The flags are set after the pass number and rings, so a flag passed in overrides
        // anything that setting those two columns may have changed in the row.
        for (auto it = flags.cbegin(); it != flags.cend(); ++it)
            rows.setValue(it.key(), it.value());
        return rows.post();
    }

    // A null or non-numeric value turns into 0, so callers that need a real id check it for being
    // above 0.
    int stored(const QString& sql, const QVariantMap& params = {}) {
        return season.value(sql, params).toInt();
    }

    // Members are built in this order and destroyed in reverse. The report is given season.dm and
    // the clock, so both have to be declared before it.
    test::TempSeason season{test::DemoAt(11)};
    TestClock clock;
    ResultReport report{season.dm, clock};
    test::ScriptedInteraction ui;
};

// Pass numbers of the demo: Altdorf 1200001-1200035 (1200015 and 1200030 also shoot for
// Birkenau), Birkenau 1200036-1200070, Falkenstein 1200141-1200175 (1200154 and 1200169 also
// shoot for Grünwald).

TEST_F(Report, OpensTheClubsReportsWithTheNewestCurrent) {
    // The newest report is the last row, so rows run from oldest to newest.
    EXPECT_EQ(report.qrHeader.currentIndex(), report.qrHeader.rowCount() - 1);
    EXPECT_EQ(report.qrHeader.rowCount(),
              stored(QStringLiteral(
                  "SELECT COUNT(*) FROM ERGEBNISMELDUNGHEADER WHERE VEREINSNR = 1201")));
    // The number, short name and bracketed team come from SetUp: 1201, SV Altdorf and 1.
    EXPECT_EQ(
        report.WindowTitle(),
        QStringLiteral(
            "Ergebnismeldung Rundenwettkampf Luftgewehr 2026/2027  2027    1201-SV Altdorf (1)"));
    // The demo's pass numbers, 1200001 and up, all start with these three digits.
    EXPECT_EQ(report.PassNrPrefix(), 120);
    // This season has no manual evaluation; the two-stage fixture below, with evaluation type 2,
    // expects the opposite.
    EXPECT_FALSE(report.evaluationActionsShown());
}

TEST_F(Report, NewReportCopiesTheFixtureAndRefusesASecondOne) {
    const int fixture = openFixture(5);
    ASSERT_GT(fixture, 0);
    // A stored signer lets NewReport finish the post by itself, which is why the state below is
    // Browse. Without it the header would stay in Edit.
    ASSERT_TRUE(SettingsStore().write(setting::Unterzeichnet, QStringLiteral("Erika Muster")));
    const int before = report.qrHeader.rowCount();

    // Fixture id 0 is refused without adding a row. It also shows no info text, since the list
    // checked further down holds just the message about the duplicate.
    EXPECT_FALSE(report.NewReport(0));
    EXPECT_EQ(report.qrHeader.rowCount(), before);

    ASSERT_TRUE(report.NewReport(fixture));
    EXPECT_EQ(report.qrHeader.state(), State::Browse);
    EXPECT_EQ(report.qrHeader.value(QStringLiteral("WETTKAEMPFEID")).toInt(), fixture);
    EXPECT_EQ(report.qrHeader.value(QStringLiteral("VEREINSNR")).toInt(), 1201);
    EXPECT_EQ(
        report.qrHeader.value(QStringLiteral("DURCHGANGNR")),
        season.value(QStringLiteral("SELECT DURCHGANGNR FROM WETTKAEMPFE WHERE WETTKAEMPFEID = :F"),
                     {{QStringLiteral("F"), fixture}}));
    EXPECT_EQ(report.qrHeader.value(QStringLiteral("UNTERZEICHNET")).toString(),
              QStringLiteral("Erika Muster"));
    EXPECT_EQ(report.qrHeader.value(QStringLiteral("LIGA")).toString(),
              QStringLiteral("Kreisliga Luftgewehr"));
    EXPECT_DOUBLE_EQ(report.qrHeader.value(QStringLiteral("HEIM_RINGE")).toDouble(), 0);
    EXPECT_FALSE(report.qrHeader.flag(QStringLiteral("CHECKBEMERKUNG")));

    // The same club cannot report a fixture twice. The count stays at before + 1, so the refused
    // call leaves no half-made header behind.
    EXPECT_FALSE(report.NewReport(fixture));
    EXPECT_EQ(ui.texts(QStringLiteral("info")),
              QStringList{QStringLiteral("Wettkampf ist bereits erfasst!")});
    EXPECT_EQ(report.qrHeader.rowCount(), before + 1);

    // The guest club may report the same match.
    season.dm.VereinNr = report.qrHeader.value(QStringLiteral("GAST_VEREINSNR")).toInt();
    // Reopened for the guest club, the same fixture is accepted: the duplicate check goes by
    // fixture and club together, not by fixture alone.
    report.OpenQueries();
    EXPECT_TRUE(report.NewReport(fixture));
}

TEST_F(Report, NewReportKeepsWhatTheFixtureLeftEmpty) {
    const int fixture = openFixture(5);
    ASSERT_GT(fixture, 0);
    // Clears an id, a second id and a name in the fixture, so that the copy can be checked for
    // turning NULL into 0 or an empty text.
    season.dm.Execute(QStringLiteral("UPDATE WETTKAEMPFE SET HEIM_MANNSCHAFT_ID = NULL, "
                                     "WETTKAMPF_ID = NULL, GAST_MANNSCHAFT = NULL, "
                                     "ZENTELWERTUNG = 'J' WHERE WETTKAEMPFEID = :F"),
                      {{QStringLiteral("F"), fixture}});
    ASSERT_TRUE(report.NewReport(fixture));
    const QVariant id = report.qrHeader.value(QStringLiteral("ERGEBNISHEADERID"));
    // Reads the stored row from the database, where NULL can be told from 0. The column name is
    // put into the text because SQL parameters can stand for values but not for column names.
    const auto header = [&](const char* column) {
        return season.value(QStringLiteral("SELECT %1 FROM ERGEBNISMELDUNGHEADER WHERE "
                                           "ERGEBNISHEADERID = :ID")
                                .arg(QLatin1String(column)),
                            {{QStringLiteral("ID"), id}});
    };
    EXPECT_TRUE(header("HEIM_MANNSCHAFT_ID").isNull());
    EXPECT_TRUE(header("WETTKAMPF_ID").isNull());
    EXPECT_TRUE(header("GAST_MANNSCHAFT").isNull());
    // The columns next to the cleared ones still have to be copied, so a report that simply left
    // everything empty would fail here.
    EXPECT_FALSE(header("GAST_MANNSCHAFT_ID").isNull());
    EXPECT_EQ(header("HEIM_MANNSCHAFT").toString(), QStringLiteral("SV Altdorf 1"));
    // Trimmed so that padding blanks in the stored flag do not matter to the comparison.
    EXPECT_EQ(header("ZENTELWERTUNG").toString().trimmed(), QStringLiteral("J"));
}

TEST_F(Report, WithoutASignerTheReportIsStoredWithAQuestionMarkAndWaits) {
    ASSERT_TRUE(report.NewReport(openFixture(5)));
    const QVariant id = report.qrHeader.value(QStringLiteral("ERGEBNISHEADERID"));
    EXPECT_EQ(
        season
            .value(
                QStringLiteral(
                    "SELECT UNTERZEICHNET FROM ERGEBNISMELDUNGHEADER WHERE ERGEBNISHEADERID = :ID"),
                {{QStringLiteral("ID"), id}})
            .toString(),
        QStringLiteral("?"));
    // The file holds "?" while the open row shows an empty signer field: the report is already
    // stored, and the user is left in Edit to type the name.
    EXPECT_EQ(report.qrHeader.state(), State::Edit);
    EXPECT_TRUE(report.qrHeader.value(QStringLiteral("UNTERZEICHNET")).toString().isEmpty());

    // Posting the typed name also writes it to the settings, from where the next new report takes
    // its signer.
    report.qrHeader.setValue(QStringLiteral("UNTERZEICHNET"), QStringLiteral("Max Meier"));
    ASSERT_TRUE(report.qrHeader.post());
    EXPECT_EQ(SettingsStore().read(setting::Unterzeichnet), QStringLiteral("Max Meier"));
}

TEST_F(Report, EveryPostedRemarkChangeGetsAStampOnTop) {
    // The stamp comes from the fixture's clock, so the expected text can be written out to the
    // second.
    clock.set(QDateTime(QDate(2026, 12, 16), QTime(19, 30)));
    auto remark = [&] { return report.qrHeader.value(QStringLiteral("BEMERKUNG")).toString(); };

    ASSERT_TRUE(report.qrHeader.edit());
    report.qrHeader.setValue(QStringLiteral("BEMERKUNG"), QStringLiteral("Stand 3 defekt"));
    ASSERT_TRUE(report.qrHeader.post());
    const QString first = QStringLiteral("[16.12.2026 19:30:00] \r\nStand 3 defekt");
    EXPECT_EQ(remark(), first);

    // The step is in milliseconds: 60 * 1000 moves 19:30:00 to 19:31:00.
    clock.advance(60 * 1000);
    ASSERT_TRUE(report.qrHeader.edit());
    // The new line is typed above the old remark, as a user would do it. The stamp goes in front
    // of the whole text, so the older entry keeps its own stamp further down.
    report.qrHeader.setValue(QStringLiteral("BEMERKUNG"),
                             QStringLiteral("Ersatzstand 5\r\n") + remark());
    ASSERT_TRUE(report.qrHeader.post());
    EXPECT_EQ(remark(), QStringLiteral("[16.12.2026 19:31:00] \r\nErsatzstand 5\r\n") + first);

    // A post that leaves the remark alone must not add a stamp, or every change of another column
    // would lengthen the remark.
    ASSERT_TRUE(report.qrHeader.edit());
    report.qrHeader.setValue(QStringLiteral("UNTERZEICHNET"), QStringLiteral("Max Meier"));
    ASSERT_TRUE(report.qrHeader.post());
    EXPECT_EQ(remark(), QStringLiteral("[16.12.2026 19:31:00] \r\nErsatzstand 5\r\n") + first);
}

TEST_F(Report, ChangingASentReportAsksFirst) {
    // Stops at the first sent report, which then is the current one. If none were sent, the loop
    // would end on the last row and the assertion below would stop the test.
    for (int i = 0; i < report.qrHeader.rowCount() && !report.isSent(); ++i)
        report.qrHeader.setCurrentIndex(i);
    ASSERT_TRUE(report.isSent());
    const QVariant id = report.qrHeader.value(QStringLiteral("ERGEBNISHEADERID"));

    // One Cancel for each of the two attempts. Adding a shooter row asks just as editing the
    // header does, because both change the sent report.
    ui.answers = {Answer::Cancel, Answer::Cancel};
    EXPECT_FALSE(report.qrHeader.edit());
    EXPECT_FALSE(report.qrHeim.insert());
    EXPECT_EQ(ui.texts(QStringLiteral("ask")), (QStringList{kSentWarning, kSentWarning}));
    EXPECT_TRUE(report.isSent());
    EXPECT_EQ(report.qrHeader.state(), State::Browse);

    ui.answers = {Answer::Ok};
    ASSERT_TRUE(report.qrHeader.edit());
    report.qrHeader.setValue(QStringLiteral("WETTKAMPFTAG"), QDate(2026, 10, 10));
    ASSERT_TRUE(report.qrHeader.post());
    EXPECT_FALSE(report.isSent());
    // Checked in the file: posting the change empties GESENDET, so the report counts as unsent,
    // and sets CHECKBEMERKUNG along with the new date.
    EXPECT_EQ(
        stored(QStringLiteral(
                   "SELECT COUNT(*) FROM ERGEBNISMELDUNGHEADER WHERE ERGEBNISHEADERID = :ID AND "
                   "GESENDET IS NULL AND CHECKBEMERKUNG = 'J' AND WETTKAMPFTAG = '2026-10-10'"),
               {{QStringLiteral("ID"), id}}),
        1);
    // Open again: no more questions.
    ASSERT_TRUE(report.qrHeim.edit());
    // Three questions in total, two cancelled and one confirmed. The edit of the shooter row just
    // before added none, since the report was no longer sent.
    report.qrHeim.cancel();
    EXPECT_EQ(ui.texts(QStringLiteral("ask")).size(), 3);
}

TEST_F(Report, RowChecksRefuseWithTheirMessagesAndKeepTheRow) {
    newEmptyReport();
    // This accepted row is what the duplicate case below collides with.
    ASSERT_TRUE(addRow(Side::Heim, 1200001, 380));
    // Each entry is tried on the same report. The duplicate is entered on the guest side although
    // the pass stands on the home side, so the check covers both teams. 400.5 breaks both the
    // maximum and the whole-ring rule, and the maximum is the one reported; 389.5 is below the
    // maximum and so reaches the tenths rule.
    const struct {
        Side side;
        int passNr;
        double ringe;
        QString message;
    } refused[] = {
        {Side::Heim, 1299999, 380, QStringLiteral("Die PassNr 1299999 ist nicht vorhanden")},
        {Side::Gast, 1200001, 380,
         QStringLiteral(
             "Die PassNr 1200001 ist bereits in der aktuellen Ergebnismeldung vorhanden")},
        {Side::Heim, 1200002, 400.5,
         QStringLiteral("In der Liga sind Maximal    400,0 Ringe möglich!")},
        {Side::Heim, 1200002, 389.5, QStringLiteral("Der Wettkampf ist ohne Zentelwertung!")},
        {Side::Heim, 1200002, -5, QStringLiteral("Ringe dürfen nicht kleiner als 0 sein!")},
    };
    for (const auto& c : refused) {
        // Cleared for each case so that the list compared below holds this case's message alone.
        ui.entries.clear();
        EXPECT_FALSE(addRow(c.side, c.passNr, c.ringe)) << c.message.toStdString();
        EXPECT_EQ(ui.texts(QStringLiteral("info")), QStringList{c.message});
        LiveDataset& rows = report.rows(c.side);
        // A refused row stays in Insert with the values as typed, so the user can correct it
        // without entering everything again.
        EXPECT_EQ(rows.state(), State::Insert);
        EXPECT_EQ(rows.value(QStringLiteral("PASSNR")).toInt(), c.passNr);
        EXPECT_DOUBLE_EQ(rows.value(QStringLiteral("RINGE")).toDouble(), c.ringe);
        // Drops the refused row; otherwise the next case would start with a row still open.
        rows.cancel();
    }
    // An emptied rings cell.
    ui.entries.clear();
    ASSERT_TRUE(report.qrHeim.insert());
    report.qrHeim.setValue(QStringLiteral("PASSNR"), 1200002);
    // An emptied cell is not the same as 0: 0 is a valid entry meaning no result, while an empty
    // one is refused with its own message.
    report.qrHeim.setValue(QStringLiteral("RINGE"), QVariant());
    EXPECT_FALSE(report.qrHeim.post());
    EXPECT_EQ(
        ui.texts(QStringLiteral("info")),
        QStringList{QStringLiteral("Das Feld Ringe darf nicht leer sein (0 für kein Ergebnis).")});
    report.qrHeim.cancel();
    // Exactly 400 passes, so the maximum itself is allowed. None of the refused rows was stored:
    // two rows remain, and 380 + 400 gives the 780 in the header.
    EXPECT_TRUE(addRow(Side::Heim, 1200002, 400.0));
    EXPECT_EQ(
        stored(QStringLiteral("SELECT COUNT(*) FROM ERGEBNISMELDUNG WHERE ERGEBNISHEADERID = :ID"),
               {{QStringLiteral("ID"), report.qrHeader.value(QStringLiteral("ERGEBNISHEADERID"))}}),
        2);
    EXPECT_DOUBLE_EQ(report.qrHeader.value(QStringLiteral("HEIM_RINGE")).toDouble(), 780.0);
}

TEST_F(Report, TenthsWhereTheMatchIsScoredInTenths) {
    newEmptyReport(302);
    // 401.7 would fail in the whole-ring group, being above 400 and having a tenth. Here it passes
    // without any dialog.
    EXPECT_TRUE(addRow(Side::Heim, 1200013, 401.7));
    EXPECT_TRUE(ui.entries.isEmpty());
}

TEST_F(Report, ShootersOfOtherClubsNeedAYes) {
    newEmptyReport();
    ui.answers = {Answer::No};
    EXPECT_FALSE(addRow(Side::Heim, 1200036, 370));  // a Birkenau shooter for Altdorf
    EXPECT_EQ(ui.texts(QStringLiteral("ask")), QStringList{kForeignShooter});
    EXPECT_TRUE(ui.texts(QStringLiteral("info")).isEmpty()) << "refused without a further message";
    // The refused row is still open, so it can be posted again as it stands; answering Yes this
    // time lets it through.
    ui.answers = {Answer::Yes};
    EXPECT_TRUE(report.qrHeim.post());

    // Birkenau's second-club shooters of Altdorf count as Altdorf's without a question.
    ui.entries.clear();
    const int guestClub = report.qrHeader.value(QStringLiteral("GAST_VEREINSNR")).toInt();
    // Takes any pass whose second club is the guest club of this report, so the test does not
    // depend on which club that is.
    const int secondClubShooter =
        stored(QStringLiteral("SELECT FIRST 1 PASSNR FROM PAESSE WHERE ZWEITVEREINSNR = :C"),
               {{QStringLiteral("C"), guestClub}});
    ASSERT_GT(secondClubShooter, 0);
    EXPECT_TRUE(addRow(Side::Gast, secondClubShooter, 360));
    EXPECT_TRUE(ui.entries.isEmpty());
}

TEST_F(Report, FlagsOfAShooterOutsideCompetition) {
    newEmptyReport();
    // Being marked AK takes the shooter out of the team and also clears SE, even though SE was set
    // in the same row.
    ASSERT_TRUE(addRow(Side::Heim, 1200003, 350,
                       {{QStringLiteral("AK"), QStringLiteral("J")},
                        {QStringLiteral("SE"), QStringLiteral("J")}}));
    EXPECT_FALSE(report.qrHeim.flag(QStringLiteral("MW")));
    EXPECT_FALSE(report.qrHeim.flag(QStringLiteral("SE")));
    // Without AK the SE flag stays, but the row still does not count for the team.
    ASSERT_TRUE(addRow(Side::Heim, 1200004, 351, {{QStringLiteral("SE"), QStringLiteral("J")}}));
    EXPECT_FALSE(report.qrHeim.flag(QStringLiteral("MW")));
    EXPECT_TRUE(report.qrHeim.flag(QStringLiteral("SE")));
}

TEST_F(Report, AtMostTeamStrengthRowsCountForTheTeam) {
    newEmptyReport();
    ASSERT_EQ(report.qrHeader.value(QStringLiteral("MINST")).toInt(), 4);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(addRow(Side::Heim, 1200001 + i, 380 + i));
    // Four rows with rings already count. A row with 0 rings does not use up a place, so this
    // fifth one keeps MW without a message.
    EXPECT_TRUE(addRow(Side::Heim, 1200005, 0));  // no result yet: still counts
    EXPECT_TRUE(report.qrHeim.flag(QStringLiteral("MW")));
    EXPECT_TRUE(ui.entries.isEmpty());

    // The return value is left unchecked; what matters is the outcome. The fifth shooter with a
    // result keeps the 390 rings but loses MW, and the user is told why.
    addRow(Side::Heim, 1200006, 390);
    EXPECT_FALSE(report.qrHeim.flag(QStringLiteral("MW")));
    EXPECT_DOUBLE_EQ(report.qrHeim.value(QStringLiteral("RINGE")).toDouble(), 390);
    EXPECT_EQ(
        ui.texts(QStringLiteral("info")),
        QStringList{QStringLiteral(
            "Es dürfen nur Maximal 4 Schützen in der Mannschaftswertung aufgenommen werden")});
    // RINGE > 0 leaves out the row with 0 rings, which still has MW set and would make the count
    // five.
    EXPECT_EQ(
        stored(QStringLiteral("SELECT COUNT(*) FROM ERGEBNISMELDUNG WHERE ERGEBNISHEADERID = :ID "
                              "AND MW = 'J' AND RINGE > 0"),
               {{QStringLiteral("ID"), report.qrHeader.value(QStringLiteral("ERGEBNISHEADERID"))}}),
        4);
}

TEST_F(Report, TheSurplusShooterIsTakenOutOfTheTeamInTheSamePost) {
    newEmptyReport();
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(addRow(Side::Heim, 1200001 + i, 380 + i));
    // A shooter of another club: the question comes once, and the row is written once, with
    // MW already "N", so no later refusal can leave five shooters in the team result.
    ui.answers = {Answer::Yes, Answer::No};
    EXPECT_TRUE(addRow(Side::Heim, 1200036, 390));
    EXPECT_EQ(ui.texts(QStringLiteral("ask")), QStringList{kForeignShooter});
    EXPECT_EQ(report.qrHeim.state(), State::Browse);
    const QVariantMap header{
        {QStringLiteral("ID"), report.qrHeader.value(QStringLiteral("ERGEBNISHEADERID"))}};
    EXPECT_EQ(stored(QStringLiteral("SELECT COUNT(*) FROM ERGEBNISMELDUNG WHERE ERGEBNISHEADERID "
                                    "= :ID AND MW = 'J' AND RINGE > 0"),
                     header),
              4);
    // The sum is 1526; the 390 of the surplus shooter is not in it.
    EXPECT_DOUBLE_EQ(report.qrHeader.value(QStringLiteral("HEIM_RINGE")).toDouble(),
                     380 + 381 + 382 + 383);

    // Raising a counting row's result is no surplus: the row itself is not counted twice.
    report.qrHeim.setCurrentIndex(0);
    // Four rows count already and this is one of them. If the check counted the edited row as a
    // further shooter, it would find five and take MW away.
    ASSERT_TRUE(report.qrHeim.edit());
    report.qrHeim.setValue(QStringLiteral("RINGE"), 385);
    ASSERT_TRUE(report.qrHeim.post());
    EXPECT_TRUE(report.qrHeim.flag(QStringLiteral("MW")));
}

TEST_F(Report, DeletingAShooterOfASentReportAsksAndReopensIt) {
    for (int i = 0; i < report.qrHeader.rowCount() && !report.isSent(); ++i)
        report.qrHeader.setCurrentIndex(i);
    ASSERT_TRUE(report.isSent());
    ASSERT_FALSE(report.qrHeim.isEmpty());
    const int rows = report.qrHeim.rowCount();
    const QString deleteQuestion = QStringLiteral("Wollen Sie wirklich den Datensatz löschen?");

    // Deletion is confirmed first, then the warning about the sent report follows. Cancelling the
    // second question stops the whole deletion even after a Yes to the first.
    ui.answers = {Answer::Yes, Answer::Cancel};
    EXPECT_FALSE(report.qrHeim.remove());
    EXPECT_EQ(ui.texts(QStringLiteral("ask")), (QStringList{deleteQuestion, kSentWarning}));
    EXPECT_EQ(report.qrHeim.rowCount(), rows);
    EXPECT_TRUE(report.isSent());

    ui.entries.clear();
    const double teamBefore = report.qrHeader.value(QStringLiteral("HEIM_RINGE")).toDouble();
    // A row without MW adds nothing to the team result, so deleting it must leave the total as it
    // was; hence the 0.
    const double deleted = report.qrHeim.flag(QStringLiteral("MW"))
                               ? report.qrHeim.value(QStringLiteral("RINGE")).toDouble()
                               : 0;
    ui.answers = {Answer::Yes, Answer::Ok};
    EXPECT_TRUE(report.qrHeim.remove());
    EXPECT_EQ(report.qrHeim.rowCount(), rows - 1);
    EXPECT_FALSE(report.isSent()) << "the correction goes to the league office again";
    EXPECT_DOUBLE_EQ(report.qrHeader.value(QStringLiteral("HEIM_RINGE")).toDouble(),
                     teamBefore - deleted);
}

TEST_F(Report, TheTitleShowsNamesAsTyped) {
    // The names contain % signs on purpose. If the title were filled by one arg() call after
    // another, the %2 or %1 inside a name would be taken for a placeholder and replaced.
    season.dm.Execute(QStringLiteral("UPDATE SAISON SET BEZEICHNUNG = '100% Liga %2'"));
    season.dm.VereinKurzname = QStringLiteral("SV %1 Altdorf");
    report.OpenQueries();
    EXPECT_EQ(report.WindowTitle(),
              QStringLiteral("Ergebnismeldung 100% Liga %2  2027    1201-SV %1 Altdorf (1)"));
}

TEST_F(Report, PrefillEntersTheRegularShootersOfRoundOne) {
    const int fixture = openFixture(5);
    const QVariant guestTeam = season.value(
        QStringLiteral("SELECT GAST_MANNSCHAFT_ID FROM WETTKAEMPFE WHERE WETTKAEMPFEID = :F"),
        {{QStringLiteral("F"), fixture}});
    // The guest team named no regular shooters in round 1.
    season.dm.Execute(
        QStringLiteral("UPDATE ERGEBNISMELDUNG M SET ST = 'N' WHERE EXISTS (SELECT 1 FROM "
                       "ERGEBNISMELDUNGHEADER H WHERE H.ERGEBNISHEADERID = M.ERGEBNISHEADERID AND "
                       "((H.HEIM_MANNSCHAFT_ID = :T AND M.ERGEBNISTYP = 'H') OR "
                       "(H.GAST_MANNSCHAFT_ID = :T AND M.ERGEBNISTYP = 'G')))"),
        {{QStringLiteral("T"), guestTeam}});
    // Has to be switched on before NewReport, which is what enters the shooters.
    report.setPrefillRegularShooters(true);
    ASSERT_TRUE(SettingsStore().write(setting::Unterzeichnet, QStringLiteral("Erika Muster")));
    ASSERT_TRUE(report.NewReport(fixture));
    // Four home shooters are entered and none for the guests, whose ST flags were just cleared.
    // The first home row is current again after the filling.
    EXPECT_EQ(report.qrHeim.rowCount(), 4);
    EXPECT_EQ(report.qrGast.rowCount(), 0);
    EXPECT_EQ(report.qrHeim.currentIndex(), 0);
    EXPECT_FALSE(report.stVisible()) << "round 5";
    ASSERT_TRUE(report.NewReport(
        season
            .value(QStringLiteral(
                "SELECT FIRST 1 WETTKAEMPFEID FROM WETTKAEMPFE WHERE DURCHGANGNR = 1 AND "
                "(HEIM_VEREINSNR = 1201 OR GAST_VEREINSNR = 1201)"))
            .toInt()));
    EXPECT_TRUE(report.stVisible()) << "round 1";
}

TEST_F(Report, SearchNeedsARowInEditAndDeletingAskedFirst) {
    // The dataset is in Browse here, so the search is refused with an error text rather than a
    // question.
    EXPECT_FALSE(report.CanSearchShooter(Side::Heim));
    EXPECT_EQ(ui.texts(QStringLiteral("error")),
              QStringList{QStringLiteral("Bitte zuerst auf Bearbeiten oder Neuanlage klicken")});
    // The insert is tried only if the current row cannot be edited, so the test works whether or
    // not the current report has home rows.
    ASSERT_TRUE(report.qrHeim.edit() || report.qrHeim.insert());
    EXPECT_TRUE(report.CanSearchShooter(Side::Heim));
    report.qrHeim.cancel();

    const int headers = report.qrHeader.rowCount();
    ui.answers = {Answer::No};
    EXPECT_FALSE(report.qrHeader.remove());
    ui.answers = {Answer::Yes};
    // Even after a Yes the database refuses to delete a report that still has shooter rows. The
    // refusal arrives as an exception with a readable message, not as a false return value.
    try {
        report.qrHeader.remove();
        FAIL() << "a report with rows cannot be deleted";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("Sie müssen zuerst die Schützenergebnisse löschen!"));
    }
    // Holds for both attempts, the one answered No and the one refused by the database.
    EXPECT_EQ(report.qrHeader.rowCount(), headers);
    EXPECT_EQ(ui.texts(QStringLiteral("ask")).last(),
              QStringLiteral("Wollen Sie wirklich den kompletten Wettkampf löschen?"));
}

}  // namespace

namespace {

// A season evaluated by hand in precision and duel.
class ReportTwoStages : public ::testing::Test {
protected:
    void SetUp() override {
        season.dm.VereinNr = 1201;
        season.dm.MannschaftNr = 1;
        report.OpenQueries();
    }

    // Static because it runs while the season member is being initialised, before the members
    // after it exist.
    static SeasonOptions twoStages() {
        SeasonOptions options = test::DemoAt(11);
        options.auswertTyp = 2;
        return options;
    }

    test::TempSeason season{twoStages()};
    ResultReport report{season.dm};
    test::ScriptedInteraction ui;
};

TEST_F(ReportTwoStages, EvaluationResultGoesIntoTheRowAndTheTalliesIntoThePost) {
    ASSERT_TRUE(report.evaluationActionsShown());
    // Looks for a report not yet sent. If all are sent the loop ends on the last one, and the
    // queued Ok answers let the edits go through.
    for (int i = 0; i < report.qrHeader.rowCount() && report.isSent(); ++i)
        report.qrHeader.setCurrentIndex(i);
    ui.answers = {Answer::Ok, Answer::Ok};  // a sent report may be edited
    ASSERT_FALSE(report.qrHeim.isEmpty());
    const int row = report.qrHeim.value(QStringLiteral("ERGEBNISMELDUNGID")).toInt();

    // A default result stands for a dialog that was closed without confirming. The row must then
    // stay in Browse, not opened for editing.
    ManualEvaluationResult given;
    report.Auswerten(Side::Heim, [&](const QString& schuetze, int id, bool) {
        EXPECT_EQ(schuetze, report.qrHeim.value(QStringLiteral("SCHUETZE")).toString());
        EXPECT_EQ(id, row);
        return given;  // not confirmed
    });
    EXPECT_EQ(report.qrHeim.state(), State::Browse);

    // The confirmed values go into the row, which is left in Edit for the user to post. RINGE is
    // the sum of the two stages: 281 + 275 = 556.
    given = {281, 275, -1, true};
    report.Auswerten(Side::Heim, [&](const QString&, int, bool) { return given; });
    EXPECT_EQ(report.qrHeim.state(), State::Edit);
    EXPECT_DOUBLE_EQ(report.qrHeim.value(QStringLiteral("PRAEZISSION")).toDouble(), 281);
    EXPECT_DOUBLE_EQ(report.qrHeim.value(QStringLiteral("RINGE")).toDouble(), 556);

    // On the post the stored tallies win over typed values.
    for (const auto& [durchgang, ringe] : {std::pair{1, 10}, std::pair{2, 9}})
        season.dm.Execute(
            QStringLiteral(
                "INSERT INTO HANDAUSWERTUNG (ERGEBNISMELDUNGID, DURCHGANG, ANZAHL, RINGE) "
                "VALUES (:ID, :D, 30, :R)"),
            {{QStringLiteral("ID"), row},
             {QStringLiteral("D"), durchgang},
             {QStringLiteral("R"), ringe}});
    // The post recalculates from the stored tallies: 30 shots of 10 give 300 for the first stage
    // and 30 of 9 give 270 for the second, 570 together. The typed 281 and 556 are replaced. On
    // failure the dialogs shown are printed, as they hold the reason.
    ASSERT_TRUE(report.qrHeim.post()) << ui.allTexts().join('|').toStdString();
    EXPECT_DOUBLE_EQ(report.qrHeim.value(QStringLiteral("PRAEZISSION")).toDouble(), 300);
    EXPECT_DOUBLE_EQ(report.qrHeim.value(QStringLiteral("DUELL")).toDouble(), 270);
    EXPECT_DOUBLE_EQ(report.qrHeim.value(QStringLiteral("RINGE")).toDouble(), 570);
}

TEST_F(ReportTwoStages, EvaluatingNeedsAShooter) {
    ASSERT_TRUE(report.NewReport(
        season
            .value(QStringLiteral("SELECT FIRST 1 WETTKAEMPFEID FROM WETTKAEMPFE WHERE "
                                  "DURCHGANGNR = 8 AND HEIM_VEREINSNR = 1201"))
            .toInt()));
    // Set inside the callback, so it shows whether the evaluation was opened at all. With no guest
    // row there is nothing to evaluate, and the message comes instead.
    bool opened = false;
    report.Auswerten(Side::Gast, [&](const QString&, int, bool) {
        opened = true;
        return ManualEvaluationResult{};
    });
    EXPECT_FALSE(opened);
    EXPECT_EQ(ui.texts(QStringLiteral("info")),
              QStringList{QStringLiteral("Bitte zuerst einen Schützen anlegen!")});
}

}  // namespace

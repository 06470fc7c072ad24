/*
 * Exercises ManualEvaluation against temporary seasons, without a window. A typical test opens an
 * evaluation on a shared season, enters rows by Insert, setValue and Post, and compares the
 * outcome in three places: the sums the evaluation reports, the rows stored in HANDAUSWERTUNG and
 * the messages collected by the scripted interaction. The seasons outlive the single test, so
 * SetUp has to empty the tally and restore shot counts and highest ring each time. The colour rule
 * for sums is tested on its own, without a database.
 */
#include <gtest/gtest.h>

#include <memory>

#include "manual/manual_evaluation.h"
#include "support/scripted_interaction.h"
#include "support/temp_season.h"

using namespace ovilar;
using Answer = Interaction::Answer;
using State = LiveDataset::State;
using Outcome = ManualEvaluation::EnterOutcome;

namespace {

// The run of spaces before 10,0 belongs to the expected text, because the tests compare whole
// strings.
const QString kGroessterRing10 = QStringLiteral("Der größte Ring darf nicht über     10,0 sein");
const QString kAnzahlNull = QStringLiteral("\"Anzahl gleicher Ringe\" muss größer 0 sein");
const QString kOhneZehntel = QStringLiteral("Der Wettkampf ist ohne Zentelwertung!");
const QString kMaximal = QStringLiteral("Die Maximalzahl der Ringe wurde überschritten");

// Below its target a sum is white, exactly on it green, above it red. An empty tally of a pass
// with targets is therefore white.
TEST(ColourSums, ShotsAndWholeRingsAgainstTheirTargets) {
    struct Case {
        int shots;
        double rings;
        int targetShots;
        int maxRings;
        SumColour shotsColour;
        SumColour ringsColour;
    };
    // Rings lose their fraction before the comparison, so 400.9 counts as 400 and is green, while
    // 401 is red. In the last row both targets are 0: one shot exceeds its target, yet 0 rings
    // meet theirs exactly.
    const Case cases[] = {
        {0, 0, 40, 400, SumColour::White, SumColour::White},
        {39, 399.9, 40, 400, SumColour::White, SumColour::White},
        {40, 390, 40, 400, SumColour::Green, SumColour::White},
        {40, 400, 40, 400, SumColour::Green, SumColour::Green},
        {40, 400.9, 40, 400, SumColour::Green, SumColour::Green},  // rings as a whole number
        {41, 401, 40, 400, SumColour::Red, SumColour::Red},
        {1, 0, 0, 0, SumColour::Red, SumColour::Green},  // a pass without shots
    };
    for (const Case& c : cases) {
        const SumColours colours = ColourSums(c.shots, c.rings, c.targetShots, c.maxRings);
        EXPECT_EQ(colours.schuss, c.shotsColour) << c.shots << " of " << c.targetShots;
        EXPECT_EQ(colours.ringe, c.ringsColour) << c.rings << " of " << c.maxRings;
    }
}

// One season of each evaluation type, shared by the tests of a suite; every test starts with no
// tally and the league's settings.
class SeasonOfType {
public:
    // The season must be complete before the body runs, as both ids are read from it. The lowest
    // ID becomes the default record of open().
    explicit SeasonOfType(int type) : season(options(type)) {
        id = season
                 .value(QStringLiteral("SELECT FIRST 1 ERGEBNISMELDUNGID FROM ERGEBNISMELDUNG "
                                       "ORDER BY ERGEBNISMELDUNGID"))
                 .toInt();
        // The next higher ID gives a second record in the same season, used to show that
        // discarding one tally leaves the other alone.
        otherId = season
                      .value(QStringLiteral("SELECT FIRST 1 ERGEBNISMELDUNGID FROM "
                                            "ERGEBNISMELDUNG WHERE ERGEBNISMELDUNGID > :ID "
                                            "ORDER BY ERGEBNISMELDUNGID"),
                             {{QStringLiteral("ID"), id}})
                      .toInt();
    }
    // Static because the constructor calls it in the initialiser list, before the members exist.
    static SeasonOptions options(int type) {
        SeasonOptions o = test::DemoAt(11);
        o.auswertTyp = type;
        return o;
    }
    // Neither statement has a WHERE clause, so the tallies of all records go. The default of 10
    // undoes a highest ring raised by an earlier test. AUSWERTTYP is not restored here; a test
    // that changes it has to put it back itself.
    void reset(int shots1, int shots2, double grossterRing = 10) {
        season.dm.Execute(QStringLiteral("DELETE FROM HANDAUSWERTUNG"));
        season.dm.Execute(QStringLiteral("UPDATE EINSTELLUNGEN SET SCHUSSZAHLDURCHGANG1 = :S1, "
                                         "SCHUSSZAHLDURCHGANG2 = :S2, GROSSTERRING = :G"),
                          {{QStringLiteral("S1"), shots1},
                           {QStringLiteral("S2"), shots2},
                           {QStringLiteral("G"), grossterRing}});
    }
    // Asks the table and not a dataset, so a row that was inserted but not posted is not counted.
    // Rows of both passes are included.
    int stored(int ergebnismeldungId) {
        return season
            .value(QStringLiteral("SELECT COUNT(*) FROM HANDAUSWERTUNG WHERE ERGEBNISMELDUNGID = "
                                  ":ID"),
                   {{QStringLiteral("ID"), ergebnismeldungId}})
            .toInt();
    }

    test::TempSeason season;
    int id = 0;
    int otherId = 0;
};

// The seasons belong to the suite, while every test gets a new fixture object with its own ui. No
// test passes ui to the evaluation, yet the messages and answers go through it, so it has to live
// as long as the test.
class ManualEvaluationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        one = new SeasonOfType(1);
        two = new SeasonOfType(2);
    }
    static void TearDownTestSuite() {
        delete one;
        delete two;
        one = two = nullptr;
    }
    // Season one has 40 shots in a single pass, season two 30 and 30. Tests that need other
    // numbers call reset() again before they open an evaluation.
    void SetUp() override {
        one->reset(40, 0);
        two->reset(30, 30);
    }

    // An id of 0 selects the season's first record. Settings have to be in place before this call,
    // since the evaluation type is already fixed when it returns.
    static std::unique_ptr<ManualEvaluation> open(SeasonOfType& s, bool zehntel, int id = 0) {
        auto evaluation = std::make_unique<ManualEvaluation>(s.season.dm, id ? id : s.id, zehntel);
        evaluation->Open();
        return evaluation;
    }

    // Enters one row the way the edit bar does: insert, the two values, post.
    static bool addRow(ManualEvaluation& evaluation, Durchgang pass, const QVariant& anzahl,
                       const QVariant& ringe) {
        // A false result can come from Insert or from Post, so the tests of the row checks also
        // look at the state of the row afterwards.
        if (!evaluation.Insert(pass))
            return false;
        // setValue takes the values as they are; the row rules are applied by Post.
        LiveDataset* rows = evaluation.rows(pass);
        rows->setValue(QStringLiteral("ANZAHL"), anzahl);
        rows->setValue(QStringLiteral("RINGE"), ringe);
        return evaluation.Post(pass);
    }

    static SeasonOfType* one;
    static SeasonOfType* two;
    test::ScriptedInteraction ui;
};

SeasonOfType* ManualEvaluationTest::one = nullptr;
SeasonOfType* ManualEvaluationTest::two = nullptr;

TEST_F(ManualEvaluationTest, OnePassOf40Shots390RingsIsAcceptedWithWholeRings) {
    auto evaluation = open(*one, false);
    // A single-pass season offers only Einzel. Asking for the dataset of a pass it lacks gives
    // null, not an empty dataset.
    ASSERT_EQ(evaluation->passes(), QList<Durchgang>{Durchgang::Einzel});
    EXPECT_EQ(evaluation->rows(Durchgang::Praezision), nullptr);
    EXPECT_EQ(evaluation->gesamt().schussText(), QString());  // no rows: blank sums

    // 30 × 10 + 10 × 9 = 390 from 40 shots. The maximum is 40 × 10 = 400, so the shots turn green
    // and the rings stay white.
    ASSERT_TRUE(addRow(*evaluation, Durchgang::Einzel, 30, 10.0));
    ASSERT_TRUE(addRow(*evaluation, Durchgang::Einzel, 10, 9.0));

    const ScopeSums whole = evaluation->gesamt();
    EXPECT_EQ(whole.schussText(), QStringLiteral("40"));
    EXPECT_EQ(whole.ringeText(), QStringLiteral("390"));
    EXPECT_EQ(whole.colours().schuss, SumColour::Green);
    EXPECT_EQ(whole.colours().ringe, SumColour::White);
    // A single pass is stored as DURCHGANG 0. addRow() never sets HANDAUSWERTUNGID, so the query
    // also shows that the key gets filled in on the way to the table.
    EXPECT_EQ(one->season
                  .value(QStringLiteral("SELECT COUNT(*) FROM HANDAUSWERTUNG WHERE "
                                        "ERGEBNISMELDUNGID = :ID AND DURCHGANG = 0 AND "
                                        "HANDAUSWERTUNGID IS NOT NULL"),
                         {{QStringLiteral("ID"), one->id}})
                  .toInt(),
              2);

    EXPECT_TRUE(evaluation->Uebernehmen());
    // With one pass the sum arrives in total and the two pass fields are 0; with two passes it is
    // the other way round.
    const ManualEvaluationResult result = evaluation->Result(true);
    EXPECT_TRUE(result.confirmed);
    EXPECT_DOUBLE_EQ(result.total, 390);
    EXPECT_DOUBLE_EQ(result.praezision, 0);
    EXPECT_DOUBLE_EQ(result.duell, 0);
    EXPECT_TRUE(ui.allTexts().isEmpty()) << ui.allTexts().join(QLatin1Char('|')).toStdString();
}

TEST_F(ManualEvaluationTest, TenthsShowInTheTotalButTheResultTakesWholeRings) {
    auto evaluation = open(*one, true);
    // 1 × 9.3 + 39 × 9.0 = 360.3. The text keeps the tenth, with a decimal comma, while Result()
    // drops it and returns 360.
    ASSERT_TRUE(addRow(*evaluation, Durchgang::Einzel, 1, 9.3));
    ASSERT_TRUE(addRow(*evaluation, Durchgang::Einzel, 39, 9.0));
    EXPECT_EQ(evaluation->gesamt().ringeText(), QStringLiteral("360,3"));
    ASSERT_TRUE(evaluation->Uebernehmen());
    EXPECT_DOUBLE_EQ(evaluation->Result(true).total, 360);
}

TEST_F(ManualEvaluationTest, UebernehmenRefusesAWrongShotCountAndTooManyRings) {
    auto evaluation = open(*one, false);
    // 390 rings are within the limit, so only the count of 39 can cause the refusal.
    ASSERT_TRUE(addRow(*evaluation, Durchgang::Einzel, 39, 10.0));
    EXPECT_FALSE(evaluation->Uebernehmen());
    EXPECT_EQ(ui.texts(QStringLiteral("info")),
              QStringList{QStringLiteral("Die Anzahl Schuss entspricht nicht der Vorgabe von 40")});

    // With 10,9 as the highest ring, 40 shots may still bring only 10 whole rings each.
    one->reset(40, 0, 10.9);
    ui.entries.clear();
    auto tenths = open(*one, true);
    // 10.5 passes the row check, because the highest ring is 10.9 and tenths are allowed. The
    // tally still fails, as 40 × 10.5 = 420 exceeds 40 × 10 = 400. reset() removed the 39 shots
    // entered before, so the shot count is right.
    ASSERT_TRUE(addRow(*tenths, Durchgang::Einzel, 40, 10.5));
    EXPECT_EQ(tenths->gesamt().colours().ringe, SumColour::Red);
    EXPECT_FALSE(tenths->Uebernehmen());
    EXPECT_EQ(ui.texts(QStringLiteral("info")), QStringList{kMaximal});
}

TEST_F(ManualEvaluationTest, RowChecksRefuseInEveryPassAndWriteNothing) {
    struct Case {
        bool zehntel;
        QVariant anzahl;
        QVariant ringe;
        QString message;
    };
    // The highest ring is checked first, then the count, then the tenths, and the first failure
    // gives the only message. A null count does not trigger the count check, which leaves 9.5 to
    // the tenths rule.
    const Case cases[] = {
        {false, 1, 10.5, kGroessterRing10}, {true, 1, 10.5, kGroessterRing10},
        {true, 0, 10.5, kGroessterRing10},  // the ring value is checked first
        {false, 0, 9.0, kAnzahlNull},       {false, -3, 9.0, kAnzahlNull},
        {false, 0, 9.5, kAnzahlNull},  // the count before the tenths
        {false, 1, 9.5, kOhneZehntel},      {false, QVariant(), 9.5, kOhneZehntel},
    };
    const std::pair<SeasonOfType*, Durchgang> passes[] = {
        {one, Durchgang::Einzel}, {two, Durchgang::Praezision}, {two, Durchgang::Duell}};
    // All 8 cases run in all 3 passes. A refusal writes nothing, so later rounds find an empty
    // table without another reset.
    for (const auto& [season, pass] : passes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(QStringLiteral("pass %1, %2 x %3")
                             .arg(int(pass))
                             .arg(c.anzahl.toString(), c.ringe.toString())
                             .toStdString());
            // ui is shared by all rounds; old entries have to go before the message of this case
            // can be compared.
            ui.entries.clear();
            auto evaluation = open(*season, c.zehntel);
            EXPECT_FALSE(addRow(*evaluation, pass, c.anzahl, c.ringe));
            EXPECT_EQ(ui.texts(QStringLiteral("info")), QStringList{c.message});
            LiveDataset* rows = evaluation->rows(pass);
            // A refused row stays open with its entered values, so it can be corrected. Until it
            // is posted it counts neither in the table nor in the sums.
            EXPECT_EQ(rows->state(), State::Insert);
            EXPECT_EQ(rows->value(QStringLiteral("RINGE")), c.ringe);
            EXPECT_EQ(season->stored(season->id), 0);
            EXPECT_EQ(evaluation->sums().summeSchuss, 0);
        }
    }
}

TEST_F(ManualEvaluationTest, AnEmptyNewRowIsDroppedWithoutAWord) {
    auto evaluation = open(*two, false);
    ASSERT_TRUE(addRow(*evaluation, Durchgang::Duell, 5, 10.0));
    ASSERT_TRUE(evaluation->Insert(Durchgang::Duell));
    // Post returns false although no message appears: there was nothing to save. The state tells
    // the two outcomes apart, Browse after a dropped row and Insert after a refused one.
    EXPECT_FALSE(evaluation->Post(Durchgang::Duell));
    LiveDataset* rows = evaluation->rows(Durchgang::Duell);
    EXPECT_EQ(rows->state(), State::Browse);
    EXPECT_EQ(rows->rowCount(), 1);
    EXPECT_EQ(two->stored(two->id), 1);
    EXPECT_TRUE(ui.allTexts().isEmpty());
}

TEST_F(ManualEvaluationTest, ARowWithOneValueIsRefusedInGermanAndCanBeCompleted) {
    auto evaluation = open(*two, false);
    LiveDataset* rows = evaluation->rows(Durchgang::Praezision);
    const std::pair<QVariant, QVariant> halves[] = {{5, QVariant()}, {QVariant(), 9.0}};
    int saved = 0;
    // Each round leaves one completed row behind, so the number expected in the table is saved and
    // not 0.
    for (const auto& [anzahl, ringe] : halves) {
        ui.entries.clear();
        EXPECT_FALSE(addRow(*evaluation, Durchgang::Praezision, anzahl, ringe));
        EXPECT_EQ(ui.allTexts(),
                  QStringList{QStringLiteral("Die Zeile ist unvollständig: Bitte \"Anzahl "
                                             "gleicher Ringe\" und \"Ringe\" ausfüllen.")});
        EXPECT_EQ(rows->state(), State::Insert);
        EXPECT_EQ(two->stored(two->id), saved);
        // The user completes the row and it is saved.
        rows->setValue(QStringLiteral("ANZAHL"), 5);
        rows->setValue(QStringLiteral("RINGE"), 9.0);
        ASSERT_TRUE(evaluation->Post(Durchgang::Praezision));
        ++saved;
    }
    EXPECT_EQ(two->stored(two->id), 2);
    EXPECT_EQ(evaluation->sums().praezissionSchuss, 10);

    // Emptying a saved row's count is refused the same way; the stored row is unchanged.
    ui.entries.clear();
    ASSERT_TRUE(rows->edit());
    // An emptied cell holds a NULL of the column's type (see DatasetTableModel::ParseInput).
    rows->setValue(QStringLiteral("ANZAHL"), QVariant(rows->columnType(QStringLiteral("ANZAHL"))));
    EXPECT_FALSE(evaluation->Post(Durchgang::Praezision));
    EXPECT_EQ(ui.allTexts().size(), 1);
    EXPECT_EQ(rows->state(), State::Edit);
    // The table still holds 5 + 5 = 10 shots, as the emptied count exists only in the dataset.
    EXPECT_EQ(two->season
                  .value(QStringLiteral("SELECT SUM(ANZAHL) FROM HANDAUSWERTUNG WHERE "
                                        "ERGEBNISMELDUNGID = :ID"),
                         {{QStringLiteral("ID"), two->id}})
                  .toInt(),
              10);
}

TEST_F(ManualEvaluationTest, TwoPassesReturnPrecisionAndDuelOrMinusOneWhenCancelled) {
    two->reset(20, 20);
    auto evaluation = open(*two, false);
    ASSERT_EQ(evaluation->passes(), (QList<Durchgang>{Durchgang::Praezision, Durchgang::Duell}));
    EXPECT_EQ(evaluation->rows(Durchgang::Einzel), nullptr);
    // Precision is 20 × 9 = 180. The duel has 15 × 10 + 6 × 8 = 198 from 21 shots, one above its
    // 20, which also lifts the total to 41 of 40.
    ASSERT_TRUE(addRow(*evaluation, Durchgang::Praezision, 20, 9.0));
    ASSERT_TRUE(addRow(*evaluation, Durchgang::Duell, 15, 10.0));
    ASSERT_TRUE(addRow(*evaluation, Durchgang::Duell, 6, 8.0));

    // The sums are held by value, so they have to be fetched again after the correction below.
    ScopeSums duel = evaluation->scope(Durchgang::Duell);
    EXPECT_EQ(duel.schuss, 21);
    EXPECT_EQ(duel.colours().schuss, SumColour::Red);
    EXPECT_EQ(evaluation->gesamt().colours().schuss, SumColour::Red);
    EXPECT_FALSE(evaluation->Uebernehmen());
    EXPECT_EQ(ui.texts(QStringLiteral("info")),
              QStringList{QStringLiteral("Die Anzahl Schuss entspricht nicht der Vorgabe von 40")});

    // The current row is the one posted last, 6 × 8. With 5 shots instead, the duel becomes 150 +
    // 40 = 190 from 20 shots.
    LiveDataset* duelRows = evaluation->rows(Durchgang::Duell);
    ASSERT_TRUE(duelRows->edit());
    duelRows->setValue(QStringLiteral("ANZAHL"), 5);
    ASSERT_TRUE(evaluation->Post(Durchgang::Duell));

    const ScopeSums precision = evaluation->scope(Durchgang::Praezision);
    duel = evaluation->scope(Durchgang::Duell);
    EXPECT_EQ(precision.schussText(), QStringLiteral("20"));
    EXPECT_EQ(precision.ringeText(), QStringLiteral("180"));
    EXPECT_EQ(precision.colours().schuss, SumColour::Green);
    EXPECT_EQ(precision.colours().ringe, SumColour::White);
    EXPECT_EQ(duel.ringeText(), QStringLiteral("190"));
    EXPECT_EQ(evaluation->gesamt().ringeText(), QStringLiteral("370"));
    EXPECT_EQ(evaluation->gesamt().colours().schuss, SumColour::Green);
    EXPECT_TRUE(evaluation->Uebernehmen());

    const ManualEvaluationResult ok = evaluation->Result(true);
    EXPECT_DOUBLE_EQ(ok.praezision, 180);
    EXPECT_DOUBLE_EQ(ok.duell, 190);
    EXPECT_DOUBLE_EQ(ok.total, 0);
    // Cancelling wins over the tally accepted before: all three sums become -1, which cannot be
    // confused with a tally of 0 rings.
    const ManualEvaluationResult cancelled = evaluation->Result(false);
    EXPECT_FALSE(cancelled.confirmed);
    EXPECT_DOUBLE_EQ(cancelled.praezision, -1);
    EXPECT_DOUBLE_EQ(cancelled.duell, -1);
    EXPECT_DOUBLE_EQ(cancelled.total, -1);
}

TEST_F(ManualEvaluationTest, EnterInRingeAppendsWhileThePassIsShortOfItsShots) {
    two->reset(4, 3);
    auto evaluation = open(*two, false);
    struct Step {
        Durchgang pass;
        QVariant anzahl;
        QVariant ringe;
        Outcome outcome;
    };
    // The steps build on each other. The second leaves its row open with 9.5, and the third
    // overwrites that same row with 9.0 and saves it. Precision therefore ends with two rows, 3 +
    // 1 shots.
    const Step steps[] = {
        {Durchgang::Praezision, 3, 10.0, Outcome::Appended},  // 3 of 4
        {Durchgang::Praezision, 1, 9.5, Outcome::Refused},    // tenths: stays in edit
        {Durchgang::Praezision, 1, 9.0, Outcome::Saved},      // 4 of 4
        {Durchgang::Duell, 3, 8.0, Outcome::Saved},           // the duel counts its own 3 shots
    };
    // Both passes hold a new row at the same time; saving in one must not disturb the pending row
    // of the other.
    ASSERT_TRUE(evaluation->Insert(Durchgang::Praezision));
    ASSERT_TRUE(evaluation->Insert(Durchgang::Duell));
    for (const Step& step : steps) {
        LiveDataset* rows = evaluation->rows(step.pass);
        rows->setValue(QStringLiteral("ANZAHL"), step.anzahl);
        rows->setValue(QStringLiteral("RINGE"), step.ringe);
        EXPECT_EQ(evaluation->EnterInRinge(step.pass), step.outcome) << step.anzahl.toInt();
        const bool appended = step.outcome == Outcome::Appended;
        // Insert covers two situations: after Appended it is a new blank row, after Refused the
        // old one that was not saved.
        EXPECT_EQ(rows->state(), step.outcome == Outcome::Saved ? State::Browse : State::Insert);
        if (appended) {
            EXPECT_TRUE(rows->isNull(QStringLiteral("ANZAHL")));
            // The pass is already set in the appended row, although the test wrote only count and
            // rings.
            EXPECT_EQ(rows->value(QStringLiteral("DURCHGANG")).toInt(), int(step.pass));
        }
    }
    EXPECT_EQ(evaluation->rows(Durchgang::Praezision)->rowCount(), 2);
    EXPECT_EQ(evaluation->rows(Durchgang::Duell)->rowCount(), 1);
    // On a saved row of a complete pass Enter neither saves nor appends.
    EXPECT_EQ(evaluation->EnterInRinge(Durchgang::Duell), Outcome::Saved);
    EXPECT_EQ(evaluation->rows(Durchgang::Duell)->rowCount(), 1);
}

TEST_F(ManualEvaluationTest, DeleteAsksAndVerwerfenRemovesTheWholeTallyOfTheShooter) {
    auto evaluation = open(*two, false);
    ASSERT_TRUE(addRow(*evaluation, Durchgang::Praezision, 10, 9.0));
    ASSERT_TRUE(addRow(*evaluation, Durchgang::Praezision, 5, 8.0));
    ASSERT_TRUE(addRow(*evaluation, Durchgang::Duell, 10, 10.0));
    auto other = open(*two, false, two->otherId);
    ASSERT_TRUE(addRow(*other, Durchgang::Duell, 2, 7.0));

    // The answers are used in order, one per question: the first Delete is declined and changes
    // nothing, the second goes through.
    ui.answers = {Answer::No, Answer::Yes};
    EXPECT_FALSE(evaluation->Delete(Durchgang::Praezision));
    EXPECT_EQ(two->stored(two->id), 3);
    // The row that goes is the current one, 5 × 8, posted last in this pass, so 10 precision shots
    // remain.
    EXPECT_TRUE(evaluation->Delete(Durchgang::Praezision));
    EXPECT_EQ(two->stored(two->id), 2);
    EXPECT_EQ(evaluation->sums().praezissionSchuss, 10);  // sums follow the deletion
    EXPECT_EQ(ui.texts(QStringLiteral("ask")),
              QStringList(2, QStringLiteral("Wollen Sie wirklich die aktuelle Position löschen?")));

    ui.entries.clear();
    ui.answers = {Answer::No};
    EXPECT_FALSE(evaluation->Verwerfen());
    EXPECT_EQ(two->stored(two->id), 2);
    ui.answers = {Answer::Yes};
    // Discarding covers both passes but only this record; the duel row of the other one stays.
    EXPECT_TRUE(evaluation->Verwerfen());
    EXPECT_EQ(two->stored(two->id), 0);
    EXPECT_EQ(two->stored(two->otherId), 1);
    EXPECT_EQ(ui.texts(QStringLiteral("ask")),
              QStringList(2, QStringLiteral("Wollen Sie die Ergebnisse wirklich verwerfen?")));
}

TEST_F(ManualEvaluationTest, ALaterEvaluationContinuesTheSavedTally) {
    {
        auto first = open(*one, false);
        ASSERT_TRUE(addRow(*first, Durchgang::Einzel, 20, 10.0));
        ASSERT_TRUE(first->Insert(Durchgang::Einzel));  // left unsaved
        first->rows(Durchgang::Einzel)->setValue(QStringLiteral("ANZAHL"), 3);
        // Drops the new row with its count of 3. The 20 posted shots stay in the table, and asking
        // for an unconfirmed result does not remove them either.
        first->CancelPending();
        EXPECT_FALSE(first->Result(false).confirmed);
    }
    // The first evaluation is destroyed by now, so the 20 × 10 = 200 rings must come from the
    // table.
    auto later = open(*one, false);
    EXPECT_EQ(later->rows(Durchgang::Einzel)->rowCount(), 1);
    EXPECT_EQ(later->gesamt().schussText(), QStringLiteral("20"));
    EXPECT_EQ(later->gesamt().ringeText(), QStringLiteral("200"));
}

TEST_F(ManualEvaluationTest, OtherEvaluationTypesOfferNoEntry) {
    one->season.dm.Execute(QStringLiteral("UPDATE EINSTELLUNGEN SET AUSWERTTYP = 0"));
    auto evaluation = open(*one, false);
    // Put back right after opening, because the season is shared and reset() leaves AUSWERTTYP
    // alone. The open evaluation keeps the type it started with.
    one->season.dm.Execute(QStringLiteral("UPDATE EINSTELLUNGEN SET AUSWERTTYP = 1"));
    EXPECT_TRUE(evaluation->passes().isEmpty());
    EXPECT_FALSE(evaluation->Insert(Durchgang::Einzel));
    EXPECT_EQ(evaluation->EnterInRinge(Durchgang::Einzel), Outcome::Refused);
}

}  // namespace

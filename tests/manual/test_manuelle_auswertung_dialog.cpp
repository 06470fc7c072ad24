/*
 * Checks the manual evaluation dialog against a real season database: what the keyboard and the
 * buttons store, which sums, colours and messages appear, and which result is handed back. Some
 * tests build the dialog themselves and work on it directly. Others go through RunManualEvaluation
 * and must register their actions with test::whenShown before that call, which shows the dialog
 * itself. Questions and messages end up in ui, whose scripted answers have to be set before the
 * action that asks. The two seasons are shared between the tests, so what a test changes in them
 * has to be undone by SetUp.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <functional>
#include <tuple>

#include "manual/manuelle_auswertung_dialog.h"
#include "support/modal.h"
#include "support/scripted_interaction.h"
#include "support/temp_season.h"

using namespace ovilar;
using Answer = Interaction::Answer;
using State = LiveDataset::State;

namespace {

// One season per evaluation type for the whole suite; each test starts without a tally.
class Dialog : public ::testing::Test {
protected:
    // Evaluation type 1 has a single pass and type 2 has Präzision and Duell; the tests pick the
    // season by the page they need.
    static void SetUpTestSuite() {
        for (int type : {1, 2}) {
            SeasonOptions options = test::DemoAt(11);
            options.auswertTyp = type;
            (type == 1 ? one : two) = new test::TempSeason(options);
        }
    }
    // Resetting the pointers lets the suite be set up again in the same process, as with a
    // repeated run.
    static void TearDownTestSuite() {
        delete one;
        delete two;
        one = two = nullptr;
    }
    // Also puts the shot counts back to 40 and 0, or 30 and 30, because some tests change them
    // through setShots. The greatest ring of 10 is what the limit message and the green ring sums
    // rest on.
    void SetUp() override {
        for (test::TempSeason* season : {one, two}) {
            season->dm.Execute(QStringLiteral("DELETE FROM HANDAUSWERTUNG"));
            season->dm.Execute(QStringLiteral("UPDATE EINSTELLUNGEN SET SCHUSSZAHLDURCHGANG1 = "
                                              ":S1, SCHUSSZAHLDURCHGANG2 = :S2, "
                                              "GROSSTERRING = 10"),
                               {{QStringLiteral("S1"), season == one ? 40 : 30},
                                {QStringLiteral("S2"), season == one ? 0 : 30}});
        }
    }

    static int firstId(test::TempSeason& season) {
        return season
            .value(QStringLiteral("SELECT FIRST 1 ERGEBNISMELDUNGID FROM ERGEBNISMELDUNG ORDER "
                                  "BY ERGEBNISMELDUNGID"))
            .toInt();
    }
    // Counts the rows of the whole table, not of one shooter. That is enough because the tests
    // enter tallies for firstId alone.
    static int stored(test::TempSeason& season) {
        return season.value(QStringLiteral("SELECT COUNT(*) FROM HANDAUSWERTUNG")).toInt();
    }
    // Called before the dialog is built. The greatest ring stays as SetUp left it.
    static void setShots(test::TempSeason& season, int shots1, int shots2) {
        season.dm.Execute(QStringLiteral("UPDATE EINSTELLUNGEN SET SCHUSSZAHLDURCHGANG1 = :S1, "
                                         "SCHUSSZAHLDURCHGANG2 = :S2"),
                          {{QStringLiteral("S1"), shots1}, {QStringLiteral("S2"), shots2}});
    }
    // The dialog signals complete, wrong and neutral sums through this background colour.
    static QColor base(QLineEdit* field) { return field->palette().color(QPalette::Base); }

    // Types a value into the current cell and presses Enter, as the user does.
    // The first key opens the cell editor, the others go to it.
    static void typeAndEnter(QTableView* grid, const QString& text) {
        // The target is looked up again for each key. For "10" the 1 goes to the grid and opens
        // the editor, and the 0 goes to that editor. toLatin1 limits the texts to Latin-1
        // characters.
        for (const QChar ch : text)
            QTest::keyClick(openEditor(grid), ch.toLatin1());
        QTest::keyClick(openEditor(grid), Qt::Key_Return);
    }
    // Hidden editors are skipped, since a closed one can remain a child of the viewport until its
    // deferred deletion. Without an open editor the grid itself takes the key.
    static QWidget* openEditor(QTableView* grid) {
        for (QLineEdit* editor : grid->viewport()->findChildren<QLineEdit*>())
            if (!editor->isHidden())
                return editor;
        return grid;
    }

    static test::TempSeason* one;
    static test::TempSeason* two;
    // Belongs to the single test, so messages and answers don't carry over to the next one.
    test::ScriptedInteraction ui;
};

test::TempSeason* Dialog::one = nullptr;
test::TempSeason* Dialog::two = nullptr;

// The rows are entered through ManualEvaluation rather than the keyboard, so this test covers the
// display alone.
TEST_F(Dialog, TwoPassPageShowsTheShooterTheGridsAndTheSums) {
    TfrManuelleAuswertung dialog(two->dm, QStringLiteral("Müller, Jörg"), firstId(*two), false);
    EXPECT_EQ(dialog.liSchuetze->text(), QStringLiteral("Müller, Jörg"));
    EXPECT_EQ(dialog.liSchuetze->palette().color(QPalette::Window), QColor(Qt::yellow));
    EXPECT_EQ(dialog.pcSeiten->currentIndex(), 1);
    // A pass that the evaluation type doesn't have yields no grid.
    EXPECT_EQ(dialog.grid(Durchgang::Einzel), nullptr);
    for (Durchgang pass : {Durchgang::Praezision, Durchgang::Duell}) {
        QTableView* grid = dialog.grid(pass);
        ASSERT_NE(grid, nullptr);
        ASSERT_EQ(grid->model()->columnCount(), 2);
        EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(),
                  QStringLiteral("Anzahl gleicher Ringe"));
        EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Ringe"));
        EXPECT_EQ(grid->columnWidth(0), 113);
        EXPECT_EQ(grid->columnWidth(1), 66);
    }
    EXPECT_TRUE(dialog.edGesamtSchuss->isReadOnly());
    EXPECT_TRUE(dialog.edDuellRinge->isReadOnly());

    ManualEvaluation& evaluation = dialog.evaluation();
    // An ASSERT in here leaves just the lambda, not the test.
    auto add = [&](Durchgang pass, int anzahl, double ringe) {
        ASSERT_TRUE(evaluation.Insert(pass));
        evaluation.rows(pass)->setValue(QStringLiteral("ANZAHL"), anzahl);
        evaluation.rows(pass)->setValue(QStringLiteral("RINGE"), ringe);
        ASSERT_TRUE(evaluation.Post(pass));
    };
    add(Durchgang::Praezision, 30, 10);  // 300 of 300
    add(Durchgang::Duell, 31, 9);        // one shot too many
    // The shot count is green at exactly 30 and red at 31. The rings are green at the possible
    // maximum, 30 × 10 = 300, and stay white below it, as with 31 × 9 = 279. The totals follow the
    // same rule against 60 shots and 600 rings: 61 is red, 579 is white.
    EXPECT_EQ(dialog.edPraezisionSchuss->text(), QStringLiteral("30"));
    EXPECT_EQ(base(dialog.edPraezisionSchuss), QColor(Qt::green));
    EXPECT_EQ(dialog.edPraezisionRinge->text(), QStringLiteral("300"));
    EXPECT_EQ(base(dialog.edPraezisionRinge), QColor(Qt::green));
    EXPECT_EQ(dialog.edDuellSchuss->text(), QStringLiteral("31"));
    EXPECT_EQ(base(dialog.edDuellSchuss), QColor(Qt::red));
    EXPECT_EQ(dialog.edDuellRinge->text(), QStringLiteral("279"));
    EXPECT_EQ(base(dialog.edDuellRinge), QColor(Qt::white));
    EXPECT_EQ(dialog.edGesamtSchuss->text(), QStringLiteral("61"));
    EXPECT_EQ(base(dialog.edGesamtSchuss), QColor(Qt::red));
    EXPECT_EQ(dialog.edGesamtRinge->text(), QStringLiteral("579"));
    EXPECT_EQ(base(dialog.edGesamtRinge), QColor(Qt::white));

    // Deleting from the edit bar asks first.
    ui.answers = {Answer::Yes};
    dialog.findChild<QAction*>(QStringLiteral("acLoeschenDuell"))->trigger();
    EXPECT_EQ(ui.texts(QStringLiteral("ask")),
              QStringList{QStringLiteral("Wollen Sie wirklich die aktuelle Position löschen?")});
    // Without rows the field is empty rather than "0", and it loses its red.
    EXPECT_EQ(dialog.edDuellSchuss->text(), QString());
    EXPECT_EQ(base(dialog.edDuellSchuss), QColor(Qt::white));
    // What is left is the Präzision row; deleting in one pass leaves the other alone.
    EXPECT_EQ(stored(*two), 1);

    const QString shots = qEnvironmentVariable("OVILAR_SCREENSHOT");
    if (!shots.isEmpty()) {  // a picture of a complete tally for looking at
        // The Duell pass is empty after the deletion, so 25 and 5 shots fill it to exactly 30.
        add(Durchgang::Duell, 25, 10);
        add(Durchgang::Duell, 5, 9);
        dialog.show();
        QTest::qWait(50);
        dialog.grab().save(shots);
    }
}

TEST_F(Dialog, EnterSavesAndAppendsUntilThePassHasItsShots) {
    // Three shots are enough to see both outcomes: a row that leaves shots open and a row that
    // completes the pass.
    setShots(*one, 3, 0);
    TfrManuelleAuswertung dialog(one->dm, QStringLiteral("Schütze"), firstId(*one), false);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTableView* grid = dialog.grid(Durchgang::Einzel);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(dialog.pcSeiten->currentIndex(), 0);
    LiveDataset* rows = dialog.evaluation().rows(Durchgang::Einzel);

    // The action alone starts the row; focus is given to the grid afterwards so that the keys
    // arrive there.
    dialog.findChild<QAction*>(QStringLiteral("acEinfuegenEinzel"))->trigger();
    ASSERT_EQ(rows->state(), State::Insert);
    grid->setFocus();
    EXPECT_EQ(grid->currentIndex().column(), 0);

    typeAndEnter(grid, QStringLiteral("2"));  // Enter in the count moves to "Ringe"
    EXPECT_EQ(grid->currentIndex().column(), 1);
    QTest::keyClick(grid, Qt::Key_Return, Qt::ShiftModifier);  // and Shift+Enter back
    EXPECT_EQ(grid->currentIndex().column(), 0);
    // No editor is open here, so Enter just moves on to "Ringe" and the 2 typed before stays.
    QTest::keyClick(grid, Qt::Key_Return);
    typeAndEnter(grid, QStringLiteral("10"));  // saves, 2 of 3 shots: a new row
    EXPECT_EQ(stored(*one), 1);
    // The appended row counts in rowCount but isn't stored yet, hence 2 rows on screen and 1 in
    // the database.
    EXPECT_EQ(rows->state(), State::Insert);
    EXPECT_EQ(rows->rowCount(), 2);
    EXPECT_EQ(grid->currentIndex(), grid->model()->index(1, 0));
    EXPECT_EQ(dialog.edGesamtSchuss->text(), QStringLiteral("2"));

    typeAndEnter(grid, QStringLiteral("1"));
    typeAndEnter(grid, QStringLiteral("9"));  // 3 of 3: saved, no new row
    EXPECT_EQ(stored(*one), 2);
    // 2 + 1 shots reach the 3 required, so the dataset returns to Browse instead of starting
    // another row.
    EXPECT_EQ(rows->state(), State::Browse);
    EXPECT_EQ(rows->rowCount(), 2);
    EXPECT_EQ(grid->currentIndex().column(), 0);
    EXPECT_EQ(dialog.edGesamtSchuss->text(), QStringLiteral("3"));
    EXPECT_EQ(base(dialog.edGesamtSchuss), QColor(Qt::green));
    // 2 × 10 + 1 × 9 = 29.
    EXPECT_EQ(dialog.edGesamtRinge->text(), QStringLiteral("29"));
    // Storing by Enter must not bring up any question or message.
    EXPECT_TRUE(ui.allTexts().isEmpty()) << ui.allTexts().join(QLatin1Char('|')).toStdString();
    dialog.reject();
}

TEST_F(Dialog, BadInputInTheGridIsRefusedAndTheRowStaysInEdit) {
    // An empty ringe means that the count alone is refused. An empty anzahl means that the count
    // is left out.
    struct Case {
        QString anzahl;
        QString ringe;
        QString message;
    };
    // "10,5" breaks two rules, the greatest ring and the whole rings; the expected message shows
    // that the limit is reported first. The dialog is built without tenths, which is why "9,5" is
    // refused too.
    const Case cases[] = {
        {QStringLiteral("x"), QString(),
         QStringLiteral("\"x\" ist kein gültiger Wert für Anzahl gleicher Ringe.")},
        {QStringLiteral("1,5"), QString(),
         QStringLiteral("\"1,5\" ist kein gültiger Wert für Anzahl gleicher Ringe.")},
        {QStringLiteral("3"), QStringLiteral("zehn"),
         QStringLiteral("\"zehn\" ist kein gültiger Wert für Ringe.")},
        {QStringLiteral("3"), QStringLiteral("10,5"),
         QStringLiteral("Der größte Ring darf nicht über     10,0 sein")},
        {QStringLiteral("0"), QStringLiteral("9"),
         QStringLiteral("\"Anzahl gleicher Ringe\" muss größer 0 sein")},
        {QStringLiteral("3"), QStringLiteral("9,5"),
         QStringLiteral("Der Wettkampf ist ohne Zentelwertung!")},
        {QString(), QStringLiteral("9"),
         QStringLiteral("Die Zeile ist unvollständig: Bitte \"Anzahl gleicher Ringe\" und "
                        "\"Ringe\" ausfüllen.")},
    };
    TfrManuelleAuswertung dialog(two->dm, QStringLiteral("Schütze"), firstId(*two), false);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTableView* grid = dialog.grid(Durchgang::Duell);
    LiveDataset* rows = dialog.evaluation().rows(Durchgang::Duell);
    for (const Case& c : cases) {
        SCOPED_TRACE((c.anzahl + QLatin1Char('/') + c.ringe).toStdString());
        // Leaves only the message of the current case in ui, which is compared as a complete list
        // below.
        ui.entries.clear();
        // The case before has left its refused row in Insert; it is dropped before a new one is
        // started.
        rows->cancel();
        dialog.findChild<QAction*>(QStringLiteral("acEinfuegenDuell"))->trigger();
        grid->setFocus();
        // A bare Enter passes over the count and leaves it empty, so the row is incomplete when
        // "9" is entered.
        if (c.anzahl.isEmpty())
            QTest::keyClick(grid, Qt::Key_Return);
        else
            typeAndEnter(grid, c.anzahl);
        // For "x" and "1,5" the message is already there, and another Enter would go to the
        // refused text once more.
        if (!c.ringe.isEmpty())
            typeAndEnter(grid, c.ringe);
        else if (ui.allTexts().isEmpty())
            QTest::keyClick(grid, Qt::Key_Return);
        // Exactly one message per case: a refusal reported twice would fail here as well.
        EXPECT_EQ(ui.allTexts(), QStringList{c.message});
        // The refused row is neither stored nor thrown away, so the user can go on correcting it.
        EXPECT_EQ(rows->state(), State::Insert);
        EXPECT_EQ(stored(*two), 0);
        EXPECT_TRUE(dialog.isVisible());
    }
    // The dialog keeps working: the last row is completed and saved from the edit bar.
    rows->cancel();
    dialog.findChild<QAction*>(QStringLiteral("acEinfuegenDuell"))->trigger();
    grid->setFocus();
    typeAndEnter(grid, QStringLiteral("4"));
    // The 7 is typed without Enter and is still in the open editor. Saving from the edit bar has
    // to take it over first, which gives 4 × 7 = 28.
    QTest::keyClicks(grid, QStringLiteral("7"));
    dialog.findChild<QAction*>(QStringLiteral("acSpeichernDuell"))->trigger();
    EXPECT_EQ(rows->state(), State::Browse);
    EXPECT_EQ(stored(*two), 1);
    EXPECT_EQ(dialog.edDuellRinge->text(), QStringLiteral("28"));
    dialog.reject();
}

// A correction typed into a stored tally row (20 × 9 becomes 20 × 8) is part of the tally on
// every way on: Enter in "Ringe", "Einfügen", "Übernehmen", "Beenden".
TEST_F(Dialog, ACorrectionTypedIntoAStoredRowCountsOnEveryWayOn) {
    const int id = firstId(*two);
    // Finds the real button so that the test can click it. Triggering the action would bypass the
    // mouse handling that a user goes through.
    const auto button = [](TfrManuelleAuswertung& dialog, const char* bar, QAction* action) {
        return dialog.findChild<QToolBar*>(QLatin1String(bar))->widgetForAction(action);
    };
    // run has to end with the dialog closed; accepted says whether the result must be handed back.
    struct Way {
        const char* name;
        std::function<void(TfrManuelleAuswertung&)> run;
        bool accepted;
    };
    const Way ways[] = {
        {"Enter in Ringe, then Übernehmen",
         [&](TfrManuelleAuswertung& dialog) {
             // The digit typed before has opened the cell editor, so the focus widget is that
             // editor and not the grid.
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
             QTest::mouseClick(button(dialog, "tbAuswertung", dialog.acUebernehmen),
                               Qt::LeftButton);
         },
         true},
        {"Übernehmen",
         [&](TfrManuelleAuswertung& dialog) {
             // A tool button doesn't take the focus on a click by default, so the editor can still
             // hold the 8 when the action runs. The action must fetch the text itself.
             QTest::mouseClick(button(dialog, "tbAuswertung", dialog.acUebernehmen),
                               Qt::LeftButton);
         },
         true},
        {"Einfügen, then Beenden",
         [&](TfrManuelleAuswertung& dialog) {
             QTest::mouseClick(
                 button(dialog, "ubDurchgangPraezision",
                        dialog.findChild<QAction*>(QStringLiteral("acEinfuegenPraezision"))),
                 Qt::LeftButton);
             // Starting another row shows that the corrected one was stored first. The new row is
             // still empty when "Beenden" follows, and that must not bring up a message.
             EXPECT_EQ(dialog.evaluation().rows(Durchgang::Praezision)->state(), State::Insert);
             QTest::mouseClick(button(dialog, "tbAuswertung", dialog.acBeenden), Qt::LeftButton);
         },
         false},
        {"Beenden",
         [&](TfrManuelleAuswertung& dialog) {
             QTest::mouseClick(button(dialog, "tbAuswertung", dialog.acBeenden), Qt::LeftButton);
         },
         false},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        ui.entries.clear();
        // Each way starts from the same stored tally, since the one before has changed it.
        two->dm.Execute(QStringLiteral("DELETE FROM HANDAUSWERTUNG"));
        // The values are pass, count and rings. Both passes have their 30 shots, so "Übernehmen"
        // isn't held up by a shot count. The first pass starts with 10 × 10 + 20 × 9 = 280 rings.
        for (const auto& [durchgang, anzahl, ringe] :
             {std::tuple{1, 10, 10}, std::tuple{1, 20, 9}, std::tuple{2, 30, 9}})
            two->dm.Execute(
                QStringLiteral("INSERT INTO HANDAUSWERTUNG (HANDAUSWERTUNGID, ERGEBNISMELDUNGID, "
                               "DURCHGANG, ANZAHL, RINGE) VALUES (GEN_ID(GEN_HANDAUSWERTUNG_ID, "
                               "1), :ID, :D, :A, :R)"),
                {{QStringLiteral("ID"), id},
                 {QStringLiteral("D"), durchgang},
                 {QStringLiteral("A"), anzahl},
                 {QStringLiteral("R"), ringe}});
        test::whenShown<TfrManuelleAuswertung>([&](TfrManuelleAuswertung& dialog) {
            QApplication::setActiveWindow(&dialog);
            QTableView* grid = dialog.grid(Durchgang::Praezision);
            grid->setFocus();
            // Row 1, column 1 is the "Ringe" cell of the 20 × 9 row, the second one in the
            // Präzision grid.
            const QRect cell = grid->visualRect(grid->model()->index(1, 1));
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::keyClick(grid, Qt::Key_8);  // the stored 9 becomes 8
            way.run(dialog);
        });
        const ManualEvaluationResult result =
            RunManualEvaluation(nullptr, two->dm, QStringLiteral("Schütze"), id, false);
        EXPECT_TRUE(ui.allTexts().isEmpty()) << ui.allTexts().join('|').toStdString();
        // 10 × 10 + 20 × 8 = 260. A result of 280 would mean that the typed 8 was lost.
        EXPECT_EQ(two->value(QStringLiteral("SELECT SUM(ANZAHL * RINGE) FROM HANDAUSWERTUNG "
                                            "WHERE DURCHGANG = 1"))
                      .toInt(),
                  260);
        // "Beenden" stores the correction too but hands back no result, so storing and confirming
        // are checked separately.
        EXPECT_EQ(result.confirmed, way.accepted);
        if (way.accepted) {
            EXPECT_DOUBLE_EQ(result.praezision, 260);
            EXPECT_DOUBLE_EQ(result.duell, 270);
        }
    }
}

// A click on the cell of a refused text gives the grid the focus; the next key still goes into
// the editor (it used to only give the editor the focus back, and was lost).
TEST_F(Dialog, AKeyAfterAClickBesideARefusedTextGoesIntoTheEditor) {
    TfrManuelleAuswertung dialog(one->dm, QStringLiteral("Schütze"), firstId(*one), false);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QTableView* grid = dialog.grid(Durchgang::Einzel);
    dialog.findChild<QAction*>(QStringLiteral("acEinfuegenEinzel"))->trigger();
    grid->setFocus();
    // The refused text stays in the open editor, which the rest of the test depends on.
    typeAndEnter(grid, QStringLiteral("3x"));
    EXPECT_EQ(
        ui.allTexts(),
        QStringList{QStringLiteral("\"3x\" ist kein gültiger Wert für Anzahl gleicher Ringe.")});
    const QRect cell = grid->visualRect(grid->model()->index(0, 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    // Makes sure the click really moved the focus from the editor to the grid; otherwise the next
    // key would prove nothing.
    ASSERT_EQ(QApplication::focusWidget(), grid);
    QTest::keyClick(grid, Qt::Key_5);
    auto* editor = qobject_cast<QLineEdit*>(openEditor(grid));
    ASSERT_NE(editor, nullptr);
    // The 5 is appended to the refused text. A "5" alone would mean that the editor was opened
    // afresh and the earlier input dropped.
    EXPECT_EQ(editor->text(), QStringLiteral("3x5"));
    // Ends the refused row without storing it.
    dialog.evaluation().rows(Durchgang::Einzel)->cancel();
}

TEST_F(Dialog, RunManualEvaluationReturnsTheTallyOnlyWhenAccepted) {
    // 20 and 20 shots give the 40 that the message below names: the check is made on the total of
    // both passes.
    setShots(*two, 20, 20);
    const int id = firstId(*two);
    // Übernehmen refuses an incomplete tally and the dialog stays; Beenden keeps the rows.
    test::whenShown<TfrManuelleAuswertung>([&](TfrManuelleAuswertung& dialog) {
        ManualEvaluation& evaluation = dialog.evaluation();
        ASSERT_TRUE(evaluation.Insert(Durchgang::Praezision));
        evaluation.rows(Durchgang::Praezision)->setValue(QStringLiteral("ANZAHL"), 20);
        evaluation.rows(Durchgang::Praezision)->setValue(QStringLiteral("RINGE"), 9.0);
        ASSERT_TRUE(evaluation.Post(Durchgang::Praezision));
        // Only 20 of the 40 shots are there, so the action has to report this and leave the dialog
        // open.
        dialog.acUebernehmen->trigger();
        EXPECT_TRUE(dialog.isVisible());
        dialog.acBeenden->trigger();
    });
    ManualEvaluationResult result =
        RunManualEvaluation(nullptr, two->dm, QStringLiteral("Schütze"), id, false);
    EXPECT_FALSE(result.confirmed);
    // -1 marks "no result", which keeps it apart from a real tally of 0 rings.
    EXPECT_DOUBLE_EQ(result.praezision, -1);
    EXPECT_DOUBLE_EQ(result.duell, -1);
    EXPECT_DOUBLE_EQ(result.total, -1);
    EXPECT_EQ(ui.texts(QStringLiteral("info")),
              QStringList{QStringLiteral("Die Anzahl Schuss entspricht nicht der Vorgabe von 40")});
    // Leaving without a result doesn't touch the stored row; the next dialog picks it up.
    EXPECT_EQ(stored(*two), 1);

    // The next evaluation continues the tally and is accepted.
    test::whenShown<TfrManuelleAuswertung>([&](TfrManuelleAuswertung& dialog) {
        // The 20 shots come from the database, as this is a new dialog.
        EXPECT_EQ(dialog.edPraezisionSchuss->text(), QStringLiteral("20"));
        ManualEvaluation& evaluation = dialog.evaluation();
        ASSERT_TRUE(evaluation.Insert(Durchgang::Duell));
        evaluation.rows(Durchgang::Duell)->setValue(QStringLiteral("ANZAHL"), 20);
        evaluation.rows(Durchgang::Duell)->setValue(QStringLiteral("RINGE"), 8.0);
        ASSERT_TRUE(evaluation.Post(Durchgang::Duell));
        dialog.acUebernehmen->trigger();
    });
    result = RunManualEvaluation(nullptr, two->dm, QStringLiteral("Schütze"), id, false);
    EXPECT_TRUE(result.confirmed);
    // 20 × 9 = 180 and 20 × 8 = 160. With two passes the rings are handed back per pass, and total
    // stays 0.
    EXPECT_DOUBLE_EQ(result.praezision, 180);
    EXPECT_DOUBLE_EQ(result.duell, 160);
    EXPECT_DOUBLE_EQ(result.total, 0);

    // Verwerfen asks; No keeps the dialog open, Yes removes the tally and ends without result.
    ui.entries.clear();
    // The answers are used up in order: No for the first question, Yes for the second.
    ui.answers = {Answer::No, Answer::Yes};
    test::whenShown<TfrManuelleAuswertung>([&](TfrManuelleAuswertung& dialog) {
        dialog.acVerwerfen->trigger();
        EXPECT_TRUE(dialog.isVisible());
        // After No, both rows must still be in the database.
        EXPECT_EQ(stored(*two), 2);
        dialog.acVerwerfen->trigger();
    });
    result = RunManualEvaluation(nullptr, two->dm, QStringLiteral("Schütze"), id, false);
    EXPECT_FALSE(result.confirmed);
    EXPECT_DOUBLE_EQ(result.duell, -1);
    // Here the rows are gone, unlike after "Beenden", although neither way gives a confirmed
    // result.
    EXPECT_EQ(stored(*two), 0);
    EXPECT_EQ(ui.texts(QStringLiteral("ask")),
              QStringList(2, QStringLiteral("Wollen Sie die Ergebnisse wirklich verwerfen?")));
}

TEST_F(Dialog, OnePassResultTakesTheWholeRings) {
    test::whenShown<TfrManuelleAuswertung>([&](TfrManuelleAuswertung& dialog) {
        ManualEvaluation& evaluation = dialog.evaluation();
        // 1 + 39 shots make up the 40 that SetUp asks for. The rings are 9.3 + 39 × 9 = 360.3.
        for (const auto& [anzahl, ringe] : {std::pair{1, 9.3}, std::pair{39, 9.0}}) {
            ASSERT_TRUE(evaluation.Insert(Durchgang::Einzel));
            evaluation.rows(Durchgang::Einzel)->setValue(QStringLiteral("ANZAHL"), anzahl);
            evaluation.rows(Durchgang::Einzel)->setValue(QStringLiteral("RINGE"), ringe);
            ASSERT_TRUE(evaluation.Post(Durchgang::Einzel));
        }
        // The screen shows the tenths with a decimal comma; only the result drops them.
        EXPECT_EQ(dialog.edGesamtRinge->text(), QStringLiteral("360,3"));
        dialog.acUebernehmen->trigger();
    });
    // The last argument turns tenths on, without which 9.3 would be refused.
    const ManualEvaluationResult result =
        RunManualEvaluation(nullptr, one->dm, QStringLiteral("Schütze"), firstId(*one), true);
    EXPECT_TRUE(result.confirmed);
    // 360.3 becomes 360. The two passes that this type doesn't have are 0 and not -1, because the
    // result is confirmed.
    EXPECT_DOUBLE_EQ(result.total, 360);
    EXPECT_DOUBLE_EQ(result.praezision, 0);
    EXPECT_DOUBLE_EQ(result.duell, 0);
}

}  // namespace

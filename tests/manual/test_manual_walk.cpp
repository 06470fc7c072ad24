// Seeded random walks of real keys and clicks through the manual evaluation: every tally row the
// user types is stored, kept on screen with a message, or thrown away by the user, and the
// result handed back is the stored tally (see TypingWalk for the checks after every step).
// OVILAR_WALK_SEED, OVILAR_WALK_STEPS and OVILAR_WALK_FIRST_SEED as for the main window's walk.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QSqlQuery>
#include <QTest>
#include <QToolBar>

#include "manual/manuelle_auswertung_dialog.h"
#include "support/scripted_interaction.h"
#include "support/temp_season.h"
#include "support/typing_walk.h"

using namespace ovilar;

namespace {

// Each walk builds its own season in walkSeed, then repeats step and the checks on one open
// dialog. Before sending input, step tells walk_ what that input may store or throw away, so that
// endStep can compare grids, messages and database against it. A new kind of input has to announce
// its effect in the same way.
class ManualWalk : public ::testing::TestWithParam<int> {
protected:
    // Half of the draws give a whole ring from 0 to 10. The rest give a letter, a negative number,
    // zero, a half value from "0,5" to "10,5" or a number from 1 to 40, so that refused input
    // comes up as well.
    QString someText() {
        switch (dice_.pick(10)) {
            case 0:
                return QStringLiteral("x");
            case 1:
                return QStringLiteral("-1");
            case 2:
                return QStringLiteral("0");
            case 3:
                return QString::number(dice_.pick(11)) + QStringLiteral(",5");
            case 4:
                return QString::number(dice_.pick(40) + 1);
            default:
                return QString::number(dice_.pick(11));
        }
    }

    // Needs season, shooter_ and walk_ in place. The window has to be active, because step sends
    // its keys to the application's focus widget.
    std::unique_ptr<TfrManuelleAuswertung> newDialog() {
        auto dialog = std::make_unique<TfrManuelleAuswertung>(season->dm, QStringLiteral("Schütze"),
                                                              shooter_, tenths_);
        dialog->show();
        QApplication::setActiveWindow(dialog.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        QList<DatasetGrid*> grids;
        for (const Durchgang pass : dialog->evaluation().passes())
            grids << dialog->grid(pass);
        // The grids belong to this dialog, so the walk needs the new ones each time a dialog is
        // built.
        walk_->setGrids(grids);
        return dialog;
    }

    // Searches the dialog's tool bars, since widgetForAction knows just the actions of its own
    // bar. Returns nullptr when no bar shows the action.
    QWidget* button(TfrManuelleAuswertung& dialog, QAction* action) {
        for (QToolBar* bar : dialog.findChildren<QToolBar*>())
            if (QWidget* widget = bar->widgetForAction(action))
                return widget;
        return nullptr;
    }

    // The stored tally: precision, duel and all passes.
    std::array<double, 3> storedSums() {
        // Starts at zero because GROUP BY yields no row for a pass without shots. With 10 × 9 in
        // pass 1 and 5 × 8 in pass 2 the result is 90, 40 and 130.
        std::array<double, 3> sums{};
        QSqlQuery query = season->dm.Execute(
            QStringLiteral("SELECT DURCHGANG, SUM(ANZAHL * RINGE) FROM HANDAUSWERTUNG WHERE "
                           "ERGEBNISMELDUNGID = :ID GROUP BY DURCHGANG"),
            {{QStringLiteral("ID"), shooter_}});
        while (query.next()) {
            const int pass = query.value(0).toInt();
            if (pass == 1 || pass == 2)
                sums[pass - 1] = query.value(1).toDouble();
            sums[2] += query.value(1).toDouble();
        }
        return sums;
    }

    // Out of 100 draws, 35 type text, 30 press a special key, 15 click a cell, 13 use an edit bar
    // and 7 use the main bar. beginStep comes first in each branch, then the announcement, then
    // the input.
    void step(TfrManuelleAuswertung& dialog) {
        const QList<Durchgang> passes = dialog.evaluation().passes();
        const Durchgang pass = passes[dice_.pick(passes.size())];
        DatasetGrid* grid = dialog.grid(pass);
        const QString name = QString::fromLatin1(pass == Durchgang::Duell        ? "Duell"
                                                 : pass == Durchgang::Praezision ? "Praezision"
                                                                                 : "Einzel");
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : &dialog;
        const int kind = dice_.pick(100);
        if (kind < 35) {
            const QString text = someText();
            walk_->beginStep(QStringLiteral("type \"%1\"").arg(text));
            walk_->typing();
            test::TypeKeys(text, &dialog);
        } else if (kind < 65) {
            const test::WalkKey& key = test::kWalkKeys[dice_.pick(test::kWalkKeys.size())];
            walk_->beginStep(QString::fromLatin1(key.name));
            // The focus is on the grid itself or on a cell editor. An editor is a child of the
            // viewport, which is a child of the grid, hence the two steps up.
            auto* focusGrid = qobject_cast<DatasetGrid*>(focus);
            if (!focusGrid && focus->parentWidget())
                focusGrid = qobject_cast<DatasetGrid*>(focus->parentWidget()->parentWidget());
            // Enter in "Ringe" stores the row; Escape without an editor closes the dialog.
            if (key.key == Qt::Key_Return && !key.modifiers && focusGrid &&
                focusGrid->currentIndex().column() == 1)
                walk_->storing(focusGrid);
            if (key.key == Qt::Key_Escape)
                walk_->discardEditor();
            QTest::keyClick(focus, key.key, key.modifiers);
        } else if (kind < 80) {
            const int rows = grid->model()->rowCount();
            // An empty grid has no cell to draw. The step still counts, and the checks after it
            // still run.
            if (rows == 0) {
                walk_->beginStep(QStringLiteral("look"));
                return;
            }
            const QModelIndex cell = grid->model()->index(dice_.pick(rows), dice_.pick(2));
            walk_->beginStep(QStringLiteral("click %1 row %2 column %3")
                                 .arg(name)
                                 .arg(cell.row())
                                 .arg(cell.column()));
            // The viewport receives an item view's mouse events, and visualRect is given in its
            // coordinates.
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                              grid->visualRect(cell).center());
        } else if (kind < 93) {
            const char* actions[] = {"acEinfuegen", "acLoeschen", "acSpeichern", "acAbbrechen"};
            // The edit bar actions are found by object name, such as "acSpeichern" plus "Duell".
            const QString action = QLatin1String(actions[dice_.pick(std::size(actions))]) + name;
            walk_->beginStep(action);
            if (action.startsWith(QLatin1String("acEinfuegen")) ||
                action.startsWith(QLatin1String("acSpeichern")))
                walk_->storing(grid);
            if (action.startsWith(QLatin1String("acAbbrechen")))
                walk_->discardRow(grid);
            if (QWidget* widget = button(dialog, dialog.findChild<QAction*>(action)))
                QTest::mouseClick(widget, Qt::LeftButton);
            // Deleting asks first, so whether the row is thrown away is known only after the
            // click. Cancelling needs no answer and is announced beforehand.
            if (answers_.saidYesTo(manual_texts::kPositionLoeschen))
                walk_->discardRow(grid);
        } else {
            QAction* actions[] = {dialog.acUebernehmen, dialog.acBeenden, dialog.acVerwerfen};
            QAction* action = actions[dice_.pick(3)];
            walk_->beginStep(action->text());
            // Announced for all three actions; a confirmed discard is added once the answer is
            // known.
            walk_->storingAll();
            QTest::mouseClick(button(dialog, action), Qt::LeftButton);
            if (answers_.saidYesTo(manual_texts::kVerwerfen))
                walk_->discardAll();
        }
    }

    // The dice are seeded before the first draw, so type, tenths, input and answers all follow
    // from the seed. An additional draw anywhere shifts the rest of the walk.
    void walkSeed(int seed, int steps) {
        dice_.seed(seed);
        const int type = dice_.chance(0.5) ? 1 : 2;
        tenths_ = dice_.chance(0.5);
        SeasonOptions options = test::DemoAt(11);
        options.auswertTyp = type;
        season = std::make_unique<test::TempSeason>(options);
        // Either type asks for 10 shots in total: 10 in one pass, or 5 and 5.
        season->dm.Execute(QStringLiteral("UPDATE EINSTELLUNGEN SET SCHUSSZAHLDURCHGANG1 = :S1, "
                                          "SCHUSSZAHLDURCHGANG2 = :S2, GROSSTERRING = 10"),
                           {{QStringLiteral("S1"), type == 1 ? 10 : 5},
                            {QStringLiteral("S2"), type == 1 ? 0 : 5}});
        shooter_ = season
                       ->value(QStringLiteral("SELECT FIRST 1 ERGEBNISMELDUNGID FROM "
                                              "ERGEBNISMELDUNG ORDER BY ERGEBNISMELDUNGID"))
                       .toInt();
        const QStringList tracked = {QStringLiteral("ANZAHL"), QStringLiteral("RINGE")};
        // The callback reads the database anew on each call. Rows are keyed by their ID, so two
        // rows with equal count and rings stay apart.
        walk_ = std::make_unique<test::TypingWalk>(
            ui, QStringLiteral("HANDAUSWERTUNGID"), tracked, [this] {
                test::TypingWalk::Stored stored;
                QSqlQuery query = season->dm.Execute(
                    QStringLiteral("SELECT HANDAUSWERTUNGID, ANZAHL, RINGE FROM HANDAUSWERTUNG "
                                   "WHERE ERGEBNISMELDUNGID = :ID"),
                    {{QStringLiteral("ID"), shooter_}});
                while (query.next()) {
                    auto& row = stored[test::TypingWalk::shown(query.value(0))];
                    row.insert(QStringLiteral("ANZAHL"), test::TypingWalk::shown(query.value(1)));
                    row.insert(QStringLiteral("RINGE"), test::TypingWalk::shown(query.value(2)));
                }
                return stored;
            });
        // answers_ keeps what it replied, which step looks up through saidYesTo.
        ui.answerer = [this](const QString& text, Interaction::Answer defaultAnswer) {
            return answers_.answer(text, defaultAnswer);
        };

        auto dialog = newDialog();
        for (int i = 0; i < steps; ++i) {
            // Without this, a Yes from an earlier step would count for the current one.
            answers_.clear();
            step(*dialog);
            // Lets pending events run before the screen is compared with the database.
            QTest::qWait(1);
            // Has to run before a closed dialog is destroyed below, because the walk looks at that
            // dialog's grids.
            QStringList failures = walk_->endStep();
            if (!dialog->isVisible()) {
                // The result handed back is the stored tally, or nothing.
                const bool accepted = dialog->result() == QDialog::Accepted;
                const ManualEvaluationResult result = dialog->evaluation().Result(accepted);
                const std::array<double, 3> sums = storedSums();
                // A dialog that was not accepted gives -1. Type 1 drops the tenths of the whole
                // sum, so 99.5 becomes 99. Type 2 is compared per pass and keeps the tenths if the
                // competition counts them; the tolerance absorbs floating point error.
                const bool right =
                    !accepted ? result.total == -1 && result.praezision == -1
                    : type == 1
                        ? result.total == std::trunc(sums[2])
                        : std::abs(result.praezision - (tenths_ ? sums[0] : std::trunc(sums[0]))) <
                                  1e-6 &&
                              std::abs(result.duell - (tenths_ ? sums[1] : std::trunc(sums[1]))) <
                                  1e-6;
                if (!right)
                    failures << QStringLiteral(
                                    "the dialog handed back %1/%2/%3 for the tally "
                                    "%4/%5/%6")
                                    .arg(result.praezision)
                                    .arg(result.duell)
                                    .arg(result.total)
                                    .arg(sums[0])
                                    .arg(sums[1])
                                    .arg(sums[2]);
                // The old dialog goes before its successor is built on the same season, so the
                // walk continues with the stored tally.
                dialog.reset();
                dialog = newDialog();
            } else if (QApplication::activeWindow() != dialog.get()) {
                QApplication::setActiveWindow(dialog.get());
            }
            // Stops at the first failing step; the message carries the seed, the step count and
            // the trail.
            ASSERT_TRUE(failures.isEmpty())
                << test::WalkFailure(seed, walk_->steps(), failures, walk_->trail(), ui.allTexts());
        }
    }

    test::WalkDice dice_;
    std::unique_ptr<test::TempSeason> season;
    test::ScriptedInteraction ui;
    std::unique_ptr<test::TypingWalk> walk_;
    // Questions are answered by the same dice, which makes the answers part of the seeded walk.
    // dice_ must therefore be declared before this member.
    test::WalkAnswers answers_{[this] { return dice_.chance(0.5); }};
    int shooter_ = 0;
    bool tenths_ = false;
};

TEST_P(ManualWalk, NothingTypedIsLost) {
    // Yields no value when a different seed was asked for, and the test is then skipped.
    const std::optional<int> seed = test::WalkSeed(GetParam());
    if (!seed)
        GTEST_SKIP() << "another walk is replayed";
    walkSeed(*seed, test::WalkSteps());
}

// The end of Range is exclusive: the seeds are 0, 1, 2 and 3.
INSTANTIATE_TEST_SUITE_P(Seeds, ManualWalk, ::testing::Range(0, 4));

}  // namespace

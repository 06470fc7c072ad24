// Seeded random walks through the target window's grids: left clicks and keys choose shooters,
// right clicks set and clear the marks. After every step the
// file holds exactly the marks the user chose (and nothing for rows left alone), and the grids
// show what the file holds. OVILAR_WALK_SEED, OVILAR_WALK_STEPS and OVILAR_WALK_FIRST_SEED as
// for the main window's walk.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QSqlQuery>
#include <QTableView>

#include "db/records.h"
#include "support/typing_walk.h"
#include "target_window_fixture.h"

using namespace ovilar;

namespace {

// Row marks with outer blanks removed. QString counts null and empty as equal, so a NULL column
// and an empty one compare the same, and a default Marks stands for a row with no marks.
struct Marks {
    QString ak, se, mw;
    bool operator==(const Marks& other) const {
        return ak == other.ak && se == other.se && mw == other.mw;
    }
};

class TargetWalk : public test::TargetWindow, public ::testing::WithParamInterface<int> {
protected:
    // Reads the marks straight from the database, past the window's datasets, so that check() has
    // a source independent of what the grids show. The result is keyed by ERGEBNISMELDUNGID,
    // because row positions say nothing about identity.
    QHash<int, Marks> storedMarks() {
        QHash<int, Marks> marks;
        QSqlQuery query = target.season.dm.Execute(
            QStringLiteral("SELECT ERGEBNISMELDUNGID, AK, SE, MW FROM ERGEBNISMELDUNG WHERE "
                           "ERGEBNISHEADERID = :H"),
            {{QStringLiteral("H"), target.headerId}});
        while (query.next())
            marks.insert(query.value(0).toInt(),
                         {query.value(1).toString().trimmed(), query.value(2).toString().trimmed(),
                          query.value(3).toString().trimmed()});
        return marks;
    }

    // Collects each mismatch instead of asserting, so that one failing step shows all the
    // differences together and walkSeed() can add the seed and the trail. The file is compared
    // with the choices first, then the grids with the file.
    QStringList check(const QHash<int, Marks>& expected) {
        QStringList failures;
        const QHash<int, Marks> stored = storedMarks();
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            // An id missing from the file yields empty marks, so a vanished row fails against a
            // chosen "J" or "N". The reference keeps the returned temporary alive for the rest of
            // the loop body.
            const Marks& s = stored.value(it.key());
            if (!(s == *it))
                failures << QStringLiteral("row %1 holds AK %2 SE %3 MW %4, chosen were %5 %6 %7")
                                .arg(it.key())
                                .arg(s.ak, s.se, s.mw, it->ak, it->se, it->mw);
        }
        for (const Side side : {Side::Heim, Side::Gast}) {
            QTableView* grid = window->findChild<QTableView*>(
                side == Side::Heim ? QStringLiteral("grHeim") : QStringLiteral("grGast"));
            LiveDataset& rows = window->rows(side);
            for (int i = 0; i < rows.rowCount(); ++i) {
                const int id = rows.valueAt(i, column::ERGEBNISMELDUNGID).toInt();
                const QString ringe = target.rowValue("RINGE", id).toString();
                const QString shownRinge = grid->model()->index(i, 0).data().toString();
                // Compared as numbers because the notations differ: "312,5" in the grid and
                // "312.5" from the file both give 312.5. Text that is no number gives 0 on either
                // side, so an empty cell matches an empty value.
                if (QLocale(QLocale::German).toDouble(shownRinge) != ringe.toDouble())
                    failures << QStringLiteral("row %1 shows %2 rings, the file holds %3")
                                    .arg(id)
                                    .arg(shownRinge, ringe);
                // Pairs a grid column with the member it shows: 1 with AK, 2 with SE. MW is not
                // among the pairs, so it is compared in the file alone.
                for (const auto& [column, mark] :
                     {std::pair{1, &Marks::ak}, std::pair{2, &Marks::se}}) {
                    const bool checked =
                        grid->model()->index(i, column).data(Qt::CheckStateRole).toInt() ==
                        Qt::Checked;
                    // Just "J" counts as set. "N", an empty mark and an id missing from the file
                    // all have to show as an unchecked box.
                    if (checked != (stored.value(id).*mark == QLatin1String("J")))
                        failures << QStringLiteral(
                                        "row %1 shows column %2 %3, the file holds "
                                        "the other")
                                        .arg(id)
                                        .arg(column)
                                        .arg(checked ? QStringLiteral("set")
                                                     : QStringLiteral("clear"));
                }
            }
        }
        return failures;
    }

    // Replaying a seed depends on the order of the draws: adding, removing or moving a pick()
    // changes all the steps after it.
    void walkSeed(int seed, int steps) {
        dice_.seed(seed);
        ASSERT_NE(open(), nullptr);
        showWindow();
        // The baseline is taken after opening, so rows the walk never marks must keep the values
        // they had here.
        QHash<int, Marks> expected = storedMarks();
        QStringList trail;
        for (int i = 1; i <= steps; ++i) {
            const Side side = dice_.pick(2) ? Side::Heim : Side::Gast;
            auto* grid = window->findChild<QTableView*>(
                side == Side::Heim ? QStringLiteral("grHeim") : QStringLiteral("grGast"));
            LiveDataset& rows = window->rows(side);
            // An empty grid gives -1 and the step becomes a "look": nothing is clicked, but
            // check() still runs.
            const int row = rows.rowCount() > 0 ? dice_.pick(rows.rowCount()) : -1;
            const QString team =
                side == Side::Heim ? QStringLiteral("Heim") : QStringLiteral("Gast");
            // Out of ten values, 0 to 2 click, 3 and 4 press a key, and 5 to 9 open the context
            // menu, the one action here that changes the expected marks.
            const int kind = dice_.pick(10);
            QString what;
            if (row < 0) {
                what = QStringLiteral("look");
            } else if (kind < 3) {
                what = QStringLiteral("click %1 row %2").arg(grid->objectName()).arg(row);
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                                  grid->visualRect(grid->model()->index(row, 3)).center());
            } else if (kind < 5) {
                const Qt::Key keys[] = {Qt::Key_Up, Qt::Key_Down, Qt::Key_Return, Qt::Key_Home};
                const Qt::Key key = keys[dice_.pick(4)];
                what = QStringLiteral("key %1 in %2").arg(int(key)).arg(grid->objectName());
                grid->setFocus();
                QTest::keyClick(grid, key);
            } else {
                // The two draws happen in the order written, se before on, so a replay gets the
                // same caption.
                const bool se = dice_.pick(2), on = dice_.pick(2);
                const QString caption =
                    team + (se ? (on ? QStringLiteral(" Streichergebnis setzen")
                                     : QStringLiteral(" Streichergebnis löschen"))
                               : (on ? QStringLiteral(" außer Konkurrenz setzen")
                                     : QStringLiteral(" außer Konkurrenz löschen")));
                // Drawn for setting as well as clearing, which keeps the sequence of draws the
                // same for both.
                const bool counts = dice_.pick(2);
                ui.answers = {counts ? Interaction::Answer::Yes : Interaction::Answer::No};
                what = QStringLiteral("right click %1 row %2: %3")
                           .arg(grid->objectName())
                           .arg(row)
                           .arg(caption);
                // Read before the menu runs, so the id belongs to the clicked row even if the
                // action moves or reloads the rows.
                const int id = rows.valueAt(row, column::ERGEBNISMELDUNGID).toInt();
                // The expectation changes only if the helper reports the action as triggered.
                // Otherwise check() demands that the step left the file as it was.
                if (test::TriggerPopUpAction(
                        grid->viewport(), grid->visualRect(grid->model()->index(row, 3)).center(),
                        caption)) {
                    Marks& marks = expected[id];
                    (se ? marks.se : marks.ak) = on ? QStringLiteral("J") : QStringLiteral("N");
                    // MW becomes "J" only when a mark is cleared and the answer is Yes. Setting a
                    // mark, or clearing it with No, gives "N".
                    marks.mw = !on && counts ? QStringLiteral("J") : QStringLiteral("N");
                }
                // An answer the step did not use must not reply to a question of a later step.
                ui.answers.clear();
            }
            trail << QStringLiteral("%1: %2").arg(i).arg(what);
            // Lets the event loop handle pending events before the grids are compared with the
            // file.
            QTest::qWait(1);
            const QStringList failures = check(expected);
            // The message carries at most the last 30 steps: after step 45 the trail starts at
            // index 15, which is step 16.
            ASSERT_TRUE(failures.isEmpty()) << test::WalkFailure(
                seed, i, failures, trail.mid(std::max<qsizetype>(0, trail.size() - 30)).join('\n'),
                ui.allTexts());
        }
    }

    // Waits until the window is active, since the key steps rely on keyboard focus.
    void showWindow() {
        window->show();
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    test::WalkDice dice_;
};

TEST_P(TargetWalk, TheMarksChosenAreTheMarksStored) {
    // Empty when the environment asks for a different seed, so a replay runs one walk and skips
    // the others.
    const std::optional<int> seed = test::WalkSeed(GetParam());
    if (!seed)
        GTEST_SKIP() << "another walk is replayed";
    walkSeed(*seed, test::WalkSteps());
}

// The range excludes its end, so the parameters are 0, 1 and 2.
INSTANTIATE_TEST_SUITE_P(Seeds, TargetWalk, ::testing::Range(0, 3));

}  // namespace

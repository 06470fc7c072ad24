// Seeded random walks of real keys and clicks through the main window: whatever the user types
// into the grids is stored, or kept on screen with a German message, or thrown away by the user
// (see TypingWalk for the checks after every step).
//
// OVILAR_WALK_SEED=N replays one walk; OVILAR_WALK_STEPS sets the steps of each walk;
// OVILAR_WALK_FIRST_SEED moves the seeds (scripts/walk runs new ones for minutes).
#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QTableView>
#include <QTimer>

#include "db/records.h"
#include "main_window_fixture.h"
#include "print/print_report.h"
#include "support/small_disk.h"
#include "support/typing_walk.h"
#include "target/scheibe_window.h"

using namespace ovilar;

namespace {

const QString kEditFirst =
    QStringLiteral("Die Zeile ist nicht in Bearbeitung: Bitte zuerst auf Bearbeiten klicken.");
// The order must match the columns that storedSql in walkSeed selects after the id: entry i is
// read from query.value(i + 1), so PASSNR comes from column 1 and SCHEIBENNR from column 5.
const QStringList kTracked = {QStringLiteral("PASSNR"), QStringLiteral("RINGE"),
                              QStringLiteral("PRAEZISSION"), QStringLiteral("DUELL"),
                              QStringLiteral("SCHEIBENNR")};

// Reads a number as the grids show it, with a decimal comma: "187,5" gives 187.5. An empty cell
// counts as 0, and so does text that is no number.
double germanNumber(const QString& text) {
    return text.isEmpty() ? 0 : QLocale(QLocale::German).toDouble(text);
}

// Walks the main window at random and tells walk_ what each step may store or discard, so that
// anything else that vanishes shows up as a failure. The choices come from dice_, seeded once per
// walk; that is what lets a seed be replayed. Adding, removing or reordering a draw changes what
// existing seeds do.
class MainWindowWalk : public test::MainWindowTest, public ::testing::WithParamInterface<int> {
protected:
    // Text a user types into a cell: mostly rings, now and then what a cell must refuse.
    QString someText() {
        // Cases 0 to 4 come up once in twelve each; the remaining seven in twelve give plain rings
        // from 300 to 399.
        switch (dice_.pick(12)) {
            case 0:
                return QStringLiteral("x");
            case 1:
                return QStringLiteral("-5");
            case 2:
                // A number with one decimal, from "10,0" to "99,9".
                return QString::number(dice_.pick(90) + 10) + QStringLiteral(",") +
                       QString::number(dice_.pick(10));
            case 3:
                // Too large for a 32-bit integer.
                return QStringLiteral("99999999999");
            case 4:
                return QString::number(dice_.pick(1000));
            default:
                return QString::number(300 + dice_.pick(100));
        }
    }

    // Builds and shows a main window whose dialogs are answered by code. walk_ must exist already,
    // since it is given the grids of the new window here; that is needed again after each restart,
    // when the old grids are gone.
    std::unique_ptr<TfrErgebnismeldung> newWindow() {
        auto window = makeWindow();
        window->manualEvaluation = [this](QWidget*, Tdm1&, const QString&, int id, bool) {
            ManualEvaluationResult result;
            // In about four of ten cases the evaluation comes back unconfirmed, and the walk is
            // told of no new values.
            if (!dice_.chance(0.6))
                return result;
            result.confirmed = true;
            // Each stage gets 150 to 199 rings, so their sum lies between 300 and 398.
            result.praezision = 150 + dice_.pick(50);
            result.duell = 150 + dice_.pick(50);
            // The evaluation puts the row into edit with its result, for the user to store.
            walk_->notStoring(evaluating_);
            const QString key = QString::number(id);
            // Nobody typed these two values, so they are announced for the row of this id;
            // otherwise the walk could not tell where they came from.
            walk_->allow(key, QStringLiteral("PRAEZISSION"),
                         test::TypingWalk::shown(result.praezision));
            walk_->allow(key, QStringLiteral("DUELL"), test::TypingWalk::shown(result.duell));
            return result;
        };
        // The selection answers 0 and the search an empty optional, both at once, so neither opens
        // a window that waits for a user.
        window->selectionDialog = [](QWidget*, Tdm1&, int, int, const QString&) { return 0; };
        window->searchDialog = [](QWidget*, Tdm1&, int) { return std::optional<int>(); };
        window->infoDialog = [](QWidget*) {};
        // An EXPECT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(window->FormCreate());
        showActive(window.get());
        walk_->setGrids({window->grHeim, window->grGast});
        walk_->setStatusHint(window->sbText, kEditFirst);
        return window;
    }

    static void click(QToolBar* bar, const QString& hint) { clickButton(bar, hint); }

    // One step of the user, told to the walk as it goes.
    void step(std::unique_ptr<TfrErgebnismeldung>& window, bool manual) {
        TfrErgebnismeldung& w = *window;
        // Keys need a receiving widget; when nothing has the focus, the window itself gets them.
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : &w;
        const Side side = dice_.pick(2) == 0 ? Side::Heim : Side::Gast;
        DatasetGrid* grid = side == Side::Heim ? w.grHeim : w.grGast;
        QToolBar* rowBar = bar(&w, side == Side::Heim ? "IB_UpdateBar2" : "IB_UpdateBar3");
        QToolBar* headerBar = bar(&w, "IB_UpdateBar1");
        const QStringList navigator = {
            QStringLiteral("Erster Datensatz"), QStringLiteral("Vorheriger Datensatz"),
            QStringLiteral("Nächster Datensatz"), QStringLiteral("Letzter Datensatz"),
            QStringLiteral("Aktualisieren")};
        // Out of 100 steps about 30 type text, 25 press a key, 15 click a cell, 3 click into the
        // remark or signature, 13 use a grid's toolbar, 5 the reports' toolbar, 3 print, send or
        // open an evaluation or target, and 2 each preset the regular shooters, log in again or
        // close the window. Each branch calls beginStep before it acts, so the notices that follow
        // belong to the right step.
        const int kind = dice_.pick(100);
        if (kind < 30) {
            QString text = someText();
            // Into a pass number, mostly a real one (the rest of it after the region's prefix).
            if (passNrInFocus(w) && dice_.chance(0.6)) {
                text = passes_[dice_.pick(passes_.size())];
                // Types only what is missing when the editor already holds the start of the number
                // and the cursor is at its end: with "12" in the cell and 12345 drawn, "345" is
                // typed. In other cases the whole number is typed.
                if (auto* line = qobject_cast<QLineEdit*>(QApplication::focusWidget());
                    line && text.startsWith(line->text()) &&
                    line->cursorPosition() == line->text().size())
                    text = text.mid(line->text().size());
            }
            walk_->beginStep(QStringLiteral("type \"%1\"").arg(text));
            walk_->typing();
            test::TypeKeys(text, &w);
        } else if (kind < 55) {
            const test::WalkKey& key = test::kWalkKeys[dice_.pick(test::kWalkKeys.size())];
            walk_->beginStep(QString::fromLatin1(key.name));
            // Escape throws away the open editor's text by the user's own wish, so the walk hears
            // of it before the key is pressed.
            if (key.key == Qt::Key_Escape)
                walk_->discardEditor();
            QTest::keyClick(focus, key.key, key.modifiers);
        } else if (kind < 70) {
            const int rows = grid->model()->rowCount();
            // Hidden columns are left out, as they have no place on screen to click.
            QList<int> columns;
            for (int c = 0; c < grid->model()->columnCount(); ++c)
                if (!grid->isColumnHidden(c))
                    columns << c;
            // Returns before anything is drawn from an empty range; the step still counts, as one
            // that only looks.
            if (rows == 0 || columns.isEmpty()) {
                walk_->beginStep(QStringLiteral("look"));
                return;
            }
            const QModelIndex cell =
                grid->model()->index(dice_.pick(rows), columns[dice_.pick(columns.size())]);
            const bool twice = dice_.chance(0.25);
            walk_->beginStep(
                QStringLiteral("%1 %2 row %3 column %4")
                    .arg(twice ? QStringLiteral("double click") : QStringLiteral("click"),
                         grid->objectName())
                    .arg(cell.row())
                    .arg(cell.column()));
            // Has to come before visualRect, because a cell scrolled out of sight lies outside the
            // viewport and the click would miss it.
            grid->scrollTo(cell);
            const QPoint at = grid->visualRect(cell).center();
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
            // A real double click starts with a single one, so the click above is sent in both
            // cases.
            if (twice)
                QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
        } else if (kind < 73) {
            const bool remark = dice_.chance(0.5);
            walk_->beginStep(remark ? QStringLiteral("click into the remark")
                                    : QStringLiteral("click into Erfasst durch"));
            QTest::mouseClick(remark ? w.IB_Memo1->viewport() : w.edUnterzeichnen, Qt::LeftButton);
        } else if (kind < 86) {
            const QStringList buttons =
                navigator + QStringList{QStringLiteral("Bearbeiten"), QStringLiteral("Neuanlage"),
                                        QStringLiteral("Löschen"), QStringLiteral("Speichern"),
                                        QStringLiteral("Abbrechen")};
            const QString button = buttons[dice_.pick(buttons.size())];
            walk_->beginStep(QStringLiteral("%1 of %2").arg(button, grid->objectName()));
            // Moving to another record, saving and adding a row can store the row in edit, so the
            // walk is told before the click.
            if (navigator.contains(button) || button == QLatin1String("Speichern") ||
                button == QLatin1String("Neuanlage"))
                walk_->storing(grid);
            if (button == QLatin1String("Abbrechen"))
                walk_->discardRow(grid);
            click(rowBar, button);
            // Whether a row was deleted is known only after the click, from the answer given to
            // the question. Only a yes allows the row's text to vanish; the answers are cleared
            // before each step, so an earlier yes does not count.
            if (answers_.saidYesTo(QStringLiteral("Wollen Sie wirklich den Datensatz löschen?")))
                walk_->discardRow(grid);
        } else if (kind < 91) {
            const QStringList buttons =
                navigator + QStringList{QStringLiteral("Speichern"), QStringLiteral("Abbrechen"),
                                        QStringLiteral("Löschen")};
            const QString button = buttons[dice_.pick(buttons.size())];
            walk_->beginStep(QStringLiteral("%1 of the reports").arg(button));
            // Moving among the reports affects both grids, not just the one drawn for this step.
            if (navigator.contains(button))
                walk_->storingAll();
            click(headerBar, button);
            if (answers_.saidYesTo(
                    QStringLiteral("Wollen Sie wirklich den kompletten Wettkampf löschen?")))
                walk_->discardAll();
        } else if (kind < 94) {
            QAction* action = w.acDrucken;
            QToolBar* on = headerBar;
            switch (dice_.pick(3)) {
                case 0:
                    break;
                case 1:
                    action = w.acSenden;
                    break;
                default:
                    // With evaluation by hand the button sits on the toolbar of the drawn side,
                    // otherwise the target is opened from the reports' toolbar. evaluating_ must
                    // be set before the click, because the manualEvaluation callback reads it
                    // while the click is handled.
                    if (manual) {
                        action = side == Side::Heim ? w.acHeimAuswertung : w.acGastAuswertung;
                        on = rowBar;
                        evaluating_ = grid;
                    } else {
                        action = w.acScheibe;
                    }
            }
            walk_->beginStep(QStringLiteral("%1 (%2)").arg(action->text(), on->objectName()));
            walk_->storingAll();
            QTest::mouseClick(on->widgetForAction(action), Qt::LeftButton);
            // The timer in walkSeed rejects modal dialogs only, so target windows are closed here
            // before they can pile up over the next steps.
            for (TfrScheibe* target : w.findChildren<TfrScheibe*>())
                target->close();
        } else if (kind < 96) {
            walk_->beginStep(QStringLiteral("Stammschützen vorbelegen"));
            chooseInProgramMenu(&w, w.acSTVorbelegen);
        } else if (kind < 98) {
            walk_->beginStep(QStringLiteral("Anmeldung"));
            walk_->storingAll();
            chooseInProgramMenu(&w, w.acAnmeldung);
        } else {
            walk_->beginStep(QStringLiteral("close the window"));
            walk_->storingAll();
            // The window may stay open; walkSeed starts a new one only when it is no longer
            // visible.
            w.close();
        }
    }

    // Whether the cursor of the grid with the focus is on a pass number.
    static bool passNrInFocus(TfrErgebnismeldung& w) {
        for (DatasetGrid* grid : {w.grHeim, w.grGast}) {
            QWidget* focus = QApplication::focusWidget();
            // While a cell is edited the focus is in its editor, a descendant of the grid, so both
            // are accepted. Column 0 is the pass number.
            if (focus && (focus == grid || grid->isAncestorOf(focus)))
                return grid->currentIndex().column() == 0;
        }
        return false;
    }

    // `atStep` runs before each step (the disk filling up and freed again).
    void walkSeed(int seed, int steps, const std::function<void(int)>& atStep = {}) {
        // Comes before the first draw, so the club, the settings and the steps all follow from the
        // seed.
        dice_.seed(seed);
        const bool manual = dice_.chance(0.5);
        // One of the nine clubs 1201 to 1209.
        loginClub = 1201 + dice_.pick(9);
        ASSERT_TRUE(SettingsStore().write(setting::STVorbelegen, dice_.chance(0.5)));
        season.dm.Execute(QStringLiteral("UPDATE EINSTELLUNGEN SET AUSWERTTYP = :T"),
                          {{QStringLiteral("T"), manual ? 2 : 0}});
        // Half of the club's reports were sent; editing one asks first.
        season.dm.Execute(
            QStringLiteral("UPDATE ERGEBNISMELDUNGHEADER SET GESENDET = CURRENT_TIMESTAMP, "
                           "CHECKBEMERKUNG = 'J' WHERE VEREINSNR = :V AND MOD(ERGEBNISHEADERID, "
                           "2) = :ODD"),
            {{QStringLiteral("V"), loginClub}, {QStringLiteral("ODD"), dice_.pick(2)}});
        QDir(season.home.path()).mkpath(QStringLiteral("Reports"));
        QFile::copy(BundledTemplatePath(PrintForm::Ergebnismeldung),
                    TemplatePath(PrintForm::Ergebnismeldung));

        // Restricted to the club logged in, so lines of other clubs, such as those the full-disk
        // walk adds, do not enter the comparison.
        const QString storedSql = QStringLiteral(
            "SELECT M.ERGEBNISMELDUNGID, M.PASSNR, M.RINGE, M.PRAEZISSION, M.DUELL, M.SCHEIBENNR "
            "FROM ERGEBNISMELDUNG M JOIN ERGEBNISMELDUNGHEADER H ON H.ERGEBNISHEADERID = "
            "M.ERGEBNISHEADERID WHERE H.VEREINSNR = :V");
        // The callback reads the tracked columns afresh from the database, keyed by row id. Ids
        // and values pass through TypingWalk::shown, as do the stage results allowed in newWindow,
        // so both sides are compared in the same written form.
        walk_ = std::make_unique<test::TypingWalk>(
            ui, QStringLiteral("ERGEBNISMELDUNGID"), kTracked, [this, storedSql] {
                test::TypingWalk::Stored stored;
                QSqlQuery query = season.dm.Execute(storedSql, {{QStringLiteral("V"), loginClub}});
                while (query.next()) {
                    auto& row = stored[test::TypingWalk::shown(query.value(0))];
                    for (int i = 0; i < kTracked.size(); ++i)
                        row.insert(kTracked[i], test::TypingWalk::shown(query.value(i + 1)));
                }
                return stored;
            });
        // Evaluated by hand in two stages, the rings are the sum of the stages.
        if (manual)
            walk_->derived = [](const QString& column, const QString& value,
                                const QHash<QString, QString>& row) {
                const double sum = germanNumber(row.value(QStringLiteral("PRAEZISSION"))) +
                                   germanNumber(row.value(QStringLiteral("DUELL")));
                return column == QLatin1String("RINGE") && sum > 0 &&
                       std::abs(germanNumber(value) - sum) < 1e-6;
            };
        ui.answerer = [this](const QString& text, Interaction::Answer defaultAnswer) {
            return answers_.answer(text, defaultAnswer);
        };
        // Printing and sending open their windows; the user closes them at once.
        QTimer closer;
        // A modal dialog runs its own event loop and the click that opened it does not return
        // until it closes. The timer keeps firing in that loop and rejects the dialog.
        QObject::connect(&closer, &QTimer::timeout, [] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                dialog->reject();
        });
        closer.start(5);

        for (QSqlQuery query = season.dm.Execute(QStringLiteral("SELECT PASSNR FROM PAESSE"));
             query.next();)
            passes_ << query.value(0).toString();
        // Comes after walk_ is made, which newWindow uses, and before the allowances for new rows,
        // because the pass number prefix is read from the window's report.
        auto window = newWindow();
        const QString prefix = QString::number(window->report().PassNrPrefix());
        // A new row starts with values the user never typed: 0 in the tracked columns, an empty
        // SCHEIBENNR, and the prefix as pass number.
        for (const QString& column : kTracked)
            walk_->allowInNewRows(
                column, column == QLatin1String("SCHEIBENNR") ? QString() : QStringLiteral("0"));
        walk_->allowInNewRows(QStringLiteral("PASSNR"), prefix);

        for (int i = 0; i < steps; ++i) {
            answers_.clear();
            if (atStep)
                atStep(i);
            step(window, manual);
            // Lets the event loop run, so that work queued by the step is done before the walk
            // checks the result.
            QTest::qWait(1);
            const QStringList failures = walk_->endStep();
            // Ends the walk at its first failure, while the trail still leads straight to it; the
            // message carries the seed for a replay.
            ASSERT_TRUE(failures.isEmpty())
                << test::WalkFailure(seed, walk_->steps(), failures, walk_->trail(), ui.allTexts());
            if (!window->isVisible()) {  // closed: the program is started again
                // The old window is destroyed before the new one is built, so two never work on
                // the season at once.
                window.reset();
                window = newWindow();
            } else if (QApplication::activeWindow() != window.get()) {
                // A desktop gives the window back its focus once a dialog over it closed.
                QApplication::setActiveWindow(window.get());
            }
        }
    }

    test::WalkDice dice_;
    std::unique_ptr<test::TypingWalk> walk_;
    // The grid whose row is being evaluated by hand: set in step, read by the manualEvaluation
    // callback.
    DatasetGrid* evaluating_ = nullptr;
    // Questions are answered from the same dice as the steps, so a replayed seed gives the same
    // answers.
    test::WalkAnswers answers_{[this] { return dice_.chance(0.6); }};
    QStringList passes_;  // every pass number of the season
};

// WalkSeed gives no value when the environment asks for a different walk; this one is then
// skipped, not failed.
TEST_P(MainWindowWalk, NothingTypedIsLost) {
    const std::optional<int> seed = test::WalkSeed(GetParam());
    if (!seed)
        GTEST_SKIP() << "another walk is replayed";
    walkSeed(*seed, test::WalkSteps());
}

INSTANTIATE_TEST_SUITE_P(Seeds, MainWindowWalk, ::testing::Range(0, 6));

// The season file lies on a small disk that fills up in the middle of the walk (the evening's
// other entries took the last room) and has room again for its last third.
class MainWindowWalkOnAFullDisk : public MainWindowWalk {};

TEST_P(MainWindowWalkOnAFullDisk, NothingTypedIsLost) {
    const std::optional<int> seed = test::WalkSeed(GetParam(), 100);
    if (!seed)
        GTEST_SKIP() << "another walk is replayed";
    // Must be made before the walk starts and live until it ends, since the season file lies on
    // its disk.
    const SeasonOnASmallDisk onDisk(*this);
    if (!onDisk.disk.mounted())
        GTEST_SKIP() << "mounting a small tmpfs takes root";
    const test::SmallDisk& disk = onDisk.disk;
    const int steps = test::WalkSteps();
    walkSeed(*seed, steps, [&](int i) {
        // With 30 steps the disk fills before step 10 and has room again before step 20, leaving
        // the last third to store what was held back.
        if (i == steps / 3) {
            disk.fill();
            // Rows of another club's report take what room the file had left.
            EXPECT_TRUE(test::TakeTheLastRoom(
                season.dm,
                QStringLiteral("INSERT INTO ERGEBNISMELDUNG (ERGEBNISMELDUNGID, ERGEBNISHEADERID, "
                               "ERGEBNISTYP, PASSNR, RINGE) SELECT GEN_ID(GEN_ERGEBNISMELDUNG_ID, "
                               "1), %1, 'G', PASSNR, 0 FROM PAESSE ROWS :N")
                    .arg(season
                             .value(QStringLiteral("SELECT FIRST 1 ERGEBNISHEADERID FROM "
                                                   "ERGEBNISMELDUNGHEADER WHERE VEREINSNR <> :V"),
                                    {{QStringLiteral("V"), loginClub}})
                             .toInt())));
        } else if (i == 2 * steps / 3) {
            QFile::remove(disk.filePath(QStringLiteral("voll")));
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Seeds, MainWindowWalkOnAFullDisk, ::testing::Range(0, 2));

}  // namespace

/*
 * Drives the main window through login, layout, keyboard entry, match day, closing and the target
 * window, and compares what the widgets show with the datasets behind report(). A test sets the
 * database, the stored settings or the login answers first, then makes a window and calls
 * FormCreate, which runs the login; the widgets are used only after that has succeeded. Tests that
 * send keys or clicks also show and activate the window, because input goes to the focused widget.
 * Messages do not open boxes here: the fixture's ui records them by kind, and the tests read them
 * back.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTableView>
#include <QTest>

#include "app/main_window.h"
#include "db/settings.h"
#include "main_window_fixture.h"
#include "target/scheibe_window.h"

using namespace ovilar;

namespace {

using MainWindow = test::MainWindowTest;

// The login callback counts the call and then returns false, which FormCreate passes on. The count
// of one shows that the user is not asked a second time.
TEST_F(MainWindow, CancelledLoginEndsTheProgram) {
    loginAnswer = false;
    auto window = makeWindow();
    EXPECT_FALSE(window->FormCreate());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(logins, 1);
}

// The visibility checked on the actions is their own property, not that of a widget on screen, so
// the window need not be shown. Columns 2 and 3 of the grids are the two stage columns, hidden or
// shown by the evaluation type.
TEST_F(MainWindow, FirstStartDefaultsAndTheEvaluationTypeOfTheSeason) {
    auto window = makeWindow();
    ASSERT_TRUE(window->FormCreate());
    EXPECT_EQ(
        window->windowTitle(),
        QStringLiteral(
            "Ergebnismeldung Rundenwettkampf Luftgewehr 2026/2027  2027    1201-SV Altdorf (1)"));
    EXPECT_FALSE(window->acOrientation->isChecked());
    EXPECT_TRUE(window->acHintDeaktivieren->isChecked());
    EXPECT_FALSE(window->acSTVorbelegen->isChecked());
    EXPECT_TRUE(window->acScheibe->isVisible());
    EXPECT_FALSE(window->acHeimAuswertung->isVisible());
    EXPECT_TRUE(window->grHeim->isColumnHidden(2));  // Präz.
    EXPECT_EQ(window->gbHeim->height(), 241);
    // The newest report of the club is current.
    EXPECT_EQ(window->report().qrHeader.currentIndex(), window->report().qrHeader.rowCount() - 1);
    EXPECT_EQ(window->edHeimMannschaft->text(),
              window->report().qrHeader.value(QStringLiteral("HEIM_MANNSCHAFT")).toString());

    // Changed before the second window is made, so that its FormCreate meets the new evaluation
    // type; the first window is not looked at again.
    season.dm.Execute(QStringLiteral("UPDATE EINSTELLUNGEN SET AUSWERTTYP = 2"));
    auto twoStages = makeWindow();
    ASSERT_TRUE(twoStages->FormCreate());
    EXPECT_FALSE(twoStages->acScheibe->isVisible());
    EXPECT_TRUE(twoStages->acHeimAuswertung->isVisible());
    EXPECT_TRUE(twoStages->acGastAuswertung->isVisible());
    EXPECT_FALSE(twoStages->grGast->isColumnHidden(2));
    EXPECT_FALSE(twoStages->grGast->isColumnHidden(3));
}

TEST_F(MainWindow, LandscapeArrangementFollowsTheScreen) {
    // Stored before FormCreate, which takes the arrangement from the settings.
    ASSERT_TRUE(SettingsStore().write(setting::Orientation, true));
    const struct {
        QRect screen;
        int width;
    } cases[] = {{QRect(0, 0, 1280, 1024), 1006}, {QRect(0, 0, 1000, 800), 680}};
    // The wide screen gets the full landscape width, the narrow one a smaller window, and both are
    // centred with whole-number halves: 1280 / 2 - 1006 / 2 = 137 and 1000 / 2 - 680 / 2 = 160.
    // The home group keeps its 495 pixels in either case.
    for (const auto& c : cases) {
        auto window = makeWindow(c.screen);
        ASSERT_TRUE(window->FormCreate());
        EXPECT_TRUE(window->acOrientation->isChecked());
        EXPECT_EQ(window->width(), c.width);
        EXPECT_LE(window->height(), c.screen.height());
        EXPECT_EQ(window->x(), c.screen.width() / 2 - window->width() / 2);
        EXPECT_EQ(window->y(), c.screen.height() / 2 - window->height() / 2);
        EXPECT_EQ(window->gbHeim->width(), 495);
    }
    // Back to portrait: stored for the next start.
    auto window = makeWindow();
    // This window still starts in landscape from the stored setting, so the trigger below switches
    // it to portrait.
    ASSERT_TRUE(window->FormCreate());
    window->acOrientation->trigger();
    EXPECT_FALSE(SettingsStore().read(setting::Orientation));
    EXPECT_EQ(window->width(), 560);
    EXPECT_EQ(window->gbHeim->height(), 241);
}

TEST_F(MainWindow, EnterAndTabMoveOnExceptInTheRemark) {
    auto window = makeWindow();
    ASSERT_TRUE(window->FormCreate());
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    window->edUnterzeichnen->setFocus();
    QTest::keyClick(window->edUnterzeichnen, Qt::Key_Return);
    EXPECT_NE(QApplication::focusWidget(), window->edUnterzeichnen);

    window->IB_Memo1->setFocus();
    window->IB_Memo1->moveCursor(QTextCursor::End);
    const int lines = window->IB_Memo1->blockCount();
    QTest::keyClick(window->IB_Memo1, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), window->IB_Memo1);
    // One block more shows that Enter reached the text instead of moving the focus.
    EXPECT_EQ(window->IB_Memo1->blockCount(), lines + 1);
    // Drops the line typed into the remark, so the grid part starts without a pending change in
    // the header.
    window->report().qrHeader.cancel();

    // In a grid Enter and Tab go to the next visible column, skipping hidden ones, and with
    // Shift to the one before. In the last column Enter stays and Tab leaves the grid.
    QTableView* grid = window->grHeim;
    // Without a row the indexes below would be invalid and the column checks would say nothing.
    ASSERT_GT(grid->model()->rowCount(), 0);
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Tab}) {
        SCOPED_TRACE(key == Qt::Key_Tab ? "Tab" : "Enter");
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(0, 1));  // Schütze
        QTest::keyClick(grid, key);
        EXPECT_EQ(grid->currentIndex().column(), 4);  // Ringe, past the hidden Präz. and Duell
        QTest::keyClick(grid, key, Qt::ShiftModifier);
        EXPECT_EQ(grid->currentIndex().column(), 1);
        // Column 9 is the last one, where the two keys part: the current cell stays for both, but
        // only Tab gives up the focus.
        grid->setCurrentIndex(grid->model()->index(0, 9));
        QTest::keyClick(grid, key);
        EXPECT_EQ(grid->currentIndex().column(), 9);
        // One comparison for both keys: the grid must have the focus after Enter and must not have
        // it after Tab.
        EXPECT_EQ(QApplication::focusWidget() == grid, key == Qt::Key_Return);
    }
    // The Tab pass ended outside the grid, so the focus has to be brought back first.
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, 0));
    QTest::keyClick(grid, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_NE(QApplication::focusWidget(), grid) << "Shift+Tab leaves from the first column";
}

// The check hangs on leaving column 0, not on a particular key: the first half moves the current
// cell by code, the second with Tab. A refused number brings the cell back and keeps the row in
// Insert; an accepted one posts the row.
TEST_F(MainWindow, LeavingThePassNumberColumnChecksAndPostsTheRow) {
    auto window = makeWindow();
    ASSERT_TRUE(window->FormCreate());
    ResultReport& report = window->report();
    const int fixture =
        season
            .value(QStringLiteral(
                "SELECT FIRST 1 WETTKAEMPFEID FROM WETTKAEMPFE WHERE DURCHGANGNR = 6 "
                "AND HEIM_VEREINSNR = 1201"))
            .toInt();
    ASSERT_TRUE(SettingsStore().write(setting::Unterzeichnet, QStringLiteral("Erika Muster")));
    ASSERT_TRUE(report.NewReport(fixture));
    QTableView* grid = window->grHeim;
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(report.qrHeim.insert());
    // A pass number the season does not know.
    report.qrHeim.setValue(QStringLiteral("PASSNR"), 1299999);
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, 0));
    // Leaving column 0 for column 4 sets off the check, which must undo the move.
    grid->setCurrentIndex(grid->model()->index(0, 4));
    EXPECT_EQ(ui.texts(QStringLiteral("info")),
              QStringList{QStringLiteral("PassNr nicht vorhanden")});
    EXPECT_EQ(grid->currentIndex().column(), 0);
    EXPECT_EQ(report.qrHeim.state(), LiveDataset::State::Insert);

    // Tab leaves the column as the user does.
    report.qrHeim.setValue(QStringLiteral("PASSNR"), 1200001);
    QTest::keyClick(grid, Qt::Key_Tab);
    EXPECT_EQ(report.qrHeim.state(), LiveDataset::State::Browse);
    // Tab goes from column 0 straight to 4 here, past the visible name column, which the pass
    // number has filled.
    EXPECT_EQ(grid->currentIndex().column(), 4) << "the first result column";
    EXPECT_EQ(grid->model()->index(0, 1).data().toString(),
              report.qrHeim.value(QStringLiteral("SCHUETZE")).toString());
}

TEST_F(MainWindow, TypedCellsAreReadAsGermanNumbersAndLettersRefused) {
    auto window = makeWindow();
    ASSERT_TRUE(window->FormCreate());
    ResultReport& report = window->report();
    ASSERT_TRUE(SettingsStore().write(setting::Unterzeichnet, QStringLiteral("Erika Muster")));
    ASSERT_TRUE(report.NewReport(
        season
            .value(QStringLiteral(
                "SELECT FIRST 1 WETTKAEMPFEID FROM WETTKAEMPFE W WHERE DURCHGANGNR = 6 AND "
                "W.LIGAGRUPPE_ID = 302 AND HEIM_VEREINSNR = 1201"))
            .toInt()));
    ASSERT_TRUE(report.qrHeim.insert());
    QAbstractItemModel* model = window->grHeim->model();
    const QModelIndex passNr = model->index(0, 0);
    const QModelIndex ringe = model->index(0, 4);
    // The order matters, as a refused entry must leave the value of the case before: "12OOO13" has
    // letters O and keeps 1200013, "neun" keeps 397.5. The empty text is accepted and clears the
    // cell.
    const struct {
        QModelIndex cell;
        QString typed;
        bool accepted;
        QVariant stored;
    } cases[] = {
        {passNr, QStringLiteral("1200013"), true, 1200013},
        {passNr, QStringLiteral("12OOO13"), false, 1200013},
        {ringe, QStringLiteral("397,5"), true, 397.5},
        {ringe, QStringLiteral("neun"), false, 397.5},
        {ringe, QString(), true, QVariant()},
    };
    for (const auto& c : cases) {
        // Emptied for each case, so the count below is that of this entry alone: one message when
        // refused, none when accepted.
        ui.entries.clear();
        EXPECT_EQ(model->setData(c.cell, c.typed, Qt::EditRole), c.accepted)
            << c.typed.toStdString();
        EXPECT_EQ(ui.texts(QStringLiteral("info")).size(), c.accepted ? 0 : 1)
            << c.typed.toStdString();
        const QString column =
            c.cell.column() == 0 ? QStringLiteral("PASSNR") : QStringLiteral("RINGE");
        // A null value converts to 0 here, so this comparison cannot tell an empty cell from a
        // zero; the shown text is checked after the loop.
        EXPECT_EQ(report.qrHeim.value(column).toDouble(), c.stored.toDouble())
            << c.typed.toStdString();
        // Writing a cell does not post: the row stays in Insert until it is left.
        EXPECT_EQ(report.qrHeim.state(), LiveDataset::State::Insert);
    }
    EXPECT_EQ(model->index(0, 4).data().toString(), QString());
    // Set in the dataset and not through the model, to check the way back: 397.5 is shown with a
    // comma.
    report.qrHeim.setValue(QStringLiteral("RINGE"), 397.5);
    EXPECT_EQ(model->index(0, 4).data().toString(), QStringLiteral("397,5"));
}

// Column 6 follows the round of the current report, so moving through the header rows is enough to
// show or hide it in both grids.
TEST_F(MainWindow, RegularShooterColumnOnlyInRoundOne) {
    auto window = makeWindow();
    ASSERT_TRUE(window->FormCreate());
    ResultReport& report = window->report();
    ASSERT_TRUE(report.NewReport(
        season
            .value(QStringLiteral(
                "SELECT FIRST 1 WETTKAEMPFEID FROM WETTKAEMPFE WHERE DURCHGANGNR = 1 "
                "AND (HEIM_VEREINSNR = 1201 OR GAST_VEREINSNR = 1201)"))
            .toInt()));
    report.qrHeader.cancel();
    EXPECT_FALSE(window->grHeim->isColumnHidden(6));
    report.qrHeader.first();
    // Walks to the first report of another round; the club needs to have one.
    while (report.qrHeader.value(QStringLiteral("DURCHGANGNR")).toInt() == 1)
        report.qrHeader.next();
    EXPECT_TRUE(window->grHeim->isColumnHidden(6));
    EXPECT_TRUE(window->grGast->isColumnHidden(6));
}

TEST_F(MainWindow, EveryActionOfTheHeaderBarIsVisibleAtTheDefaultSize) {
    auto window = makeWindow();
    ASSERT_TRUE(window->FormCreate());
    showActive(window.get());
    ASSERT_EQ(window->width(), 680);
    QToolBar* headerBar = bar(window.get(), "IB_UpdateBar1");
    for (QAction* action : headerBar->actions()) {
        // Separators and hidden actions take no part: only an action meant to be seen must have a
        // visible button.
        if (action->isSeparator() || !action->isVisible())
            continue;
        QWidget* button = headerBar->widgetForAction(action);
        ASSERT_NE(button, nullptr);
        // A toolbar hides the buttons that do not fit and offers them in its extension, so an
        // invisible button means overflow. This holds only while the window itself is shown.
        EXPECT_TRUE(button->isVisible()) << action->text().toStdString() << " is in the overflow";
    }
}

// Each login shows the match day of its club's report; a report without one, or no report at
// all, leaves the field empty instead of keeping the day of the report before.
TEST_F(MainWindow, ANewLoginShowsTheMatchDayOfItsReportOrNone) {
    season.dm.Execute(QStringLiteral(
        "UPDATE ERGEBNISMELDUNGHEADER SET WETTKAMPFTAG = NULL WHERE VEREINSNR = 1202"));
    auto window = makeWindow();
    ASSERT_TRUE(window->FormCreate());
    showActive(window.get());
    // Trimmed, so that a field holding nothing but blanks counts as empty.
    const auto shownDay = [&] { return window->IB_Date1->text().trimmed(); };
    // A null date gives an empty string, which is why the tests assert a non-empty day before they
    // compare.
    const auto reportDay = [&] {
        return window->report()
            .qrHeader.value(QStringLiteral("WETTKAMPFTAG"))
            .toDate()
            .toString(QStringLiteral("dd.MM.yyyy"));
    };
    ASSERT_FALSE(reportDay().isEmpty());
    EXPECT_EQ(shownDay(), reportDay());

    // Steps with and without a day alternate, so each blank one follows a report whose day was on
    // show and would reveal a leftover.
    const struct {
        const char* what;
        int club;
        bool loggedIn;
        bool day;
    } steps[] = {
        {"a report without a match day", 1202, true, false},
        {"a report with one", 1201, true, true},
        {"a failed login: no report", 1201, false, false},
        {"a report with one again", 1201, true, true},
    };
    for (const auto& login : steps) {
        SCOPED_TRACE(login.what);
        loginClub = login.club;
        loginAnswer = login.loggedIn;
        chooseInProgramMenu(window.get(), window->acAnmeldung);
        // A login that returns false leaves the header dataset closed, not on the report of the
        // login before.
        ASSERT_EQ(window->report().qrHeader.isOpen(), login.loggedIn);
        if (login.day) {
            ASSERT_FALSE(reportDay().isEmpty());
            EXPECT_EQ(shownDay(), reportDay());
        } else {
            EXPECT_EQ(shownDay(), QString());
        }
    }
}

// Both ways start from a blank field. Eight digits without dots make a full date, 07022027 being 7
// February 2027, and one step up from blank gives the clock's today. Each day must arrive in the
// field and in the dataset.
TEST_F(MainWindow, AMatchDayIsTypedOrSteppedIntoTheBlankField) {
    season.dm.Execute(QStringLiteral(
        "UPDATE ERGEBNISMELDUNGHEADER SET WETTKAMPFTAG = NULL WHERE VEREINSNR = 1201"));
    auto window = makeWindow();
    ASSERT_TRUE(window->FormCreate());
    showActive(window.get());
    const struct {
        const char* what;
        std::function<void()> keys;
        QDate day;
    } cases[] = {
        {"typed", [] { type(QStringLiteral("07022027")); }, QDate(2027, 2, 7)},
        {"stepped up", [] { press(Qt::Key_Up); }, clock.today()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(window->IB_Date1->text().trimmed().isEmpty());
        QTest::mouseClick(window->IB_Date1, Qt::LeftButton);
        c.keys();
        // Leaves the field, so the entry is finished before the values are compared.
        press(Qt::Key_Tab);
        EXPECT_EQ(window->IB_Date1->date(), c.day);
        EXPECT_EQ(window->report().qrHeader.value(QStringLiteral("WETTKAMPFTAG")).toDate(), c.day);
        // Cancelling the edit blanks the field again, which the next case asserts at its start.
        clickButton(bar(window.get(), "IB_UpdateBar1"), QStringLiteral("Abbrechen"));
    }
}

// close() returns false when the window refuses the close event. The flag on the data module alone
// decides here: set, it brings the message and the window stays; cleared, the same call succeeds.
TEST_F(MainWindow, ClosingWaitsForTheMessageDownload) {
    auto window = makeWindow();
    ASSERT_TRUE(window->FormCreate());
    window->show();
    season.dm.NachrichtenAbruf = true;
    EXPECT_FALSE(window->close());
    EXPECT_EQ(ui.texts(QStringLiteral("message")),
              QStringList{QStringLiteral(
                  "Das Programm kann jetzt nicht beendet werden.\r\nEs werden neue Nachrichten "
                  "abgerufen.\r\nBitte um etwas Gedellt.")});
    season.dm.NachrichtenAbruf = false;
    EXPECT_TRUE(window->close());
}

TEST_F(MainWindow, ScheibeOpensTheTargetWindowAndItsShotsReachTheRows) {
    auto window = makeWindow();
    ASSERT_TRUE(window->FormCreate());
    ResultReport& report = window->report();
    // Read before the target window opens, to compare with the report that window has taken over.
    const int header = report.qrHeader.value(QStringLiteral("ERGEBNISHEADERID")).toInt();
    window->acScheibe->trigger();
    TfrScheibe* target = nullptr;
    // The target window is not handed out by the action, so it is looked up among the visible
    // top-level widgets.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* candidate = qobject_cast<TfrScheibe*>(w); candidate && candidate->isVisible())
            target = candidate;
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->header().ergebnisHeaderId, header);

    // The shooter is chosen before the shots arrive, as they are credited to the active one.
    target->ChooseShooter(Side::Heim, 0);
    target->board().SetSpeed(0);
    target->ShotsReceived(nullptr, {{1, 9.5, 50, 0.1, 0.2, 0}, {1, 10.2, 20, 0.1, 0.1, 0}},
                          QString());
    // Goes to the shooter's row by its id, since another home row may be current. With tenths the
    // two shots make 9.5 + 10.2 = 19.7, in whole rings 9 + 10 = 19.
    report.qrHeim.locate(QStringLiteral("ERGEBNISMELDUNGID"), target->activeShooter());
    EXPECT_DOUBLE_EQ(report.qrHeim.value(QStringLiteral("RINGE")).toDouble(),
                     target->header().zehntel ? 19.7 : 19);

    // "Scheibe" again replaces the window; the first one goes with the event loop.
    const QPointer<TfrScheibe> first = target;
    window->acScheibe->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }));
    const auto targets = window->findChildren<TfrScheibe*>();
    ASSERT_EQ(targets.size(), 1);
    targets.first()->close();
}

}  // namespace

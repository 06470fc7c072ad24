/*
 * Drives a real target window against a test database and checks three things after each step: the
 * rows stored, the tables and board shown, and the messages raised. Most tests follow one path:
 * open() creates the window and leaves it in window, ChooseShooter or a click makes a shooter
 * active, and ShotsReceived plays the part of the machine. The shooter comes before the delivery,
 * because a delivery with no one chosen is refused. Speed 0 makes shots appear at once, so the
 * tables can be read straight after the call. Messages and questions go to ui, which records them
 * and replies from a list of prepared answers. TargetWindowWithShots adds stored shots and an
 * active window to this, and RingDisplays is tested without any window.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QGraphicsEllipseItem>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QSlider>
#include <QTemporaryDir>

#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <utility>

#include "common/form_size.h"
#include "common/inifile.h"
#include "common/numedit.h"
#include "common/utils.h"
#include "db/settings.h"
#include "target/scheibe_window.h"
#include "target/target_view.h"
#include "target_window_fixture.h"

using namespace ovilar;
using namespace ovilar::test;
using Answer = Interaction::Answer;

namespace {

// Each refusal returns null and raises one message, and ui collects them in order, so a single
// comparison at the end covers all three attempts. An unknown header id is reported differently
// from a target type that is null or undefined, here 7.
TEST_F(TargetWindow, OpeningIsRefusedWithoutHeaderOrTargetType) {
    EXPECT_EQ(open(-5), nullptr);
    target.setCompetition(QVariant(), 4, 10);
    EXPECT_EQ(open(), nullptr);
    target.setCompetition(7, 4, 10);
    EXPECT_EQ(open(), nullptr);
    EXPECT_EQ(ui.texts(QStringLiteral("info")),
              (QStringList{"Keine Header-Daten gefunden!", "Scheibentyp nicht definiert",
                           "Scheibentyp nicht definiert"}));
}

// Zero series, unlike a missing target type, does not stop the window from opening. It comes up
// with a message and nothing drawn, and a saved layout then fills it.
TEST_F(TargetWindow, MissingSeriesOpenAnEmptyTargetUntilSaved) {
    target.setCompetition(1, 0, 10);
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(ui.texts(QStringLiteral("info")),
              QStringList{"Bitte tragen Sie die \"Anzahl der Serien\" und die \"Schuss pro "
                          "Serie ein\""});
    // The database holds 0 series, yet the box offers 4, so the boxes can differ from what is
    // stored until the layout is saved.
    EXPECT_EQ(window->edSerien->number(), 4);
    EXPECT_EQ(window->edSchussProSerie->number(), 10);
    EXPECT_EQ(window->view().objectCount(), 0);

    // The 2 differs from both the stored 0 and the offered 4, so finding it on the board and in
    // WETTKAEMPFE proves that the typed value was saved.
    window->edSerien->setNumber(2);
    window->edSchussProSerie->setNumber(10);
    window->acSpeichern->trigger();
    EXPECT_GT(window->view().objectCount(), 0);
    EXPECT_EQ(window->board().serien(), 2);
    EXPECT_EQ(target.season
                  .value(QStringLiteral("SELECT SERIEN FROM WETTKAEMPFE WHERE WETTKAEMPFEID = :W"),
                         {{QStringLiteral("W"), target.wettkaempfeId}})
                  .toInt(),
              2);
}

// Follows one delivery through everything it touches: the stored shots, the shooter's total, the
// grid, both tables and the change notification. It is refused while no shooter is chosen, and
// choosing the other side then empties the board.
TEST_F(TargetWindow, ADeliveryIsStoredForTheChosenShooterAndShown) {
    ASSERT_NE(open(), nullptr);
    window->ShotsReceived(nullptr, Shots({9.0}), QString());
    EXPECT_EQ(ui.texts(QStringLiteral("info")),
              QStringList{"Bitte zuerst ein Schützen auswählen!"});

    window->ChooseShooter(Side::Heim, 0);
    EXPECT_EQ(window->activeShooter(), target.heim);
    const QModelIndex current = window->grHeim->model()->index(0, 0);
    EXPECT_EQ(current.data(Qt::BackgroundRole).value<QColor>(), QColor(0x00, 0xFF, 0xFF));

    // At a higher speed the shots would go through the board's queue one by one, and the counts
    // below would be read too early.
    window->board().SetSpeed(0);
    window->ShotsReceived(nullptr, Shots(QList<double>(10, 9.8)), QString());
    EXPECT_EQ(window->board().shots().size(), 10);
    EXPECT_EQ(CountEinschuesse(target.season.dm, target.heim), 10);
    // RINGE counts whole rings: each 9.8 gives 9, so ten shots make 90. The tenths are summed
    // apart from that in the single-shot table, as 98,0.
    EXPECT_DOUBLE_EQ(target.rowValue("RINGE", target.heim).toDouble(), 90);
    EXPECT_EQ(window->grHeim->model()->index(0, 0).data().toString(), QStringLiteral("90"));
    EXPECT_GT(reportChanges, 0);
    EXPECT_EQ(window->sg2->item(1, 0)->text(), QStringLiteral("90"));
    // The ten shots fill rows 0 to 9, so row 10 is the line below them with the sum of the tenths,
    // 10 x 9.8, written with a decimal comma.
    EXPECT_EQ(window->sg1->item(10, 3)->text(), QStringLiteral("98,0"));

    // Choosing the guest draws that shooter's (empty) target.
    window->ChooseShooter(Side::Gast, 0);
    EXPECT_TRUE(window->board().shots().isEmpty());
    // The home row has to lose its aqua when the guest is chosen, or two shooters would look
    // active at the same time.
    EXPECT_EQ(window->grHeim->model()->index(0, 0).data(Qt::BackgroundRole).value<QColor>(),
              QColor(Qt::white));
}

// Twelve shots give a full series of ten and a second one of two. The newest series is listed
// after a delivery, so going from 2 rows to 10 shows that the click really changed the current
// series.
TEST_F(TargetWindow, ASingleClickMakesASeriesColumnCurrent) {
    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.data()));
    window->ChooseShooter(Side::Heim, 0);
    window->board().SetSpeed(0);
    window->ShotsReceived(nullptr, Shots(QList<double>(10, 9.0)), QString());
    window->ShotsReceived(nullptr, Shots({8.0, 8.0}), QString());
    ASSERT_EQ(window->sg1->rowCount(), 2) << "the newest series: two shots";

    // Columns of this table stand for series, counted from 0, and row 1 holds their sums. Index
    // (1, 0) is therefore the sum of series 1.
    const QRect first = window->sg2->visualRect(window->sg2->model()->index(1, 0));
    QTest::mouseClick(window->sg2->viewport(), Qt::LeftButton, {}, first.center());
    EXPECT_EQ(window->board().currentSeriesColumn(), 0);
    window->acShowTeiler->trigger();  // shows the current column's series, now series 1
    EXPECT_EQ(window->sg1->rowCount(), 10) << "the ten shots of series 1";
}

// Pixels of one colour in a cell of the single-shot table as drawn on screen.
int PixelsIn(QTableWidget* table, int row, int column, const std::function<bool(QColor)>& match) {
    // The viewport is grabbed, not the whole table, because visualRect gives viewport coordinates.
    // With headers and frame in the picture the cell would be looked up in the wrong place. The
    // two agree at a device pixel ratio of 1.
    const QImage image = table->viewport()->grab().toImage();
    const QRect cell = table->visualRect(table->model()->index(row, column));
    int count = 0;
    // QRect::right() and bottom() name the last column and row still inside the rectangle, hence
    // <= in both loops. A match adds 1, as true converts to 1.
    for (int x = cell.left(); x <= cell.right(); ++x)
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            count += match(image.pixelColor(x, y));
    return count;
}

// The 10.9 is the best shot and gets a lime dot, the 9.0 a blue arrow. Each cell is also checked
// for the absence of the other colour, so drawing both marks in one cell would fail.
TEST_F(TargetWindow, TheDirectionColumnShowsADotForTheBestShotElseAnArrow) {
    ASSERT_NE(open(), nullptr);
    window->resize(1024, 728);
    window->ChooseShooter(Side::Heim, 0);
    window->board().SetSpeed(0);
    window->ShotsReceived(nullptr, {{1, 10.9, 0, 0, 0, 0}, {1, 9.0, 300, 3, 0, 0}}, QString());
    // The limits leave room for slightly different shades but drop the blended pixels along the
    // edges of a shape. That is why the counts below are lower bounds and not exact areas.
    const auto lime = [](QColor c) { return c.green() > 200 && c.red() < 60 && c.blue() < 60; };
    const auto blue = [](QColor c) { return c.blue() > 200 && c.red() < 60 && c.green() < 60; };
    EXPECT_GT(PixelsIn(window->sg1, 0, 1, lime), 100);
    EXPECT_EQ(PixelsIn(window->sg1, 0, 1, blue), 0);
    EXPECT_GT(PixelsIn(window->sg1, 1, 1, blue), 30);
    EXPECT_EQ(PixelsIn(window->sg1, 1, 1, lime), 0);
}

// The difference is written after the leader's total and sets that side's lead flag. A tie gives
// neither side a lead, and neither does a side still at 0, as 287 against 0 shows.
TEST(RingDisplays, TheLeaderShowsTheDifferenceOnLime) {
    // The expected texts need the decimal comma and the thousands point of German, which come from
    // the default locale. It is process-wide, so the test sets it back to C at the end.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    struct Case {
        double heim, gast;
        bool zehntel;
        const char* heimText;
        bool heimLead;
        const char* gastText;
        bool gastLead;
    };
    // In the last case 2168.5 - 1000.2 = 1168.3 is written as 1.168,3, with a thousands point,
    // while the totals 2168,5 and 1000,2 have none. The zehntel flag chooses between whole rings
    // and one decimal.
    const Case cases[] = {
        {287, 280, false, "287    (+ 7)", true, "280", false},
        {280, 287, false, "280", false, "287    (+ 7)", true},
        {280, 280, false, "280", false, "280", false},
        {287.5, 280.2, true, "287,5    (+ 7,3)", true, "280,2", false},
        {287, 0, false, "287", false, "0", false},
        {1168.5, 878.7, true, "1168,5    (+ 289,8)", true, "878,7", false},
        {2168.5, 1000.2, true, "2168,5    (+ 1.168,3)", true, "1000,2", false},
    };
    for (const Case& c : cases) {
        const auto [heim, gast] = RingDisplays(c.heim, c.gast, c.zehntel);
        EXPECT_EQ(heim.text, QString::fromUtf8(c.heimText));
        EXPECT_EQ(heim.lead, c.heimLead) << c.heimText;
        EXPECT_EQ(gast.text, QString::fromUtf8(c.gastText));
        EXPECT_EQ(gast.lead, c.gastLead) << c.gastText;
    }
    QLocale::setDefault(QLocale::c());
}

// Goes the whole way round: place the window, close it, read the file, open again and compare. The
// geometry must be set after the window is exposed and before close(), which does the saving.
TEST_F(TargetWindow, ThePlaceAndSizeAreKeptInFormIniOfTheDataFolder) {
    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.data()));
    const QRect placed(40, 60, 600, 500);  // on the 800 x 800 screen of the offscreen platform
    window->setGeometry(placed);
    window->close();  // saves; the window deletes itself
    const QString formIni = ProgramDir() + QStringLiteral("/FORM.INI");
    const QString section = PlacementSection(QStringLiteral("frScheibe"));
    // Right is stored as left plus width, 40 + 600 = 640. QRect::right() would give 639, and
    // mixing the two would make the window one pixel narrower or wider at each reopening.
    EXPECT_EQ(IniFile(formIni).readString(section, QStringLiteral("Right")), QStringLiteral("640"));
    EXPECT_EQ(IniFile(formIni).readString(section, QStringLiteral("Maximized")),
              QStringLiteral("0"));

    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.data()));
    EXPECT_EQ(window->geometry(), placed);
    // The file would otherwise stay behind in ProgramDir() with this placement, ready to be read
    // by the next window opened from there.
    QFile::remove(formIni);
}

// The mark is set on the guest while the home shooter is active, which keeps two effects apart:
// the flags change in the guest's row, and the total is recomputed for the active shooter.
TEST_F(TargetWindow, ClearingAMarkUpdatesTheActiveShooter) {
    ASSERT_NE(open(), nullptr);
    window->ChooseShooter(Side::Heim, 0);
    window->ShotsReceived(nullptr, Shots({9.9, 10.4}), QString());
    // Puts a wrong total into the row behind the window's back. The 19 found later can then only
    // come from a recomputation over the stored shots, 9 for the 9.9 and 10 for the 10.4.
    target.season.dm.Execute(QStringLiteral("UPDATE ERGEBNISMELDUNG SET RINGE = 0 WHERE "
                                            "ERGEBNISMELDUNGID = :ID"),
                             {{QStringLiteral("ID"), target.heim}});
    window->rows(Side::Gast).locate(QStringLiteral("ERGEBNISMELDUNGID"), target.gast);

    // Setting SE asks no question and takes the shooter out of the team result: SE becomes J and
    // MW becomes N.
    window->SetMark(Side::Gast, ShooterMark::SE, true);
    EXPECT_EQ(target.flag("SE", target.gast), QStringLiteral("J"));
    EXPECT_EQ(target.flag("MW", target.gast), QStringLiteral("N"));
    // The S box shows it (flags come blank-padded from the engine).
    const QAbstractItemModel* guests =
        window->findChild<QTableView*>(QStringLiteral("grGast"))->model();
    // The row is taken from the current position of the guest rows instead of a fixed number, so
    // the check holds wherever the marked shooter stands in the grid.
    EXPECT_EQ(guests->index(window->rows(Side::Gast).currentIndex(), 2).data(Qt::CheckStateRole),
              Qt::Checked);

    // Clearing a mark asks whether the shooter counts for the team, and the answer decides MW. No
    // leaves it at N here, Yes turns it to J further down. The answer must be in place before
    // SetMark, which asks during the call.
    ui.answers = {Answer::No};
    window->SetMark(Side::Gast, ShooterMark::SE, false);
    EXPECT_EQ(ui.texts(QStringLiteral("ask")),
              QStringList{"Sie wollen das Streichergebnis wieder zurücksetzen.\r\nWird der "
                          "Schützen im Mannschaftsergebnis gewertet?"});
    EXPECT_EQ(target.flag("SE", target.gast), QStringLiteral("N"));
    EXPECT_EQ(target.flag("MW", target.gast), QStringLiteral("N"));
    // The home shooter's total was recomputed, not the guest's.
    EXPECT_DOUBLE_EQ(target.rowValue("RINGE", target.heim).toDouble(), 19);

    ui.answers = {Answer::Yes};
    window->SetMark(Side::Gast, ShooterMark::AK, false);
    EXPECT_TRUE(
        ui.texts(QStringLiteral("ask"))
            .last()
            .startsWith(QStringLiteral("Sie wollen \"Ausser Konkurrenz\" wieder zurücksetzen.")));
    EXPECT_EQ(target.flag("MW", target.gast), QStringLiteral("J"));
}

// Keeps apart the active shooter, who gets the deliveries, and the row a pop-up action works on.
// If the right button also chose, looking up a menu on another row would send the next shots to
// the wrong person.
TEST_F(TargetWindow, OnlyTheLeftButtonChoosesTheShooterAndThePopUpActsOnTheRowUnderTheMouse) {
    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.data()));
    auto* grid = window->findChild<QTableView*>(QStringLiteral("grHeim"));
    ASSERT_GE(grid->model()->rowCount(), 2);
    // Clicks in column 3, clear of the S box in column 2, and looks up the cell's place at the
    // moment of the click.
    const auto click = [&](int row, Qt::MouseButton button) {
        QTest::mouseClick(grid->viewport(), button, {},
                          grid->visualRect(grid->model()->index(row, 3)).center());
    };
    click(0, Qt::LeftButton);
    const int chosen = window->activeShooter();
    ASSERT_EQ(chosen, window->rows(Side::Heim).valueAt(0, QStringLiteral("ERGEBNISMELDUNGID")));
    // The id is read before the mark is set, because the row number may no longer point to the
    // same shooter afterwards.
    const int other =
        window->rows(Side::Heim).valueAt(1, QStringLiteral("ERGEBNISMELDUNGID")).toInt();

    // The right button opens the pop-up menu on row 1; "Heim Streichergebnis setzen" marks it.
    EXPECT_TRUE(TriggerPopUpAction(grid->viewport(),
                                   grid->visualRect(grid->model()->index(1, 3)).center(),
                                   QStringLiteral("Heim Streichergebnis setzen")));
    EXPECT_EQ(window->activeShooter(), chosen) << "the next delivery goes to the chosen shooter";
    EXPECT_EQ(target.season
                  .value(QStringLiteral("SELECT SE FROM ERGEBNISMELDUNG WHERE ERGEBNISMELDUNGID "
                                        "= :ID"),
                         {{QStringLiteral("ID"), other}})
                  .toString()
                  .trimmed(),
              QStringLiteral("J"));
    const QAbstractItemModel* model = grid->model();
    // Finds the marked shooter again by id, since marking may have moved the row. The -1 for not
    // found is caught by the assertion that follows.
    const int otherRow = [&] {
        for (int row = 0; row < model->rowCount(); ++row)
            if (window->rows(Side::Heim).valueAt(row, QStringLiteral("ERGEBNISMELDUNGID")) == other)
                return row;
        return -1;
    }();
    ASSERT_GE(otherRow, 0);
    EXPECT_EQ(model->index(otherRow, 2).data(Qt::CheckStateRole), Qt::Checked);
    const QColor aqua(0x00, 0xFF, 0xFF);
    EXPECT_NE(model->index(otherRow, 0).data(Qt::BackgroundRole).value<QColor>(), aqua);
    for (int row = 0; row < model->rowCount(); ++row) {
        if (window->rows(Side::Heim).valueAt(row, QStringLiteral("ERGEBNISMELDUNGID")) == chosen) {
            EXPECT_EQ(model->index(row, 0).data(Qt::BackgroundRole).value<QColor>(), aqua);
        }
    }

    // A delivery now is stored for the chosen shooter.
    window->board().SetSpeed(0);
    // One shot for the chosen shooter and none for the marked one shows that the aqua row and the
    // real receiver of a delivery agree.
    window->ShotsReceived(nullptr, Shots({9.5}), QString());
    EXPECT_EQ(CountEinschuesse(target.season.dm, chosen), 1);
    EXPECT_EQ(CountEinschuesse(target.season.dm, other), 0);
}

// The texts of one column of the single-shot table.
QStringList ShotTableColumn(QTableWidget* table, int column) {
    // A cell without an item becomes an empty text, so the result has one entry per row. A table
    // reduced to one blank row gives a list with a single empty string, not an empty list.
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row)
        texts.append(table->item(row, column) ? table->item(row, column)->text() : QString());
    return texts;
}

// Fifteen shots make series 1 and five shots of series 2. The delivery arrives in the middle of
// the replay of series 2, so shots not yet replayed and the new ones must end up in the right
// order, none missing or doubled.
TEST_F(TargetWindow, ADeliveryDuringAReplayEndsItAndListsTheSeriesInOrder) {
    ASSERT_NE(open(), nullptr);
    window->ChooseShooter(Side::Heim, 0);
    window->tbSpeed->setValue(0);
    window->ShotsReceived(nullptr, Shots(QList<double>(15, 9.0)), QString());
    window->tbSpeed->setValue(1);
    window->acRunAnimation->trigger();  // replays series 2, the newest
    // Waiting for exactly two rows catches the replay part-way, with three of the five shots still
    // to come. Speed 1 keeps it slow enough to be interrupted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->sg1->rowCount() == 2; }))
        << window->sg1->rowCount();
    ASSERT_TRUE(window->board().replaying());

    window->ShotsReceived(nullptr, Shots({8.0, 8.0, 8.0}), QString());
    EXPECT_FALSE(window->board().replaying());
    // At speed 1 the delivered shots are drawn from a queue by a timer. Both must be done, as an
    // empty queue alone does not mean that the last step has run.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window->board().queue().isEmpty() && !window->board().timerActive(); }));
    EXPECT_EQ(ShotTableColumn(window->sg1, 0),
              (QStringList{"11", "12", "13", "14", "15", "16", "17", "18"}));
    EXPECT_EQ(window->sg2->columnCount(), 3);
    // Series 2 is 5 x 9 + 3 x 8 = 69, and with the 90 of series 1 the total in the last column is
    // 159.
    EXPECT_EQ(window->sg2->item(1, 1)->text(), QStringLiteral("69"));
    EXPECT_EQ(window->sg2->item(1, 2)->text(), QStringLiteral("159"));
    for (const TShotRecord& shot : window->board().shots())
        EXPECT_EQ(window->view().shotItem(shot.ObjectHandle)->isVisible(), shot.Serie == 2)
            << "shot " << shot.Nr;
}

// Twelve shots leave series 2 on show, so ten rows starting with shot 1 prove the switch. The
// table's own current column and the board's must agree afterwards, or later actions would use
// another series than the one highlighted.
TEST_F(TargetWindow, TheSeriesTableKeepsTheDoubleClickedSeriesCurrent) {
    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.data()));
    window->ChooseShooter(Side::Heim, 0);
    window->tbSpeed->setValue(0);
    window->ShotsReceived(nullptr, Shots(QList<double>(12, 9.0)), QString());
    QWidget* cells = window->sg2->viewport();
    const QPoint first = window->sg2->visualRect(window->sg2->model()->index(1, 0)).center();
    // A double click as the window system sends it: a click, then the second press.
    QTest::mouseClick(cells, Qt::LeftButton, {}, first);
    QTest::mouseDClick(cells, Qt::LeftButton, {}, first);
    EXPECT_EQ(ShotTableColumn(window->sg1, 0).first(), QStringLiteral("1"));
    EXPECT_EQ(window->sg1->rowCount(), 10) << "series 1";
    EXPECT_EQ(window->sg2->currentColumn(), 0);
    EXPECT_EQ(window->board().currentSeriesColumn(), 0);
}

// Covers the keyboard way of picking a shot, from the table's current row to the board's active
// handle. The newest shot is active first, so Home and then Down each have to change it.
TEST_F(TargetWindow, TheArrowKeysInTheShotTableMakeTheRowsShotActive) {
    ASSERT_NE(open(), nullptr);
    window->ChooseShooter(Side::Heim, 0);
    window->tbSpeed->setValue(0);
    window->ShotsReceived(nullptr, Shots({9.0, 8.0, 7.0}), QString());
    const TargetBoard& board = window->board();
    ASSERT_EQ(board.activeHandle(), board.shots()[2].ObjectHandle) << "the newest shot";
    window->sg1->setFocus();
    QTest::keyClick(window->sg1, Qt::Key_Home);
    EXPECT_EQ(board.activeHandle(), board.shots()[0].ObjectHandle);
    QTest::keyClick(window->sg1, Qt::Key_Down);
    EXPECT_EQ(board.activeHandle(), board.shots()[1].ObjectHandle);
}

// An interaction whose message box lets the machine deliver again while it is open, as the
// event loop of a real box does.
class DeliveringWhileABoxIsOpen : public ScriptedInteraction {
public:
    // Run once, from inside the next message box. Left empty, the class behaves like its base.
    std::function<void()> deliverAgain;
    void showInfo(const QString& text) override {
        ScriptedInteraction::showInfo(text);
        // The function is taken out of the member before it runs. Were it still set, a box opened
        // by the nested deliveries would call it again, and so on without end.
        if (deliverAgain)
            std::exchange(deliverAgain, nullptr)();
    }
};

TEST_F(TargetWindow, DeliveriesWhileAMessageIsOpenDoNotStackBoxes) {
    ASSERT_NE(open(), nullptr);
    // Once constructed, this object receives the window's messages in place of ui, so the checks
    // below read boxes.
    DeliveringWhileABoxIsOpen boxes;
    boxes.deliverAgain = [this] {
        for (int i = 0; i < 3; ++i)
            window->ShotsReceived(nullptr, Shots({9.0}), QString());
    };
    // An empty packet is dropped before the check for a shooter, otherwise it would raise the same
    // message as a real delivery.
    window->ShotsReceived(nullptr, {}, QString());  // a packet without shots: nothing to say
    EXPECT_TRUE(boxes.entries.isEmpty());
    // This one call causes four refused deliveries, the outer one and three while its box is open,
    // yet one box is recorded. The text also stands in stMessage.
    window->ShotsReceived(nullptr, Shots({9.0}), QString());  // no shooter chosen
    EXPECT_EQ(boxes.texts(QStringLiteral("info")),
              QStringList{"Bitte zuerst ein Schützen auswählen!"});
    EXPECT_EQ(window->stMessage->text(), QStringLiteral("Bitte zuerst ein Schützen auswählen!"));

    // With the box closed the next refusal opens one again.
    window->ShotsReceived(nullptr, Shots({9.0}), QString());
    EXPECT_EQ(boxes.texts(QStringLiteral("info")).size(), 2);
}

// The question comes only when there is something to delete, and the answer decides: No keeps all
// 12 shots, Yes removes the two of series 2. The total has to follow, back to 10 x 9 = 90.
TEST_F(TargetWindow, DeletingTheLastSeriesAsksFirst) {
    ASSERT_NE(open(), nullptr);
    window->DeleteLastSeries();  // no shooter, no question
    window->ChooseShooter(Side::Heim, 0);
    window->DeleteLastSeries();  // no shots, no question
    EXPECT_TRUE(ui.texts(QStringLiteral("ask")).isEmpty());

    window->board().SetSpeed(0);
    window->ShotsReceived(nullptr, Shots(QList<double>(10, 9.0)), QString());
    window->ShotsReceived(nullptr, Shots({8.0, 8.0}), QString());
    ui.answers = {Answer::No};
    window->DeleteLastSeries();
    EXPECT_EQ(ui.texts(QStringLiteral("ask")),
              QStringList{"Wollen Sie die wirklich die Serie 2 löschen?"});
    EXPECT_EQ(CountEinschuesse(target.season.dm, target.heim), 12);

    ui.answers = {Answer::Yes};
    window->DeleteLastSeries();
    EXPECT_EQ(CountEinschuesse(target.season.dm, target.heim), 10);
    EXPECT_DOUBLE_EQ(target.rowValue("RINGE", target.heim).toDouble(), 90);
    EXPECT_EQ(window->board().shots().size(), 10);
}

// The window opened on the picked report, active, drawing delivered shots at once, with two
// stored shots of the home shooter.
class TargetWindowWithShots : public TargetWindow {
protected:
    // The base set-up comes first because the delivery needs its database and shooter. The shots
    // go straight into the database, so a window finds them when it loads the shooter.
    void SetUp() override {
        TargetWindow::SetUp();
        StoreDelivery(target.season.dm, target.heim, Shots({9.0, 8.0}), maschinentyp::DisagRM);
    }

    // Can be called repeatedly; open() replaces an earlier window, and the new one starts with no
    // shooter active. A failed assertion leaves this helper but not the test that called it.
    void showWindow() {
        ASSERT_NE(open(), nullptr);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.data()));
        QTest::keyClick(window->tbSpeed, Qt::Key_Home);  // speed 0
    }

    // SERIEN and SCHUSSPROSERIE stored for the picked report's competition.
    std::pair<int, int> storedLayout() {
        // Reads the database instead of the window's boxes, which may show values that were
        // refused. EXPECT is used because ASSERT cannot stand in a function that returns a value.
        QSqlQuery q = target.season.dm.Execute(
            QStringLiteral("SELECT SERIEN, SCHUSSPROSERIE FROM WETTKAEMPFE WHERE "
                           "WETTKAEMPFEID = :W"),
            {{QStringLiteral("W"), target.wettkaempfeId}});
        EXPECT_TRUE(q.next());
        return {q.value(0).toInt(), q.value(1).toInt()};
    }

    // The shooter a stored shot belongs to.
    int ownerOf(int koordinatenId) {
        return target.season
            .value(QStringLiteral("SELECT ERGEBNISMELDUNGID FROM KOORDINATEN WHERE "
                                  "KOORDINATENID = :ID"),
                   {{QStringLiteral("ID"), koordinatenId}})
            .toInt();
    }

    // Rows of both grids shown as the active shooter's (aqua).
    int aquaRows() {
        // Looks through both grids, so a highlight left behind on the other side is counted as
        // well. The right answer is 1 with a shooter active and 0 without.
        int count = 0;
        for (const QTableView* grid : {window->grHeim, window->grGast})
            for (int row = 0; row < grid->model()->rowCount(); ++row)
                count += grid->model()->index(row, 0).data(Qt::BackgroundRole).value<QColor>() ==
                         QColor(0x00, 0xFF, 0xFF);
        return count;
    }
};

// A layout with no series or no shots per series would leave nothing to arrange shots by. It must
// be turned down before it reaches the database, where it would affect every shooter of the match.
TEST_F(TargetWindowWithShots, ARefusedLayoutIsNotStoredAndEveryShooterOfTheMatchStillLoads) {
    const QString refused = QStringLiteral(
        "Bitte tragen Sie die \"Anzahl der Serien\" und die \"Schuss pro Serie ein\"");
    const struct {
        const char* what;
        QString serien, schussProSerie;
    } cases[] = {
        {"0 series", "0", "10"}, {"0 shots per series", "4", "0"}, {"no series", "", "10"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts again from 4 x 10 with an empty message list, so it does not depend on
        // the case before.
        target.setCompetition(1, 4, 10);
        ui.entries.clear();
        showWindow();
        chooseShooter(window->grHeim);
        ASSERT_EQ(window->board().shots().size(), 2);

        typeOver(window->edSerien, c.serien);
        typeOver(window->edSchussProSerie, c.schussProSerie);
        clickButton("tbSerien", window->acSpeichern);
        EXPECT_EQ(ui.texts(QStringLiteral("info")), QStringList{refused});
        EXPECT_EQ(storedLayout(), (std::pair{4, 10}));
        EXPECT_EQ(window->board().shots().size(), 2) << "the shots shown stay";

        // The guest, and in a window opened again the home shooter, load without a word.
        chooseShooter(window->grGast);
        EXPECT_EQ(window->activeShooter(), target.gast);
        showWindow();
        chooseShooter(window->grHeim);
        EXPECT_EQ(window->activeShooter(), target.heim);
        EXPECT_EQ(window->board().shots().size(), 2);
        EXPECT_EQ(window->board().serien(), 4);
        // Still the one message from the save: loading the guest, reopening and loading the home
        // shooter added none.
        EXPECT_EQ(ui.texts(QStringLiteral("info")), QStringList{refused});
    }
}

// When loading the guest fails, the home shooter must not stay active either. Otherwise the next
// delivery, fired by the guest, would be stored under the home shooter's name.
TEST_F(TargetWindowWithShots, AShooterWhoseTargetCannotBeShownLeavesNoShooterActiveAndNoShots) {
    const struct {
        const char* why;
        std::function<void()> chooseGuest;
        QString kind, text;
        std::function<void()> putRight;
    } cases[] = {
        {"the database away while the guest's shots are read",
         [this] {
             // The connection is missing just while the guest is loaded. It is back before the
             // checks, which query the database themselves.
             target.season.dm.Disconnect();
             chooseShooter(window->grGast);
             target.season.dm.Reconnect();
         },
         QStringLiteral("error"), QStringLiteral("Es besteht keine Verbindung zur Datenbank."),
         [] {}},
        {"the match's target type no longer defined",
         [this] {
             // Changed behind the window; a delivery for the home shooter reads it.
             target.setCompetition(7, 4, 10);
             window->ShotsReceived(nullptr, Shots({7.0}), QString());
             ASSERT_EQ(window->board().shots().size(), 3);
             chooseShooter(window->grGast);
         },
         QStringLiteral("info"), QStringLiteral("Scheibentyp nicht definiert"),
         [this] {
             // Restoring the type is followed by a new window, because the open one has already
             // taken over the undefined type.
             target.setCompetition(1, 4, 10);
             showWindow();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        target.setCompetition(1, 4, 10);
        showWindow();
        chooseShooter(window->grHeim);
        ASSERT_EQ(window->activeShooter(), target.heim);
        ui.entries.clear();

        c.chooseGuest();
        EXPECT_EQ(ui.texts(c.kind), QStringList{c.text});
        EXPECT_EQ(window->activeShooter(), -1);
        EXPECT_EQ(aquaRows(), 0);
        EXPECT_TRUE(window->board().shots().isEmpty()) << "the home shooter's shots are gone";
        // One blank row is how the emptied single-shot table looks, hence a list with one empty
        // text.
        EXPECT_EQ(ShotTableColumn(window->sg1, 0), QStringList{QString()});
        EXPECT_EQ(window->sg2->item(1, 0), nullptr) << "no series sum";

        // A delivery now is stored for no one.
        const int heimShots = CountEinschuesse(target.season.dm, target.heim);
        ui.entries.clear();
        window->ShotsReceived(nullptr, Shots({9.5}), QString());
        EXPECT_EQ(ui.texts(QStringLiteral("info")),
                  QStringList{"Bitte zuerst ein Schützen auswählen!"});
        EXPECT_EQ(CountEinschuesse(target.season.dm, target.gast), 0);
        // The count is compared with one taken just before, as it differs by case: 2 in the first,
        // 3 in the second, where a 7.0 was delivered.
        EXPECT_EQ(CountEinschuesse(target.season.dm, target.heim), heimShots);
        EXPECT_TRUE(window->board().shots().isEmpty());

        // Once the guest's target can be shown, their delivery is stored and drawn for them.
        c.putRight();
        chooseShooter(window->grGast);
        ASSERT_EQ(window->activeShooter(), target.gast);
        window->ShotsReceived(nullptr, Shots({9.5}), QString());
        ASSERT_EQ(window->board().shots().size(), 1);
        // Checks the owner in the database through the id held by the drawn shot, so board and
        // storage are shown to mean the same shot.
        EXPECT_EQ(ownerOf(window->board().shots()[0].KoordinatenId), target.gast);
        EXPECT_EQ(window->sg2->item(1, 0)->text(), QStringLiteral("9"));
        // Clears the guest's shot for the next case, which expects to find none stored for the
        // guest.
        target.season.dm.Execute(QStringLiteral("DELETE FROM KOORDINATEN WHERE "
                                                "ERGEBNISMELDUNGID = :ID"),
                                 {{QStringLiteral("ID"), target.gast}});
    }
}

// Saving a layout rebuilds the target, and the active shooter's shots must be loaded again for it.
// If they were not, the next delivery would be numbered or summed from an empty board.
TEST_F(TargetWindowWithShots, ASavedLayoutShowsTheActiveShootersShotsAndTheNextDeliveryFollows) {
    // Twelve stored shots: series 1 (89 rings) and two shots of series 2 (17).
    StoreDelivery(target.season.dm, target.heim, Shots(QList<double>(8, 9.0)),
                  maschinentyp::DisagRM);
    // Series 1 is full after 9 + 8 + 8 x 9 = 89, so these two open series 2 with 10 + 7 = 17.
    // Together that is the 106 in the last column.
    StoreDelivery(target.season.dm, target.heim, Shots({10.0, 7.0}), maschinentyp::DisagRM);
    showWindow();
    chooseShooter(window->grHeim);
    ASSERT_EQ(window->board().shots().size(), 12);

    typeOver(window->edSerien, QStringLiteral("5"));
    clickButton("tbSerien", window->acSpeichern);
    EXPECT_EQ(storedLayout(), (std::pair{5, 10}));
    EXPECT_EQ(window->board().serien(), 5);
    EXPECT_EQ(window->activeShooter(), target.heim);
    EXPECT_EQ(aquaRows(), 1);
    ASSERT_EQ(window->board().shots().size(), 12) << "the shooter's stored shots are drawn";
    for (const TShotRecord& shot : window->board().shots())
        EXPECT_EQ(window->view().shotItem(shot.ObjectHandle)->isVisible(), shot.Serie == 2)
            << "shot " << shot.Nr;
    EXPECT_EQ(ShotTableColumn(window->sg1, 0), (QStringList{"11", "12"}));
    ASSERT_EQ(window->sg2->columnCount(), 3);
    EXPECT_EQ(window->sg2->item(1, 0)->text(), QStringLiteral("89"));
    EXPECT_EQ(window->sg2->item(1, 1)->text(), QStringLiteral("17"));
    EXPECT_EQ(window->sg2->item(1, 2)->text(), QStringLiteral("106"));

    // The next delivery is shot 13 of series 2, stored and drawn alike.
    window->ShotsReceived(nullptr, Shots({8.0}), QString());
    // With ten shots per series, shot 13 falls into series 2. The 8 raises that series from 17 to
    // 25 and the total from 106 to 114.
    EXPECT_EQ(target.numbering(target.heim).last(), (std::pair{13, 2}));
    ASSERT_EQ(window->board().shots().size(), 13);
    EXPECT_EQ(window->board().shots().last().Nr, 13);
    EXPECT_EQ(window->board().shots().last().Serie, 2);
    EXPECT_EQ(ShotTableColumn(window->sg1, 0), (QStringList{"11", "12", "13"}));
    EXPECT_EQ(window->sg2->item(1, 1)->text(), QStringLiteral("25"));
    EXPECT_EQ(window->sg2->item(1, 2)->text(), QStringLiteral("114"));
    EXPECT_EQ(window->grHeim->model()->index(0, 0).data().toString(), QStringLiteral("114"));

    // With no shooter active the saved layout shows an empty target.
    showWindow();
    // Saves while no shooter is active, since showWindow() has just opened a new window. The
    // layout is still stored, but there are no shots to load.
    typeOver(window->edSerien, QStringLiteral("4"));
    clickButton("tbSerien", window->acSpeichern);
    EXPECT_EQ(storedLayout(), (std::pair{4, 10}));
    EXPECT_EQ(window->board().serien(), 4);
    EXPECT_EQ(window->activeShooter(), -1);
    EXPECT_TRUE(window->board().shots().isEmpty());
}

// Changes two switches and the speed, closes, and expects a fresh window to start with them. Both
// switches are flipped from their starting state, so a window that merely used its defaults would
// fail.
TEST_F(TargetWindow, ToggleStatesAreKeptForTheNextOpening) {
    ASSERT_NE(open(), nullptr);
    EXPECT_FALSE(window->acOnTop->isChecked());
    window->acOnTop->trigger();
    window->acTabelleSerien->trigger();
    window->tbSpeed->setValue(0);
    // setValue() does not emit sliderReleased, which a user letting go of the slider would cause,
    // so the test emits it itself.
    emit window->tbSpeed->sliderReleased();
    window->close();
    // Removes the closed window now instead of in the next turn of the event loop, so the states
    // seen below come from the store and not from a window still alive.
    delete window.data();

    ASSERT_NE(open(), nullptr);
    EXPECT_TRUE(window->acOnTop->isChecked());
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(window->acTabelleSerien->isChecked());
    // isHidden() tells whether the table itself was hidden, whereas isVisible() would also be
    // false if a parent were not shown yet.
    EXPECT_TRUE(window->sg2->isHidden());
    EXPECT_EQ(window->tbSpeed->value(), 0);
    EXPECT_EQ(window->board().speed(), 0);
    const SettingsStore store;
    EXPECT_EQ(store.readString(QStringLiteral("Scheibe"), QStringLiteral("acOnTop.Checked")),
              QStringLiteral("1"));
}

// The old window closes during the second open() but is deleted later, so code still running in it
// does not lose its object. The QPointer turns null at the deletion, which makes both stages
// visible to the test.
TEST_F(TargetWindow, OpeningAgainReplacesTheWindow) {
    QPointer<TfrScheibe> first = open();
    ASSERT_NE(first, nullptr);
    QPointer<TfrScheibe> second = open();
    ASSERT_NE(second, nullptr);
    ASSERT_FALSE(first.isNull());
    EXPECT_FALSE(first->isVisible()) << "closed at once";
    // and gone with the next turn of the event loop
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }));
}

}  // namespace

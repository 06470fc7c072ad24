/*
 * Checks how a shot is moved by hand in the target window, from the pop-up menu through the drag
 * or the arrow keys to the confirmed or refused result. A test stores a delivery, opens the window
 * on it, starts a move, drags the circle and finishes, then compares three places: the database
 * row, the board's list of shots and the circle in the view. Until a move is confirmed only the
 * view changes; the board and the row keep the stored place. Answers to the confirmation have to
 * be put into `ui.answers` before the step that asks, because the question is answered within that
 * call.
 */
#include <gtest/gtest.h>

#include <QGraphicsEllipseItem>
#include <QLabel>
#include <QMouseEvent>
#include <QSlider>
#include <QTableWidget>
#include <QTest>

#include <functional>

#include "common/numedit.h"
#include "target/shot_storage.h"
#include "target/target_geometry.h"
#include "target/target_view.h"
#include "target_window_fixture.h"

using namespace ovilar;
using namespace ovilar::test;
using Answer = Interaction::Answer;

namespace {

// The stored values of one KOORDINATEN row.
struct StoredShot {
    double ringwert = 0, teiler = 0, x = 0, y = 0;
    // N for a shot as it was delivered, J once a confirmed move has been stored.
    QString mooved;
};

// Moving a shot of the home shooter by hand, with real mouse and key events on the window.
class MovingAShot : public TargetWindow {
protected:
    // Stores `shots` of a machine of `type` for the home shooter, opens the window and chooses
    // that shooter with the left button.
    void openWith(const TKoordinatenArray& shots, std::uint8_t type) {
        // The delivery has to be in the database before the shooter is chosen, because choosing
        // loads the shots from there.
        StoreDelivery(target.season.dm, target.heim, shots, type);
        ASSERT_NE(open(), nullptr);
        window->activateWindow();
        // A widget gets the keyboard focus only while its window is active, and the tests check
        // where the focus goes.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.data()));
        chooseShooter(window->grHeim);
        ASSERT_EQ(window->activeShooter(), target.heim);
        // Expects this delivery alone, so a test that calls openWith again empties KOORDINATEN
        // first.
        ASSERT_EQ(window->board().shots().size(), shots.size());
    }

    TargetView& view() { return window->view(); }
    // Shots are numbered from 1, the board's list from 0. The handle is looked up on each call and
    // not kept, so it also fits after the shots have been loaded again.
    int handleOf(int nr) { return window->board().shots()[nr - 1].ObjectHandle; }
    QGraphicsEllipseItem* circle(int nr) { return view().shotItem(handleOf(nr)); }
    int koordinatenIdOf(int nr) { return window->board().shots()[nr - 1].KoordinatenId; }

    // "Schuss bewegen" from the pop-up menu of the single-shot table's row `row`.
    bool chooseToMove(int row) {
        // Rows count from 0, so shot 2 is row 1. The result only says that the menu entry was
        // there, enabled and triggered; whether a move has begun is for moveOpen() to tell.
        QTableWidget* table = window->sg1;
        return TriggerPopUpAction(table->viewport(),
                                  table->visualRect(table->model()->index(row, 2)).center(),
                                  QStringLiteral("Schuss bewegen"));
    }

    // Drags the circle of shot `nr` by `by` image pixels with the left button, one image pixel
    // per screen pixel, and returns where it was dropped.
    QRect drag(int nr, QPoint by) {
        // Without scaling, a distance on the screen is the same distance in the image. The view is
        // then centred on the circle to bring it into sight, and only after that is the start
        // point mapped, as scrolling changes the mapping.
        view().setTransform(QTransform());
        const QRect before = view().ShotRect(handleOf(nr));
        view().centerOn(before.center());
        QWidget* viewport = view().viewport();
        const QPoint from = view().mapFromScene(QPointF(before.center()));
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        // Goes in four parts, as a hand would: {40, 20} passes (10, 5), (20, 10) and (30, 15). The
        // last part is the full distance, so rounding on the way does not shift the drop.
        for (int step = 1; step <= 4; ++step) {
            const QPoint at = from + by * step / 4;
            // A move event names no button of its own but carries the left one as held; without it
            // the graphics item would not follow the mouse.
            QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &move);
        }
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, from + by);
        return view().ShotRect(handleOf(nr));
    }

    // "Verschieben benden" as the toolbar button is clicked.
    void finishMove() { clickButton("tbScheibe", window->acVerschiebenBeenden); }

    // Reads the row itself and not the board, so a test sees what was really written. A missing
    // row fails the test.
    StoredShot stored(int koordinatenId) {
        QSqlQuery q = target.season.dm.Execute(
            QStringLiteral("SELECT RINGWERT, TEILER, X, Y, MOOVED FROM KOORDINATEN WHERE "
                           "KOORDINATENID = :ID"),
            {{QStringLiteral("ID"), koordinatenId}});
        EXPECT_TRUE(q.next());
        return {q.value(0).toDouble(), q.value(1).toDouble(), q.value(2).toDouble(),
                q.value(3).toDouble(), q.value(4).toString().trimmed()};
    }

    // Sum of the whole rings of every stored shot of the home shooter.
    double wholeRingsStored() {
        // Each shot is cut to whole rings before it is added: 9.7 and 9.6 give 9 + 9 = 18, not 19.
        QSqlQuery q = target.season.dm.Execute(
            QStringLiteral("SELECT RINGWERT FROM KOORDINATEN WHERE ERGEBNISMELDUNGID = :ID"),
            {{QStringLiteral("ID"), target.heim}});
        double sum = 0;
        while (q.next())
            sum += std::trunc(q.value(0).toDouble());
        return sum;
    }

    // Needs both actions in their moving state. A false result does not say which one differs,
    // which is why some tests also check that acSchussBewegen is enabled again.
    bool moveOpen() {
        return window->acVerschiebenBeenden->isEnabled() && !window->acSchussBewegen->isEnabled();
    }
};

// Two DISAG RM shots (mm, Y upwards): shot 1 right of the centre, shot 2 below it.
const TKoordinatenArray kDisagShots{{1, 9.5, 150, 1.5, 0, 0}, {1, 9.0, 300, 0, -3, 0}};

// Follows an unconfirmed move: the look of the chosen and of the other circle, the text in the
// status bar during the drag, and the keys that carry on from the drop.
TEST_F(MovingAShot, TheChosenShotIsHighlightedAndDraggedWhileTheStatusBarShowsWhereItIs) {
    openWith(kDisagShots, maschinentyp::DisagRM);
    EXPECT_FALSE(window->acVerschiebenBeenden->isEnabled());
    ASSERT_TRUE(chooseToMove(0));

    EXPECT_TRUE(moveOpen());
    EXPECT_EQ(window->focusWidget(), &view()) << "the view takes the keyboard focus";
    // Dragging must not scroll the view while a move is open, or the mouse would shift the target
    // instead of the circle.
    EXPECT_EQ(view().dragMode(), QGraphicsView::NoDrag);
    QGraphicsEllipseItem* chosen = circle(1);
    EXPECT_TRUE(chosen->flags() & QGraphicsItem::ItemIsMovable);
    EXPECT_TRUE(chosen->flags() & QGraphicsItem::ItemIsSelectable);
    EXPECT_FALSE(circle(2)->flags() & QGraphicsItem::ItemIsMovable);
    // The chosen circle is pure red during the move; from the settings it takes only the opacity.
    // The configured moved colour comes with the confirmation.
    QColor red(0xFF, 0, 0);
    red.setAlpha(ini.MovedBrushTrans);
    EXPECT_EQ(chosen->brush().color(), red);
    EXPECT_EQ(circle(2)->brush().color().alpha(), 50);
    EXPECT_GT(chosen->zValue(), circle(2)->zValue()) << "the chosen shot on top";

    const QRect dropped = drag(1, {40, 20});
    // The board's ObjectRect still holds the stored place here, so the drop is exactly that
    // rectangle plus the drag.
    EXPECT_EQ(dropped, window->board().shots()[0].ObjectRect.translated(40, 20));
    const QPointF at = DisplayPositionOf(window->board().geometry(), dropped);
    const QLocale german(QLocale::German, QLocale::Germany);
    // Writes the fewest digits that give the same number back, with a decimal comma: 2.5 becomes
    // "2,5" and 3.0 becomes "3".
    const auto shortest = [&german](double value) {
        return german.toString(value, 'g', QLocale::FloatingPointShortest);
    };
    const double ringwert =
        CalcRingwert(window->board().geometry(), at.x(), at.y(), false).ringwert;
    // The values are cut off, not rounded: 1.2348 mm shows as 1,234 and a ring value of 9.87 as
    // 9,8.
    EXPECT_EQ(window->stMessage->text(), QStringLiteral("X: %1 Y: %2 Ringwert: %3")
                                             .arg(shortest(std::trunc(at.x() * 1000) / 1000),
                                                  shortest(std::trunc(at.y() * 1000) / 1000),
                                                  shortest(std::trunc(ringwert * 10) / 10)));
    EXPECT_EQ(stored(koordinatenIdOf(1)).mooved, QStringLiteral("N")) << "nothing stored yet";

    // The arrow keys move it on: a pixel, with Shift a millimetre.
    QTest::keyClick(&view(), Qt::Key_Left);
    QTest::keyClick(&view(), Qt::Key_Up, Qt::ShiftModifier);
    // Image rows count downwards, so Up lowers y. Both key steps add to the dropped place.
    EXPECT_EQ(view().ShotRect(handleOf(1)), dropped.translated(-1, -kPixelsPerMm));
}

// Follows one confirmed move through the stored row, the shooter's total, the tables and the
// circle, and then loads the shooter again to see that the stored values lead back to the same
// rectangle.
TEST_F(MovingAShot, AConfirmedDisagShotIsStoredWhereItWasDroppedAndDrawnThereHatched) {
    openWith(kDisagShots, maschinentyp::DisagRM);
    const StoredShot before = stored(koordinatenIdOf(1));
    ASSERT_TRUE(chooseToMove(0));
    const QRect dropped = drag(1, {kPixelsPerMm, 0});  // 1 mm to the right
    ui.answers = {Answer::Yes};
    finishMove();

    EXPECT_EQ(ui.texts(QStringLiteral("ask")),
              QStringList{"Wollen Sie die Änderung wirklich übernehmen?"});
    const StoredShot after = stored(koordinatenIdOf(1));
    // The drop falls on whole pixels, hence the tolerance in millimetres. Shot 1 goes from x 1.5
    // to about 2.5.
    EXPECT_NEAR(after.x, before.x + 1, 0.05);
    EXPECT_NEAR(after.y, before.y, 0.05);
    EXPECT_EQ(after.mooved, QStringLiteral("J"));
    const QPointF at = DisplayPositionOf(window->board().geometry(), dropped);
    const RingwertTeiler value = CalcRingwert(window->board().geometry(), at.x(), at.y(), false);
    // Ring value and Teiler are worked out anew from the drop; the 9.5 and 150 of the delivery no
    // longer count.
    EXPECT_DOUBLE_EQ(after.ringwert, value.ringwert);
    EXPECT_DOUBLE_EQ(after.teiler, value.teiler);
    // The shooter's total has to be rewritten along with the shot, otherwise it would still count
    // the old value.
    EXPECT_DOUBLE_EQ(target.rowValue("RINGE", target.heim).toDouble(), wholeRingsStored());

    // The move is over; the circle is hatched, the row and the sums rewritten.
    EXPECT_FALSE(moveOpen());
    EXPECT_TRUE(window->acSchussBewegen->isEnabled());
    EXPECT_TRUE(window->stMessage->text().isEmpty());
    EXPECT_EQ(view().dragMode(), QGraphicsView::ScrollHandDrag);
    EXPECT_FALSE(circle(1)->flags() & QGraphicsItem::ItemIsMovable);
    EXPECT_EQ(circle(1)->brush().style(), Qt::DiagCrossPattern);
    EXPECT_EQ(window->sg1->item(0, 2)->text(), RingText(value.ringwert, false));
    EXPECT_EQ(window->sg1->item(0, 3)->text(), ZehntelText(value.ringwert, value.teiler, false));
    // Shot 2 stays at 9.0 and adds 9. Were the moved shot worth 8.7, the sum would be 8 + 9 = 17.
    EXPECT_EQ(window->sg2->item(1, 0)->text(), ScoreText(std::trunc(value.ringwert) + 9, false));
    EXPECT_TRUE(window->board().shots()[0].Moved);

    // Read again, the shot is where it was dropped, hatched in the moved colours.
    window->LoadActiveShooter();
    // The position has gone to the database and back, so a conversion that loses a pixel shows
    // here.
    EXPECT_EQ(view().ShotRect(handleOf(1)), dropped);
    EXPECT_EQ(circle(1)->brush().style(), Qt::DiagCrossPattern);
    QColor moved = WindowsColour(ini.MovedBrushColor);
    moved.setAlpha(ini.MovedBrushTrans);
    EXPECT_EQ(circle(1)->brush().color(), moved);
}

// Unlike the test above, this one looks at the colours straight after the confirmation, with no
// loading in between that could put them right.
TEST_F(MovingAShot, AConfirmedShotIsDrawnInTheMovedColoursAtOnce) {
    QColor movedFill = WindowsColour(ini.MovedBrushColor);
    movedFill.setAlpha(ini.MovedBrushTrans);
    // An older shot and the newest one; either is the current row's shot while it is moved.
    for (const int nr : {1, 2}) {
        SCOPED_TRACE(nr);
        // Without this the second round would load the first round's shots as well.
        target.season.dm.Execute(QStringLiteral("DELETE FROM KOORDINATEN"));
        openWith(kDisagShots, maschinentyp::DisagRM);
        ASSERT_TRUE(chooseToMove(nr - 1));
        drag(nr, {kPixelsPerMm, 0});
        ui.answers = {Answer::Yes};
        finishMove();
        ASSERT_FALSE(moveOpen());

        EXPECT_EQ(circle(nr)->brush().style(), Qt::DiagCrossPattern);
        EXPECT_EQ(circle(nr)->brush().color(), movedFill);
        EXPECT_EQ(circle(nr)->pen().color(), WindowsColour(ini.MovedPenColor));
        // 3 - nr is the other of the two shots: 2 for shot 1 and 1 for shot 2.
        EXPECT_EQ(circle(3 - nr)->brush().color().alpha(), ini.InActiveBrushTrans)
            << "the other shot is no longer dimmed";
    }
}

TEST_F(MovingAShot, TheKeyboardMovesAShotAndReturnFinishesTheMove) {
    openWith(kDisagShots, maschinentyp::DisagRM);
    const StoredShot before = stored(koordinatenIdOf(2));
    ASSERT_TRUE(chooseToMove(1));
    QWidget* keys = window->focusWidget();  // where the keyboard's keys go
    ASSERT_EQ(keys, &view());
    QTest::keyClick(keys, Qt::Key_Left, Qt::ShiftModifier);  // 1 mm to the left
    ui.answers = {Answer::Yes};
    // Return in the view has to do what the toolbar button does, with the same question.
    QTest::keyClick(keys, Qt::Key_Return);

    EXPECT_EQ(ui.texts(QStringLiteral("ask")),
              QStringList{"Wollen Sie die Änderung wirklich übernehmen?"});
    EXPECT_FALSE(moveOpen());
    const StoredShot after = stored(koordinatenIdOf(2));
    EXPECT_NEAR(after.x, before.x - 1, 0.05);
    EXPECT_NEAR(after.y, before.y, 0.05);
    EXPECT_EQ(after.mooved, QStringLiteral("J"));
    // Without a move Return asks nothing.
    QTest::keyClick(keys, Qt::Key_Return);
    // `ui` keeps the earlier question, so a count that is still 1 means the second Return asked
    // nothing.
    EXPECT_EQ(ui.texts(QStringLiteral("ask")).size(), 1);
}

// The stored axes are swapped and reversed against the picture: the delivered x 100, y 200 stands
// for the display position (-2, -1) in millimetres. Storing has to be the exact reverse of
// reading, or the circle would jump at the next loading.
TEST_F(MovingAShot, ATurnedSam4000ShotIsStoredSoThatReadingItAgainDrawsItWhereItWasDropped) {
    // Air rifle targets are turned: SAM4000 shots are stored in 1/100 mm, turned.
    openWith({{1, 9.0, 200, 100, 200, 0}}, maschinentyp::SAM4000);
    ASSERT_TRUE(chooseToMove(0));
    const QRect dropped = drag(1, {30, -50});
    ui.answers = {Answer::Yes};
    finishMove();

    const StoredShot after = stored(koordinatenIdOf(1));
    const QPointF at = DisplayPositionOf(window->board().geometry(), dropped);
    // A display y of -1 mm gives the stored x 100. The tolerance is tiny because the expected
    // value comes from the dropped rectangle itself, so no pixel rounding lies between.
    EXPECT_NEAR(after.x, -100 * at.y(), 1e-6);
    EXPECT_NEAR(after.y, -100 * at.x(), 1e-6);
    window->LoadActiveShooter();
    EXPECT_EQ(view().ShotRect(handleOf(1)), dropped);
}

TEST_F(MovingAShot, FinishingWithoutADragOrAnsweringNoKeepsTheMoveOpenAndTheRowAsStored) {
    openWith(kDisagShots, maschinentyp::DisagRM);
    const StoredShot before = stored(koordinatenIdOf(2));
    ASSERT_TRUE(chooseToMove(1));
    // Finishing needs a changed position; without one the move stays open and no question comes
    // up.
    finishMove();
    EXPECT_TRUE(ui.texts(QStringLiteral("ask")).isEmpty()) << "not dragged: nothing happens";
    EXPECT_TRUE(moveOpen());

    const QRect dropped = drag(2, {-60, 0});
    ui.answers = {Answer::No};
    finishMove();
    EXPECT_EQ(ui.texts(QStringLiteral("ask")).size(), 1);
    EXPECT_TRUE(moveOpen());
    // No refuses the storing, not the drag: the circle stays at the drop and can be dragged on or
    // confirmed later.
    EXPECT_EQ(view().ShotRect(handleOf(2)), dropped);
    const StoredShot after = stored(koordinatenIdOf(2));
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
    EXPECT_EQ(after.mooved, QStringLiteral("N"));

    // The drag from before still counts, so a Yes now stores it without touching the circle again.
    ui.answers = {Answer::Yes};
    finishMove();
    EXPECT_EQ(stored(koordinatenIdOf(2)).mooved, QStringLiteral("J"));
}

TEST_F(MovingAShot, AShotDraggedOutsideTheOneRingCountsNothing) {
    // The target's centre lies this many millimetres from the image's left edge, so the second
    // case drops the shot 10 mm beyond the right edge.
    const double half = GeometryFor(scheibentyp::Gewehr10m)->size / 2;
    const struct {
        const char* where;
        double mm;  // to the right of the centre
    } cases[] = {{"outside the 1 ring", 30}, {"outside the image", half + 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        target.season.dm.Execute(QStringLiteral("DELETE FROM KOORDINATEN"));
        openWith(kDisagShots, maschinentyp::DisagRM);
        ASSERT_TRUE(chooseToMove(0));
        const QRect before = view().ShotRect(handleOf(1));
        // The left edge the circle needs for its centre to lie c.mm right of the middle. With a
        // half of 40 and a calibre of 4, 30 mm would give 40 + 30 - 2 = 68 mm from the image's
        // left edge.
        const int to = MmToPixels(c.mm + half - window->board().geometry().calibre / 2);
        drag(1, {to - before.left(), 0});
        ui.answers = {Answer::Yes};
        finishMove();
        EXPECT_EQ(stored(koordinatenIdOf(1)).ringwert, 0);
        EXPECT_EQ(window->sg1->item(0, 2)->text(), QStringLiteral("0"));
        // The moved shot adds 0 and shot 2 its 9.
        EXPECT_DOUBLE_EQ(target.rowValue("RINGE", target.heim).toDouble(), 9);
    }
}

// Both saving the layout and loading the shooter drop an open move without a question, and the
// unconfirmed drag must leave no trace in the row.
TEST_F(MovingAShot, SettingUpTheTargetAgainEndsAMove) {
    openWith(kDisagShots, maschinentyp::DisagRM);
    ASSERT_TRUE(chooseToMove(0));
    drag(1, {20, 20});
    window->acSpeichern->trigger();  // the series layout saved: the target set up again
    EXPECT_FALSE(moveOpen());
    EXPECT_TRUE(window->acSchussBewegen->isEnabled());
    EXPECT_EQ(view().dragMode(), QGraphicsView::ScrollHandDrag);
    EXPECT_EQ(stored(koordinatenIdOf(1)).mooved, QStringLiteral("N"));

    // Choosing the shooter again draws the stored place; a new move can start.
    window->ChooseShooter(Side::Heim, 0);
    // Takes the other shot this time, to show that nothing of the ended move blocks a new one.
    EXPECT_TRUE(chooseToMove(1));
    EXPECT_TRUE(moveOpen());
    window->LoadActiveShooter();
    EXPECT_FALSE(moveOpen());
}

// A move belongs to the shooter whose shot it is. If it outlived the change of shooter, a later
// confirmation could write to a row that is no longer on the screen, so the test tries to confirm
// after the change and compares both shooters' data.
TEST_F(MovingAShot, AnotherShooterEndsTheMoveAlsoWhenTheirTargetCannotBeShown) {
    const QString refused = QStringLiteral(
        "Bitte tragen Sie die \"Anzahl der Serien\" und die \"Schuss pro Serie ein\"");
    const struct {
        const char* why;
        std::function<void()> chooseGuest;
        QString kind;
        QStringList texts;
        int activeAfter;  // -1: the guest's target could not be shown either
    } cases[] = {
        {"a layout of 0 series refused",
         [this] {
             typeOver(window->edSerien, QStringLiteral("0"));
             clickButton("tbSerien", window->acSpeichern);
             EXPECT_FALSE(moveOpen()) << "saving the layout ends the move";
             EXPECT_EQ(view().ShotRect(handleOf(1)), window->board().shots()[0].ObjectRect)
                 << "the circle back where stored";
             chooseShooter(window->grGast);
         },
         QStringLiteral("info"),
         {refused},
         target.gast},
        {"the database away",
         [this] {
             // The connection is away only while the guest is chosen; it has to be back before the
             // checks below read the rows.
             target.season.dm.Disconnect();
             chooseShooter(window->grGast);
             target.season.dm.Reconnect();
         },
         QStringLiteral("error"),
         {QStringLiteral("Es besteht keine Verbindung zur Datenbank.")},
         -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        target.season.dm.Execute(QStringLiteral("DELETE FROM KOORDINATEN"));
        // The first case saves a layout of 0 series, so the second needs the 4 series of 10 put
        // back.
        target.setCompetition(1, 4, 10);
        openWith(kDisagShots, maschinentyp::DisagRM);
        // The guest's result was typed in by hand; there are no shots behind it.
        target.season.dm.Execute(
            QStringLiteral("UPDATE ERGEBNISMELDUNG SET RINGE = 287 WHERE ERGEBNISMELDUNGID = :ID"),
            {{QStringLiteral("ID"), target.gast}});
        const double heimRinge = target.rowValue("RINGE", target.heim).toDouble();
        const StoredShot before = stored(koordinatenIdOf(1));
        ASSERT_TRUE(chooseToMove(0));
        drag(1, {0, 40});
        // Leaves only the messages that the change of shooter brings.
        ui.entries.clear();

        c.chooseGuest();
        ASSERT_EQ(window->activeShooter(), c.activeAfter);
        EXPECT_EQ(ui.texts(c.kind), c.texts);
        EXPECT_FALSE(moveOpen());
        EXPECT_TRUE(window->board().shots().isEmpty()) << "no home shooter's shot left";
        // Neither the button nor Return confirms anything.
        ui.answers = {Answer::Yes};
        finishMove();
        QTest::keyClick(&view(), Qt::Key_Return);
        // A Yes lay ready, so a question asked by mistake would have been accepted and would also
        // show in the rows compared below.
        EXPECT_TRUE(ui.texts(QStringLiteral("ask")).isEmpty());

        const StoredShot after = stored(koordinatenIdOf(1));
        EXPECT_EQ(after.y, before.y);
        EXPECT_EQ(after.mooved, QStringLiteral("N"));
        EXPECT_DOUBLE_EQ(target.rowValue("RINGE", target.heim).toDouble(), heimRinge);
        // The guest has no stored shots, and showing an empty target must not replace the typed
        // result with a sum of 0.
        EXPECT_DOUBLE_EQ(target.rowValue("RINGE", target.gast).toDouble(), 287);
    }
}

TEST_F(MovingAShot, SpeedZeroEndsAReplaySoThatAShotCanBeMoved) {
    openWith(kDisagShots, maschinentyp::DisagRM);
    // The replay has to be running before the bar goes to 0, so the bar must start above 0.
    ASSERT_GT(window->tbSpeed->value(), 0);
    clickButton("tbScheibe", window->acRunAnimation);
    ASSERT_TRUE(window->board().replaying());

    // Home takes a slider to its minimum, here 0.
    QTest::keyClick(window->tbSpeed, Qt::Key_Home);  // the speed bar to 0
    ASSERT_EQ(window->tbSpeed->value(), 0);
    EXPECT_FALSE(window->board().replaying());
    // A timer left running could go on drawing shots during the move that follows.
    EXPECT_FALSE(window->board().timerActive());
    EXPECT_EQ(window->sg1->item(1, 0)->text(), QStringLiteral("2")) << "the shots listed again";

    ASSERT_TRUE(chooseToMove(0));
    EXPECT_TRUE(moveOpen());
    drag(1, {kPixelsPerMm, 0});
    ui.answers = {Answer::Yes};
    finishMove();
    EXPECT_EQ(stored(koordinatenIdOf(1)).mooved, QStringLiteral("J"));
}

// The question is answered with Yes and only the writing fails. The drag must survive that, so
// that the user can confirm again once the database is back.
TEST_F(MovingAShot, AMoveThatCannotBeStoredStaysOpenWithTheRowUnchanged) {
    openWith(kDisagShots, maschinentyp::DisagRM);
    const StoredShot before = stored(koordinatenIdOf(1));
    ASSERT_TRUE(chooseToMove(0));
    const QRect dropped = drag(1, {0, 40});
    target.season.dm.Disconnect();
    ui.answers = {Answer::Yes};
    finishMove();
    // Reconnects before the checks, since stored() reads over the same connection.
    target.season.dm.Reconnect();

    EXPECT_EQ(ui.texts(QStringLiteral("error")),
              QStringList{"Es besteht keine Verbindung zur Datenbank."});
    EXPECT_TRUE(moveOpen());
    EXPECT_EQ(view().ShotRect(handleOf(1)), dropped);
    // The board may mark a shot as moved only when the row has been written, or the two would
    // disagree.
    EXPECT_FALSE(window->board().shots()[0].Moved);
    const StoredShot after = stored(koordinatenIdOf(1));
    EXPECT_EQ(after.y, before.y);
    EXPECT_EQ(after.mooved, QStringLiteral("N"));

    // With the database back the same confirmation stores it.
    ui.answers = {Answer::Yes};
    finishMove();
    EXPECT_FALSE(moveOpen());
    // The 40 pixels down are 2 mm, and DISAG's Y points upwards, so y falls from 0 to about -2.
    EXPECT_NEAR(stored(koordinatenIdOf(1)).y, before.y - 2, 0.05);
}

}  // namespace

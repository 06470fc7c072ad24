/*
 * Tests the board that turns delivered or loaded shots into ellipses on the target, rows in the
 * shot table and columns of series totals. Shots enter through Enqueue and PlayQueue, which draw
 * at once at speed 0 and one per timer tick otherwise, or through LoadShots for stored ones.
 * Clicking a row, choosing a series column or replaying then changes which shots are visible or
 * active. The tests call TimerTick themselves, so they don't wait for real time. Expected texts
 * use German number format.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGraphicsEllipseItem>
#include <QGraphicsLineItem>
#include <QImage>
#include <QLocale>

#include <cmath>
#include <limits>

#include "support/scripted_interaction.h"
#include "target/target_board.h"
#include "target/target_view.h"

using namespace ovilar;
using namespace ovilar::test;

namespace {

// The board on the real graphics view, offscreen, with 4 series of 10 air rifle shots.
class Board : public ::testing::Test {
protected:
    // The German locale gives the decimal commas in the expected texts. Speed 0 makes deliver
    // finish drawing before it returns.
    Board() : board(view) {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        view.resize(700, 700);
        board.SetSpeed(0);
        setup(1, 4, 10);
    }
    // The default locale is global to the process, so it is put back for the tests that follow.
    ~Board() override { QLocale::setDefault(QLocale::c()); }

    TargetBoard::Setup setup(int type, int serien, int schuss, bool zehntel = false) {
        return board.SetupTarget(type, serien, schuss, zehntel, ShotColours{});
    }

    // A delivered DISAG RM shot (mm, Y upwards) with a stored row.
    TVisualShotRecord shot(double ringwert, double x = 0.5, double y = 0.5, double teiler = 70) {
        TVisualShotRecord s;
        s.KoordinatenId = ++nextId;
        s.X = x;
        s.Y = y;
        s.Ringwert = ringwert;
        s.Teiler = teiler;
        s.Scheibentyp = 1;
        s.Scheibedrehen = QStringLiteral("J");
        s.Maschinentyp = maschinentyp::DisagRM;
        return s;
    }
    // Complete on return only at speed 0. At other speeds PlayQueue merely starts the timer, and
    // the shots appear with later ticks.
    void deliver(QList<double> ringwerte) {
        TVisualShotArray shots;
        for (double r : ringwerte)
            shots.append(shot(r));
        board.Enqueue(shots);
        board.PlayQueue();
    }

    // One entry per shot on the board in shot order, hidden ones included, so the list can be
    // compared with the whole delivery.
    QList<bool> visibility() const {
        QList<bool> result;
        for (const TShotRecord& s : board.shots())
            result.append(view.shotItem(s.ObjectHandle)->isVisible());
        return result;
    }
    QStringList cells(int row) const {
        const ShotTableRow& r = board.shotRows()[row];
        return {r.nr, r.richtung, r.ringwert, r.zehntel};
    }
    QColor fill(int shotIndex) const {
        return view.shotItem(board.shots()[shotIndex].ObjectHandle)->brush().color();
    }

    // The board is built on view, so view has to be declared before it; it then also outlives the
    // board on destruction.
    ScriptedInteraction ui;
    TargetView view;
    TargetBoard board;
    int nextId = 0;
};

TEST_F(Board, TenthShotClosesTheSeriesWithASumRow) {
    deliver(QList<double>(10, 9.8));
    // Ten shots plus the sum row. That row shows whole rings, 10 x 9 = 90, beside the tenths, 10 x
    // 9.8 = 98,0.
    ASSERT_EQ(board.shotRows().size(), 11);
    EXPECT_EQ(cells(0), (QStringList{"1", "", "9", "9,8"}));
    EXPECT_EQ(cells(10), (QStringList{"1.", "Serie", "90", "98,0"}));
    // One column per series begun, then "Ergebnis" at the end, so its index moves as series are
    // added.
    ASSERT_EQ(board.seriesColumns().size(), 2);
    EXPECT_EQ(board.seriesColumns()[0].title, QStringLiteral("Serie\n1"));
    EXPECT_EQ(board.seriesColumns()[0].value, QStringLiteral("90"));
    EXPECT_EQ(board.seriesColumns()[1].title, QStringLiteral("Ergebnis"));
    EXPECT_EQ(board.seriesColumns()[1].value, QStringLiteral("90"));
    EXPECT_TRUE(view.verticalCrosshair()->isVisible());
}

TEST_F(Board, TheEleventhShotStartsSeriesTwoAlone) {
    deliver(QList<double>(10, 9.8));
    deliver({10.9});
    // A new series hides the shots of the one before; they stay on the board and only their
    // visibility changes.
    EXPECT_EQ(visibility(), QList<bool>(10, false) << true);
    ASSERT_EQ(board.shotRows().size(), 1);
    EXPECT_EQ(cells(0), (QStringList{"11", "", "i- 10", "10,9"}));
    EXPECT_EQ(board.seriesColumns().size(), 3);
    // The total runs on over both series: 90 + 10 = 100.
    EXPECT_EQ(board.seriesColumns()[2].value, QStringLiteral("100"));
    EXPECT_FALSE(view.verticalCrosshair()->isVisible());
    EXPECT_EQ(board.shots().last().Serie, 2);
    EXPECT_EQ(board.shots().last().Nr, 11);
}

TEST_F(Board, TenthsScoringSumsTheValuesThemselves) {
    setup(1, 2, 3, true);
    deliver({9.8, 10.4, 10.9});
    EXPECT_EQ(cells(1)[2], QStringLiteral("i- 10,4"));
    // 9.8 + 10.4 + 10.9 = 31.1. With tenths scoring both value columns carry the same sum, while
    // whole rings would give 29.
    EXPECT_EQ(cells(3), (QStringList{"1.", "Serie", "31,1", "31,1"}));
    EXPECT_EQ(board.seriesColumns()[1].value, QStringLiteral("31,1"));
}

TEST_F(Board, AllSeriesInShowsEveryShotAndErgebnisListsThem) {
    // With three shots per series, the first four fill series 1 and begin series 2. The columns
    // are then series 1, series 2 and "Ergebnis", which puts "Ergebnis" at index 2.
    setup(1, 3, 3);
    deliver({9, 9, 9, 8});
    // While a series is missing, "Ergebnis" stands for the newest series.
    board.ChooseSeriesColumn(2);
    EXPECT_EQ(board.chosenSeries(), 2);
    EXPECT_EQ(board.gridItems().size(), 1);

    // Two shots complete series 2 and three fill series 3, so all 3 x 3 = 9 are in.
    deliver({8, 8, 7, 7, 7});
    EXPECT_EQ(visibility(), QList<bool>(9, true));
    board.ChooseSeriesColumn(3);  // "Ergebnis" with every series in: all shots
    // With three series, 4 is the value one past the last series and stands for all shots.
    EXPECT_EQ(board.chosenSeries(), 4);
    EXPECT_EQ(board.gridItems().size(), 9);
    EXPECT_EQ(board.shotRows().size(), 9);  // no sum rows in a full listing

    board.ChooseSeriesColumn(0);
    EXPECT_EQ(visibility(), QList<bool>(3, true) + QList<bool>(6, false));
    EXPECT_EQ(board.gridItems().size(), 3);
}

TEST_F(Board, AfterSetupBothTablesAreEmpty) {
    deliver({9, 9});
    // A new setup discards shots, rows, columns and queue, so nothing of an earlier target can mix
    // with the next one.
    setup(1, 4, 10);
    EXPECT_TRUE(board.shots().isEmpty());
    EXPECT_TRUE(board.shotRows().isEmpty());
    EXPECT_TRUE(board.seriesColumns().isEmpty());
    EXPECT_TRUE(board.queue().isEmpty());
}

TEST_F(Board, HighlightingChangesColoursOnly) {
    deliver({9, 9, 9});
    const ShotColours colours;
    EXPECT_EQ(fill(2).rgb(), QColor(0x00, 0xFF, 0x40).rgb());  // 0x40FF00 is blue-green-red
    // The transparency settings are used directly as the alpha of the fill. The newest shot is the
    // active one until a row is clicked.
    EXPECT_EQ(fill(2).alpha(), colours.activeTrans);
    EXPECT_EQ(fill(0).rgb(), QColor(0xC0, 0xC0, 0xC0).rgb());
    EXPECT_EQ(fill(0).alpha(), colours.inactiveTrans);

    board.ClickShotRow(0);
    EXPECT_EQ(fill(0).alpha(), colours.activeTrans);
    EXPECT_EQ(fill(2).alpha(), colours.inactiveTrans);
    auto* first = view.shotItem(board.shots()[0].ObjectHandle);
    // The active shot is raised above the others, so overlapping shots can't cover it.
    EXPECT_GT(first->zValue(), view.shotItem(board.shots()[2].ObjectHandle)->zValue());
    EXPECT_EQ(first->brush().style(), Qt::SolidPattern);
}

TEST_F(Board, MovedShotsKeepTheirHatchAndColours) {
    TInputRecord moved{7, 0.5, 0.5, 9.5, 70, true, 1, QStringLiteral("N"), 4, 1};
    TInputRecord plain{8, 1.5, 0.5, 9.1, 150, false, 1, QStringLiteral("N"), 4, 1};
    board.LoadShots(1, 4, 10, false, ShotColours{}, {moved, plain});
    // The plain shot came last and is active, so the moved one at index 0 first shows the colour
    // for moved shots.
    auto* item = view.shotItem(board.shots()[0].ObjectHandle);
    EXPECT_EQ(item->brush().style(), Qt::DiagCrossPattern);
    EXPECT_EQ(item->brush().color().rgb(), QColor(0xFF, 0x00, 0xFF).rgb());
    board.ClickShotRow(0);  // active: active colours, hatch stays
    EXPECT_EQ(item->brush().style(), Qt::DiagCrossPattern);
    EXPECT_EQ(item->brush().color().rgb(), QColor(0x00, 0xFF, 0x40).rgb());
}

TEST_F(Board, LoadingListsTheNewestSeriesOrAllOnceComplete) {
    TInputArray shots;
    // Only the first number, X and Teiler differ between these records, so no series number in
    // them can separate the shots. With ten per series, 15 shots give a full series 1 and five in
    // series 2.
    for (int i = 0; i < 15; ++i)
        shots.append({i + 1, 0.2 * i, 0, 9.0, 20.0 * i, false, 1, QStringLiteral("N"), 4, 1});
    board.LoadShots(1, 4, 10, false, ShotColours{}, shots);
    EXPECT_EQ(board.gridItems().size(), 5);
    EXPECT_EQ(visibility(), QList<bool>(10, false) + QList<bool>(5, true));

    shots = shots.mid(0, 10);
    // The same ten shots fill a layout of one series completely, which switches the list from the
    // newest series to all shots.
    board.LoadShots(1, 1, 10, false, ShotColours{}, shots);
    EXPECT_EQ(visibility(), QList<bool>(10, true));
    EXPECT_EQ(board.gridItems().size(), 10);  // N + 1: all shots, without a sum row
    EXPECT_EQ(board.shotRows().size(), 10);

    // More stored shots than the layout holds: the display shows the first S x N.
    board.LoadShots(1, 1, 5, false, ShotColours{}, shots);
    EXPECT_EQ(board.shots().size(), 5);
}

TEST_F(Board, QueueDrawsAtOnceOrOneShotPerTick) {
    // Zooming out first gives a known starting value, against which both the unchanged and the
    // enlarged zoom are compared.
    view.ZoomMax();
    const double fitted = view.zoom();
    deliver(QList<double>(10, 9.0));
    EXPECT_EQ(board.shots().size(), 10);
    EXPECT_FALSE(board.timerActive());
    EXPECT_DOUBLE_EQ(view.zoom(), fitted);  // speed 0 never zooms

    board.SetSpeed(5);
    TVisualShotArray shots;
    for (int i = 0; i < 3; ++i)
        shots.append(shot(9.0, 3.0 * i, 0, 300.0 * i));
    board.Enqueue(shots);
    board.PlayQueue();
    EXPECT_TRUE(board.timerActive());
    // The interval is the speed times 100: 500 at speed 5, and 300 at speed 3 in the replay test.
    EXPECT_EQ(board.timerInterval(), 500);
    // PlayQueue draws nothing itself at this speed; the first shot has to wait for the first tick.
    EXPECT_EQ(board.shots().size(), 10);
    board.TimerTick();
    EXPECT_EQ(board.shots().size(), 11);
    EXPECT_GT(view.zoom(), fitted);  // zoomed to the shots
    board.TimerTick();
    board.TimerTick();
    EXPECT_EQ(board.shots().size(), 13);
    // The timer stops in the tick that draws the last shot, without an extra empty tick.
    EXPECT_FALSE(board.timerActive());
}

TEST_F(Board, ReplayOfTheChosenSeries) {
    board.SetSpeed(0);
    deliver(QList<double>(10, 9.0));
    deliver({8, 8, 8});
    // A replay needs a running timer, so speed 0 refuses it and Animate returns false.
    EXPECT_FALSE(board.Animate());  // speed 0: nothing

    board.SetSpeed(3);
    board.ChooseSeriesColumn(1);  // series 2
    ASSERT_TRUE(board.Animate());
    EXPECT_TRUE(board.replaying());
    // A replay starts by hiding all 13 shots, not just the three of the chosen series, and by
    // emptying the shot table.
    EXPECT_EQ(visibility(), QList<bool>(13, false));
    EXPECT_TRUE(board.shotRows().isEmpty());
    EXPECT_EQ(board.timerInterval(), 300);
    for (int step = 1; step <= 3; ++step) {
        board.TimerTick();
        EXPECT_EQ(board.gridItems().size(), step);
        EXPECT_EQ(board.currentShotRow(), step - 1);
        // Series 2 begins at index 10, so step 1 activates index 9 + 1 = 10 and step 3 activates
        // index 12, the last one.
        EXPECT_EQ(board.activeHandle(), board.shots()[9 + step].ObjectHandle);
    }
    EXPECT_FALSE(board.replaying());
    EXPECT_FALSE(board.timerActive());
    EXPECT_EQ(board.shotRows().size(), 3);  // no sum row while replaying
    EXPECT_TRUE(view.verticalCrosshair()->isVisible());
    // At the end the view is that of the chosen series again, with the ten shots of series 1
    // hidden.
    EXPECT_EQ(visibility(), QList<bool>(10, false) + QList<bool>(3, true));
}

TEST_F(Board, ReplayStopsForSpeedZeroAndForADelivery) {
    deliver({9, 9, 9});
    board.SetSpeed(2);
    // No series was chosen: the newest one is replayed.
    ASSERT_TRUE(board.Animate());
    board.TimerTick();
    // Speed 0 abandons the replay instead of pausing it, so raising the speed afterwards does not
    // restart the timer.
    board.SetSpeed(0);
    EXPECT_FALSE(board.timerActive());
    board.SetSpeed(2);
    EXPECT_FALSE(board.timerActive());  // not resumed
    ASSERT_TRUE(board.Animate());       // started again from the first shot
    board.TimerTick();
    EXPECT_EQ(board.gridItems().size(), 1);

    // Enqueue alone ends the replay. The timer then serves the queue, and one tick adds the new
    // shot as the fourth.
    board.Enqueue({shot(10.0)});  // a delivery ends the replay at the shot reached
    EXPECT_FALSE(board.replaying());
    board.PlayQueue();
    board.TimerTick();
    EXPECT_EQ(board.shots().size(), 4);
    EXPECT_FALSE(board.timerActive());
}

TEST_F(Board, TeilerLinesFollowTheToggle) {
    deliver({9.8});
    board.SetShowTeiler(true);
    // The Teiler goes on a second line of the tenths cell with two decimals. Existing rows are
    // refreshed at once, with no new shot needed.
    EXPECT_EQ(cells(0)[3], QStringLiteral("9,8\n70,00"));
    board.SetShowTeiler(false);
    EXPECT_EQ(cells(0)[3], QStringLiteral("9,8"));
}

TEST_F(Board, BadSetupsAndBadShots) {
    // Each refused setup returns its reason and shows one message, so three calls leave three
    // texts in this order.
    EXPECT_EQ(setup(1, 0, 10), TargetBoard::Setup::SeriesMissing);
    EXPECT_EQ(setup(7, 4, 10), TargetBoard::Setup::TypeUndefined);
    EXPECT_EQ(setup(0, 4, 10), TargetBoard::Setup::TypeUndefined);
    EXPECT_EQ(ui.texts(QStringLiteral("info")),
              (QStringList{"Bitte tragen Sie die \"Anzahl der Serien\" und die \"Schuss pro Serie "
                           "ein\"",
                           "Scheibentyp nicht definiert", "Scheibentyp nicht definiert"}));

    constexpr double inf = std::numeric_limits<double>::infinity();
    // A speed above 0 and automatic zoom make the zoom work with the huge and infinite coordinates
    // below as well.
    board.SetSpeed(5);
    board.SetAutoZoom(true);
    board.Enqueue({shot(0, 1e300, -1e300, 1e300), shot(0, -inf, inf, inf)});
    // Called without PlayQueue: a tick takes the next queued shot whether or not the timer was
    // started.
    board.TimerTick();
    board.TimerTick();
    EXPECT_EQ(board.shots().size(), 2);
    EXPECT_EQ(cells(1)[2], QStringLiteral("0"));
}

TEST_F(Board, TheTargetIsDrawnOnceAndEachShotAddsOneObject) {
    const int target = view.objectCount();
    // Frame, 10 rings, 8 numbers four times, 2 crosshair lines.
    EXPECT_EQ(target, 1 + 10 + 32 + 2);
    deliver({9, 9, 9});
    EXPECT_EQ(view.objectCount(), target + 3);
    board.ClickShotRow(1);
    EXPECT_EQ(view.objectCount(), target + 3);
}

// Pictures of the four targets with a few shots, the last one moved; written to
// $OVILAR_TARGET_IMAGES when set, and checked at a few pixels here.
TEST_F(Board, EachTargetTypeRendersToScale) {
    const QString folder = qEnvironmentVariable("OVILAR_TARGET_IMAGES");
    for (int type = 1; type <= 4; ++type) {
        const TargetGeometry g = *GeometryFor(type);
        // Positions are given in ring widths so that the same pattern suits all four targets. The
        // Teiler is about 100 times the distance from the centre: the third shot lies sqrt(9 + 4)
        // = 3.6 widths out, hence 360 * w.
        const double w = g.ringWidth;
        TInputArray shots{{1, 0, 0, 10.9, 0, false, type, "N", 4, 1},
                          {2, 1.5 * w, 0.5 * w, 9.1, 160 * w, false, type, "N", 4, 1},
                          {3, -3 * w, -2 * w, 7.0, 360 * w, false, type, "N", 4, 1},
                          {4, 0.5 * w, 4 * w, 6.0, 400 * w, true, type, "N", 4, 1}};
        board.LoadShots(type, 4, 10, false, ShotColours{}, shots);
        // Rendering at the geometry's own size makes image pixels match MmToPixels and ObjectRect,
        // which the checks below rely on.
        const int S = g.imageSize();
        const QImage image = view.RenderImage(S);
        if (!folder.isEmpty())
            image.save(QDir(folder).filePath(QStringLiteral("scheibe_typ%1.png").arg(type)));
        // Corner: white paper; the middle of the first black ring band, away from the numbers
        // on the axes: black.
        EXPECT_EQ(image.pixelColor(3, 3), QColor(Qt::white)) << type;
        const auto firstBlack =
            std::find_if(g.rings.begin(), g.rings.end(),
                         [](const TargetRing& r) { return r.kind == RingKind::Black; });
        // The outer radius less half a ring width is the middle of the band. Dividing by the
        // square root of two gives the equal X and Y offsets of a point on the diagonal.
        const double r = (firstBlack->diameter / 2 - w / 2) / std::sqrt(2.0);
        // Image Y grows downwards, so adding r to X and subtracting it from Y samples the upper
        // right.
        EXPECT_EQ(
            image.pixelColor(MmToPixels(g.centre() + r), MmToPixels(g.centre() - r)).lightness(), 0)
            << type;
        // The moved shot is the active one after loading: green (hatched) where it lies.
        const QRect active = board.shots().last().ObjectRect.adjusted(10, 10, -10, -10);
        int green = 0;
        for (int x = active.left(); x <= active.right(); ++x)
            for (int y = active.top(); y <= active.bottom(); ++y)
                green += image.pixelColor(x, y).green() > 150 && image.pixelColor(x, y).red() < 100;
        // The hatch leaves gaps and the ellipse does not fill its rectangle, so a tenth of the
        // pixels being green is enough.
        EXPECT_GT(green, active.width() * active.height() / 10) << type;
    }
}

}  // namespace

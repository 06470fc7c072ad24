// "Statistik": opened from the "Programm" menu, driven with keys and the mouse, printed and saved
// as a picture, on the demo season.
#include <gtest/gtest.h>

#include <QChart>
#include <QChartView>
#include <QImage>
#include <QLineSeries>
#include <QPrinter>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QValueAxis>

#include <cmath>
#include <iostream>

#include "app/statistik_window.h"
#include "main_window_fixture.h"
#include "print/test_print_pdf.h"
#include "support/small_disk.h"

using namespace ovilar;

namespace {

using MainWindow = test::MainWindowTest;

// Gives back the points of the chart's only series. Any other number of series is reported with
// ADD_FAILURE, because the ASSERT macros need a function returning void. The empty list then makes
// the caller's comparison fail too, unless the shooter has no rounds.
QList<QPointF> shownPoints(const TfrStatistik& window) {
    const QList<QAbstractSeries*> series = window.chartView->chart()->series();
    if (series.size() != 1) {
        ADD_FAILURE() << "the chart shows " << series.size() << " series";
        return {};
    }
    // The cast is unchecked and relies on the window drawing the rounds as a QLineSeries.
    return static_cast<QLineSeries*>(series.first())->points();
}

// Builds the points the chart should show: the round's number on x, its rings on y, in the order
// of the shooter's rounds. Round 3 with 372 rings becomes (3, 372). Comparing the whole list
// therefore checks the order and the number of points as well.
QList<QPointF> roundsOf(const ShooterStatistics& shooter) {
    QList<QPointF> points;
    for (const ShooterRound& round : shooter.rounds)
        points << QPointF(round.durchgangNr, round.ringe);
    return points;
}

// The list's chosen row, the shooter it stands for and the chart and rounds table that show him.
void expectShown(const TfrStatistik& window, int row) {
    // Puts the row into each failure message, since one test calls this helper for several rows.
    SCOPED_TRACE(row);
    EXPECT_EQ(window.grSchuetzen->currentIndex().row(), row);
    const ShooterStatistics* shooter = window.selectedShooter();
    // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
    ASSERT_NE(shooter, nullptr);
    // Compares addresses, not contents: the chosen shooter must be the very element of
    // statistics() at this index, so the list has to keep the order of statistics().
    EXPECT_EQ(shooter, &window.statistics()[row]);
    EXPECT_EQ(window.grSchuetzen->model()->index(row, 1).data().toInt(), shooter->passNr);
    EXPECT_EQ(shownPoints(window), roundsOf(*shooter));
    EXPECT_EQ(window.grDurchgaenge->model()->rowCount(), shooter->count());
}

// Presses the action's button on the first toolbar found in the window. A real click is used
// instead of triggering the action, so an action without a button fails here, and a disabled
// button would ignore the click.
void click(QWidget* window, QAction* action) {
    auto* bar = window->findChild<QToolBar*>();
    ASSERT_NE(bar, nullptr);
    QWidget* button = bar->widgetForAction(action);
    ASSERT_NE(button, nullptr) << action->text().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
}

TEST_F(MainWindow, StatistikFromTheMenuFollowsArrowsAndMouseAndClosesWithEscape) {
    auto window = makeWindow();
    ASSERT_TRUE(window->FormCreate());
    showActive(window.get());
    EXPECT_EQ(window->acStatistik->text(), QStringLiteral("Statistik"));
    EXPECT_EQ(window->acStatistik->toolTip(),
              QStringLiteral("Ergebnisse der Schützen des Vereins"));
    // Read straight from the season, apart from the window, so the number of shooters in the list
    // can be compared with it.
    const QList<ShooterStatistics> expected = ReadShooterStatistics(season.dm, 1201);
    // The steps below visit rows 0, 1 and 2, so fewer than three shooters would leave nothing to
    // click.
    ASSERT_GE(expected.size(), 3);

    // Set only when the steps below run. Without the check at the end, a window that never came up
    // would let the test pass with nothing looked at.
    bool opened = false;
    // Arranged before the menu is chosen, because choosing the entry opens a modal window and
    // these steps have to run while it is open.
    test::whenThere(
        window.get(), [] { return qobject_cast<TfrStatistik*>(QApplication::activeModalWidget()); },
        [&](QWidget* widget) {
            auto& statistik = *static_cast<TfrStatistik*>(widget);
            opened = true;
            QApplication::setActiveWindow(&statistik);
            EXPECT_TRUE(QTest::qWaitForWindowActive(&statistik));
            EXPECT_EQ(statistik.windowTitle(), QStringLiteral("Statistik"));
            EXPECT_EQ(QApplication::focusWidget(), statistik.grSchuetzen);
            // Every column of the list in sight, without scrolling sideways.
            EXPECT_EQ(statistik.grSchuetzen->horizontalScrollBar()->maximum(), 0);
            EXPECT_EQ(statistik.statistics().size(), expected.size());
            expectShown(statistik, 0);

            // Keys go to whatever holds the focus, not to the list by name, so the test also
            // notices when the focus has left the list.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            expectShown(statistik, 1);
            // Down and Up together pass through row 2 and must come back to row 1, with chart and
            // rounds following.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
            expectShown(statistik, 1);

            QTableView* list = statistik.grSchuetzen;
            // visualRect gives coordinates of the viewport, so the click goes to the viewport and
            // not to the table itself.
            const QRect third = list->visualRect(list->model()->index(2, 0));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, third.center());
            expectShown(statistik, 2);
            EXPECT_EQ(QApplication::focusWidget(), list);

            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            // If Escape did nothing, the window is closed here, since a modal window left open
            // would keep the test from going on.
            if (statistik.isVisible()) {
                ADD_FAILURE() << "Escape did not close the window";
                statistik.reject();
            }
        });
    chooseInProgramMenu(window.get(), window->acStatistik);
    EXPECT_TRUE(opened);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// The window on its own, as the main window opens it for SV Altdorf.
class StatistikWindow : public ::testing::Test {
protected:
    // The members are built before this body runs, so the season is there when the club's short
    // name is read from it. Both values are set before a test creates its window; number and name
    // appear in the printed heading "Statistik 1201 SV Altdorf: ".
    StatistikWindow() {
        season.dm.VereinNr = 1201;
        season.dm.VereinKurzname = season.dm.GetVerein(1201);
    }
    // Has to run before keys are sent through QApplication::focusWidget(), which is null as long
    // as no window is active.
    static void showActive(QWidget& window) {
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    test::TempSeason season{test::DemoAt(Tdm1::ExpectedDBVersion)};
    test::ScriptedInteraction ui;
};

// An average as the window shows it: two decimals, decimal comma, no thousands separator.
QString shownAverage(double average) {
    QLocale german(QLocale::German, QLocale::Germany);
    // Without this option 1234.5 would become "1.234,50" instead of "1234,50".
    german.setNumberOptions(QLocale::OmitGroupSeparator);
    return german.toString(average, 'f', 2);
}

// Franz Öttl shoots 372, 373, 373 and 373 in four of the club's own home reports: 372,75 on
// average. Every shooter's average shows two decimals, and the rings axis of every chart steps
// in round numbers from a step to a step, with room around the rings.
TEST_F(StatistikWindow, AveragesShowTwoDecimalsAndTheRingsAxisStepsInRoundNumbers) {
    // One above the highest pass number, so the new shooter cannot share a pass with an existing
    // one.
    const int passNr = season.value(QStringLiteral("SELECT MAX(PASSNR) + 1 FROM PAESSE")).toInt();
    // MAX without GROUP BY yields exactly one row, so exactly one pass is added, with the next
    // PASSID.
    season.dm.Execute(QStringLiteral("INSERT INTO PAESSE (PASSID, PASSNR, SCHUETZE, VEREINSNR, "
                                     "KURZNAME, ZWEITVEREINSNR) SELECT MAX(PASSID) + 1, :P, :S, "
                                     "1201, 'SV Altdorf', 0 FROM PAESSE"),
                      {{QStringLiteral("P"), passNr}, {QStringLiteral("S"), "Öttl, Franz"}});
    // Takes the four lowest rounds in which the club reports its own home match; the lines added
    // below are home lines ('H') to match.
    QSqlQuery reports = season.dm.Execute(QStringLiteral(
        "SELECT FIRST 4 ERGEBNISHEADERID FROM ERGEBNISMELDUNGHEADER WHERE VEREINSNR = 1201 AND "
        "HEIM_VEREINSNR = 1201 ORDER BY DURCHGANGNR"));
    QList<int> headers;
    while (reports.next())
        headers << reports.value(0).toInt();
    // The expected average holds for exactly four results.
    ASSERT_EQ(headers.size(), 4);
    // The first report gets 372 rings and the other three 373: 372 + 3 * 373 = 1491, and 1491 / 4
    // = 372,75.
    for (int i = 0; i < 4; ++i)
        season.dm.Execute(
            QStringLiteral("INSERT INTO ERGEBNISMELDUNG (ERGEBNISMELDUNGID, ERGEBNISHEADERID, "
                           "ERGEBNISTYP, PASSNR, RINGE, AK, ST, MW) SELECT MAX(ERGEBNISMELDUNGID) "
                           "+ 1, :H, 'H', :P, :R, 'N', 'N', 'N' FROM ERGEBNISMELDUNG"),
            {{QStringLiteral("H"), headers[i]},
             {QStringLiteral("P"), passNr},
             {QStringLiteral("R"), i == 0 ? 372 : 373}});

    TfrStatistik window(season.dm);
    showActive(window);
    const QAbstractItemModel* list = window.grSchuetzen->model();
    bool oettlShown = false;
    for (int row = 0; row < list->rowCount(); ++row) {
        SCOPED_TRACE(row);
        // Row 0 is already chosen when the window opens. From then on one Down per pass keeps the
        // selection in step with the loop.
        if (row > 0)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        const ShooterStatistics* shooter = window.selectedShooter();
        ASSERT_EQ(shooter, &window.statistics()[row]);
        const QString average = list->index(row, 3).data().toString();
        EXPECT_EQ(average, shownAverage(shooter->average));
        if (shooter->passNr == passNr) {
            oettlShown = true;
            EXPECT_EQ(average, QStringLiteral("372,75"));
        }

        const QList<QAbstractAxis*> axes = window.chartView->chart()->axes(Qt::Vertical);
        ASSERT_EQ(axes.size(), 1);
        const auto* axis = qobject_cast<const QValueAxis*>(axes.first());
        ASSERT_NE(axis, nullptr);
        // With fewer than two ticks the division below would have no interval to divide by.
        ASSERT_GE(axis->tickCount(), 2);
        // The distance between two ticks: an axis from 370 to 375 with 6 ticks has 5 intervals and
        // a step of 1.
        const double step = (axis->max() - axis->min()) / (axis->tickCount() - 1);
        const QList<double> roundSteps = {1, 2, 5, 10, 20, 25, 50, 100};
        EXPECT_TRUE(roundSteps.contains(step)) << step;
        // The minimum must be a multiple of the step: 370 with step 5 leaves 0, 372 would leave 2.
        // The maximum lies whole steps above it and so is a multiple too.
        EXPECT_DOUBLE_EQ(std::remainder(axis->min(), step), 0) << axis->min();
        EXPECT_EQ(axis->labelFormat(), QStringLiteral("%d"));
        for (const QPointF& point : shownPoints(window)) {
            // Strict comparisons, so a point on the upper or lower edge of the chart fails.
            EXPECT_GT(point.y(), axis->min());
            EXPECT_LT(point.y(), axis->max());
        }
    }
    // Guards the check of 372,75, which is skipped when his pass never turns up in the list.
    EXPECT_TRUE(oettlShown);
}

TEST_F(StatistikWindow, DruckenPrintsTheChosenShootersChartAndRounds) {
    TfrStatistik window(season.dm);
    showActive(window);
    // Moves off the first row, so a print that ignored the selection would show the wrong shooter.
    QTest::keyClick(window.grSchuetzen, Qt::Key_Down);
    const ShooterStatistics* shooter = window.selectedShooter();
    ASSERT_NE(shooter, nullptr);
    ASSERT_EQ(shooter, &window.statistics()[1]);

    const QString pdf = season.home.path() + QStringLiteral("/statistik.pdf");
    int dialogs = 0;
    // Stands in for the print dialog: it sends the output to a PDF file and returns true as a
    // confirming user would. The counter shows that the user is asked exactly once.
    window.printDialog = [&](QPrinter& printer, QWidget*) {
        ++dialogs;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    };
    click(&window, window.acDrucken);
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(ui.texts(QStringLiteral("error")).isEmpty());

    const QString text = test::pdfText(pdf);
    const QString title = QStringLiteral("%1 (%2)").arg(shooter->schuetze).arg(shooter->passNr);
    // Once above the chart and once as the chart's title.
    EXPECT_EQ(text.count(title), 2) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Statistik 1201 SV Altdorf: ") + title));
    for (const ShooterRound& round : shooter->rounds) {
        const QString date = round.wettkampftag.toString(QStringLiteral("dd.MM.yyyy"));
        // Finds the printed line by the round's date and compares it word by word, so the spacing
        // between columns does not matter but their order does: round, date, team, rings.
        // Splitting the team's name the same way allows for names of several words.
        EXPECT_EQ(test::wordsOf(test::lineWith(text, date)),
                  QStringList({QString::number(round.durchgangNr), date}) +
                      test::wordsOf(round.mannschaft) +
                      QStringList{RingsText(round.ringe, round.zehntel)});
    }
    EXPECT_TRUE(text.contains(QStringLiteral("Durchgänge: %1").arg(shooter->count())));
    EXPECT_TRUE(text.contains(QStringLiteral("Schnitt: %1").arg(shownAverage(shooter->average))));
    EXPECT_TRUE(text.contains(
        QStringLiteral("Bestes: %1").arg(RingsText(shooter->best, shooter->zehntel))));
    EXPECT_EQ(test::pdfInfo(pdf, QStringLiteral("Pages")), QStringLiteral("1"));
}

// The picture goes where the file dialog says, whole or not at all: a full disk leaves no file,
// not even half of one, and a German message.
TEST_F(StatistikWindow, AlsBildSpeichernWritesTheChartAsPngOrSaysWhyNot) {
    TfrStatistik window(season.dm);
    showActive(window);
    const ShooterStatistics* shooter = window.selectedShooter();
    ASSERT_NE(shooter, nullptr);
    QTemporaryDir folder;
    test::SmallDisk disk;
    // Filled before the loop, as only the second case writes to this disk.
    disk.fill();
    const struct {
        const char* what;
        QString target;
        bool written;
    } cases[] = {
        {"a folder", folder.filePath(QStringLiteral("Diagramm.png")), true},
        {"a full disk", disk.filePath(QStringLiteral("Diagramm.png")), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.written && !disk.mounted()) {
            std::cout << "no tmpfs without root: the full disk is not tried\n";
            continue;
        }
        // Drops the messages of the case before, so the message checks below see those of this
        // case only.
        ui.entries.clear();
        QString offered;
        // Arranged before the click, because the file dialog opens while the click is handled. The
        // name the window suggests comes back in `offered`.
        test::answerFileDialog(&window, c.target, &offered);
        click(&window, window.acBildSpeichern);
        EXPECT_EQ(offered, QStringLiteral("Statistik_%1.png").arg(shooter->passNr));
        if (c.written) {
            const QImage image(c.target, "PNG");
            // A file that cannot be read as PNG gives an empty image, whose size fails here too.
            EXPECT_EQ(image.size(), window.chartView->grab().size());
            EXPECT_EQ(ui.texts(QStringLiteral("info")),
                      QStringList{QStringLiteral("Das Diagramm steht in %1.")
                                      .arg(QDir::toNativeSeparators(c.target))});
        } else {
            EXPECT_FALSE(QFile::exists(c.target));
            // Looks at the whole disk, not only at the target, so a partial file under another
            // name is noticed as well.
            EXPECT_TRUE(disk.entries().isEmpty()) << disk.entries().join(' ').toStdString();
            const QStringList infos = ui.texts(QStringLiteral("info"));
            ASSERT_EQ(infos.size(), 1);
            EXPECT_TRUE(infos.first().startsWith(
                QStringLiteral("Die Datei %1 kann nicht").arg(QDir::toNativeSeparators(c.target))))
                << infos.first().toStdString();
        }
    }
}

}  // namespace

/*
 * Drives the send dialog and the protocol window as real widgets, against a temporary season
 * database that belongs to the single test. A dialog is handled by a callback registered with
 * whenShown before the call that opens it; the callback checks the dialog and then closes it, so
 * that the opening call can return. Messages raised on the way are read back from ui afterwards.
 * doubleClickRow supplies the mouse input for the grid.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QFileDialog>
#include <QHeaderView>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QToolBar>

#include "support/files.h"
#include "support/modal.h"
#include "support/scripted_interaction.h"
#include "transfer/senden_dialog.h"
#include "transfer/sendeprotokoll.h"
#include "transfer_season.h"

using namespace ovilar;

namespace {

class TransferWindows : public ::testing::Test {
protected:
    // The size matters to the status bar test, which expects the protocol window where a 700 by
    // 500 window would be centred.
    TransferWindows() : ini(QString(), QString(), securityKey()) { mainWindow.resize(700, 500); }

    test::ClubSeason club;
    test::ScriptedInteraction ui;
    TdmINI ini;
    QMainWindow mainWindow;
    // Built from the address of mainWindow, so it has to be declared after it; members are
    // destroyed in reverse order, which lets mainWindow outlive it.
    TfrSendeprotokoll protocolWindow{&mainWindow};
};

// visualRect answers in viewport coordinates, so the events go to the viewport and not to the view
// itself. The row has to be laid out and scrolled into view to be hit.
void doubleClickRow(QTableView* view, int row) {
    const QRect cell = view->visualRect(view->model()->index(row, 1));
    // The view reacts to a double click on the cell it saw pressed first.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
}

TEST_F(TransferWindows, TheSendDialogListsAllChosenTogglesByDoubleClickAndReturnsTheStoppedReport) {
    test::ReportInput ok;
    ok.rows = test::ExampleRows();
    test::ReportInput unsigned_ = ok;
    unsigned_.day = QDate(2016, 10, 28);
    unsigned_.round = 2;
    unsigned_.unterzeichnet = QString();
    club.addReport(ok);
    // Ids count from 1 in a new ClubSeason, so the signed report is 1 and this one is 2.
    const int stopping = club.addReport(unsigned_);

    test::whenShown<TfrSenden>([&](TfrSenden& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("frSenden"));
        EXPECT_EQ(dialog.size(), QSize(555, 503));
        QStringList actions;
        for (QAction* action : dialog.tbSenden->actions())
            actions << action->text();
        EXPECT_EQ(actions,
                  (QStringList{QStringLiteral("Beenden"), QStringLiteral("Senden"),
                               QStringLiteral("Alles auswählen"), QStringLiteral("Auswahl löschen"),
                               QStringLiteral("Test-Email senden")}));
        QTableView* grid = dialog.IB_Grid1;
        ASSERT_EQ(grid->model()->rowCount(), 2);
        EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(),
                  QStringLiteral("Durchgang"));
        EXPECT_EQ(grid->model()->headerData(2, Qt::Horizontal).toString(),
                  QStringLiteral("Gast-Mannschaft"));
        EXPECT_EQ(grid->selectionModel()->selectedRows().size(), 2);
        EXPECT_FALSE(dialog.spFortschritt->isVisible());
        EXPECT_FALSE(dialog.wgSend->isVisible());

        // Row 0 is the signed report; toggling it off leaves only the other one.
        doubleClickRow(grid, 0);
        EXPECT_EQ(dialog.sender.selectedReports(), QList<int>{stopping});
        EXPECT_EQ(grid->selectionModel()->selectedRows().size(), 1);
        dialog.acUnCheckAll->trigger();
        EXPECT_TRUE(grid->selectionModel()->selectedRows().isEmpty());
        dialog.acCheckAll->trigger();
        EXPECT_EQ(grid->selectionModel()->selectedRows().size(), 2);
        // Takes the signed report out again, so that sending begins with the unsigned one and
        // stops there.
        doubleClickRow(grid, 0);

        dialog.acSenden->trigger();  // stops at the missing "Erfasst durch"
        EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open for the correction";
        dialog.acBeenden->trigger();
    });
    const std::optional<int> stopped =
        ShowSendDialog(&mainWindow, club.season.dm, ini, protocolWindow);

    EXPECT_EQ(stopped, stopping);
    EXPECT_EQ(ui.texts("info"),
              QStringList{QStringLiteral("Bitte geben Sie noch Ihren Namen in das Feld \"Erfasst "
                                         "durch\" ein")});

    // A run closed without sending has no report to stop at and gives nullopt.
    test::whenShown<TfrSenden>([](TfrSenden& dialog) { dialog.acBeenden->trigger(); });
    EXPECT_EQ(ShowSendDialog(&mainWindow, club.season.dm, ini, protocolWindow), std::nullopt);
}

TEST_F(TransferWindows, CtrlDoubleClickOnTheStatusBarOpensTheProtocolWhereTheMainWindowWouldStand) {
    QStatusBar* bar = mainWindow.statusBar();
    mainWindow.show();
    OpenProtocolOnCtrlDoubleClick(bar, protocolWindow, &mainWindow);

    QTest::mouseDClick(bar, Qt::LeftButton, Qt::NoModifier, bar->rect().center());
    EXPECT_FALSE(protocolWindow.isVisible());

    QTest::mouseDClick(bar, Qt::LeftButton, Qt::ControlModifier, bar->rect().center());
    ASSERT_TRUE(protocolWindow.isVisible());
    // On a 1920 by 1080 screen at the origin this gives x = 960 - 350 = 610 and y = 540 - 250 =
    // 290.
    const QRect screen = mainWindow.screen()->geometry();
    EXPECT_EQ(protocolWindow.pos(), QPoint(screen.x() + screen.width() / 2 - 700 / 2,
                                           screen.y() + screen.height() / 2 - 500 / 2));
}

TEST_F(TransferWindows, TheProtocolShowsItsLinesHidesOnBeendenAndSavesCrLfLines) {
    SendProtocol& protocol = protocolWindow.protocol();
    protocol.append(QStringLiteral("Verbindung hergestellt"));
    protocol.append(QStringLiteral("Übertragung gestartet"));
    EXPECT_EQ(protocolWindow.windowTitle(), QStringLiteral("frSendeprotokoll"));
    EXPECT_EQ(protocolWindow.Memo1->toPlainText(),
              QStringLiteral("Verbindung hergestellt\nÜbertragung gestartet"));

    const QString file = club.folder.path() + QStringLiteral("/Protokoll.txt");
    test::whenShown<QFileDialog>([&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.selectedFiles().value(0).section(QLatin1Char('/'), -1),
                  QStringLiteral("Sendeprotokoll.txt"));
        EXPECT_EQ(dialog.defaultSuffix(), QStringLiteral("txt"));
        dialog.selectFile(file);
        // The call is virtual, so QFileDialog's own accept still runs.
        static_cast<QDialog&>(dialog).accept();  // QFileDialog hides it
    });
    protocolWindow.show();
    protocolWindow.acSpeichern->trigger();
    // Each line ends in CR LF, the last included, and Ü is the single byte DC. The literal is
    // split there because a hex escape runs on through following hex digits and would take in the
    // b and e of "bertragung".
    EXPECT_EQ(test::readBytes(file), QByteArray("Verbindung hergestellt\r\n\xDC"
                                                "bertragung gestartet\r\n"));

    protocolWindow.acBeenden->trigger();
    EXPECT_FALSE(protocolWindow.isVisible());
    EXPECT_EQ(protocol.lines().size(), 2) << "hiding keeps the text";
    protocol.clear();
    EXPECT_TRUE(protocolWindow.Memo1->toPlainText().isEmpty());
}

}  // namespace

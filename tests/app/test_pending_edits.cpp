// What a user types into the main window is stored or refused with a message that keeps it on
// screen, whatever they do next: every move is driven by real keys and clicks.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTableView>
#include <cmath>
#include <functional>

#include "common/utils.h"
#include "db/settings.h"
#include "main_window_fixture.h"
#include "print/print_preview.h"
#include "print/print_report.h"
#include "print/test_print_pdf.h"
#include "support/firebird_server.h"
#include "support/german_messages.h"
#include "support/isql.h"
#include "support/modal.h"
#include "support/small_disk.h"
#include "transfer/senden_dialog.h"
#include "transfer/transfer_file.h"

using namespace ovilar;

namespace {

using State = LiveDataset::State;

// Shared ground for the tests that type into the home rows. openWindow picks the report and fills
// headerIndex, rowId and maxRinge; the helpers and checks rely on these, so it has to run before
// storedRinge or maxMessage. Each further call sets them anew.
class PendingEdits : public test::MainWindowTest {
protected:
    void SetUp() override {
        // Evaluation type 2 shows "Auswerten"; a row without tally keeps its typed rings.
        season.dm.Execute(QStringLiteral("UPDATE EINSTELLUNGEN SET AUSWERTTYP = 2"));
    }

    // The window on a report in the middle of the club's list (so every navigator button
    // moves) with at least two home rows; the cursor on the first row's rings.
    std::unique_ptr<TfrErgebnismeldung> openWindow() {
        auto window = makeWindow();
        EXPECT_TRUE(window->FormCreate());
        showActive(window.get());
        ResultReport& report = window->report();
        // Starts at the second report and stops before the last: of five reports only 1, 2 and 3
        // are tried, so one is left on either side for the navigator. If none has two home rows,
        // the expectation below says so.
        for (int i = 1; i + 1 < report.qrHeader.rowCount(); ++i) {
            report.qrHeader.setCurrentIndex(i);
            if (report.qrHeim.rowCount() >= 2)
                break;
        }
        EXPECT_GE(report.qrHeim.rowCount(), 2) << "the demo season has no such report";
        headerIndex = report.qrHeader.currentIndex();
        rowId = report.qrHeim.valueAt(0, QStringLiteral("ERGEBNISMELDUNGID"));
        // Gives the row a known value of 350, which the refused cases later expect to find
        // unchanged. The refresh is needed because the statement goes past the open rows, which
        // would still show the old number.
        season.dm.Execute(QStringLiteral("UPDATE ERGEBNISMELDUNG SET RINGE = 350 WHERE "
                                         "ERGEBNISMELDUNGID = :ID"),
                          {{QStringLiteral("ID"), rowId}});
        report.qrHeim.refresh();
        maxRinge = report.qrHeader.value(QStringLiteral("MAXRINGE")).toDouble();
        // The click also puts the focus on the grid, where the keys typed next have to arrive.
        clickCell(*window, 0);
        return window;
    }

    // Clicks the rings of the home grid's `row`, as the user does before typing.
    static void clickCell(TfrErgebnismeldung& window, int row) {
        // visualRect answers in the viewport's coordinates, so the click goes to the viewport and
        // not to the grid around it.
        const QRect cell =
            window.grHeim->visualRect(window.grHeim->model()->index(row, ringeColumn));
        QTest::mouseClick(window.grHeim->viewport(), Qt::LeftButton, {}, cell.center());
    }

    // Starts editing the first row with the update bar and types the rings into its cell.
    void typeRings(TfrErgebnismeldung& window, int ringe) {
        // Without the prefill a stored row does not take typing until this button has put it into
        // edit.
        clickButton(bar(&window, "IB_UpdateBar2"), QStringLiteral("Bearbeiten"));
        type(QString::number(ringe));
    }

    // Asks the database and not the window's rows, so rings that are typed but not posted do not
    // show up here.
    double storedRinge() {
        return season
            .value(
                QStringLiteral("SELECT RINGE FROM ERGEBNISMELDUNG WHERE ERGEBNISMELDUNGID = :ID"),
                {{QStringLiteral("ID"), rowId}})
            .toDouble();
    }

    // Builds the refusal from the limit of the report that openWindow chose; before that call
    // maxRinge is 0 and the text would not match.
    QString maxMessage() const {
        return QStringLiteral("In der Liga sind Maximal %1 Ringe möglich!")
            .arg(FormatFixed(maxRinge, 8, 1));
    }

    // Position of the rings in the home grid's model; clicks and display checks both use it.
    static constexpr int ringeColumn = 4;
    int headerIndex = -1;
    QVariant rowId;
    double maxRinge = 0;
};

// Runs each move twice in a fresh window, once with rings below the limit and once above. A valid
// row must be stored and the move carried out. A refused row must stay in edit with its text, and
// the move must have no effect.
TEST_F(PendingEdits, EveryMovePostsTheTypedRowOrKeepsItInEditWithTheMessage) {
    int evaluations = 0;
    struct Move {
        const char* name;
        std::function<void(TfrErgebnismeldung&)> run;
        // What the move did besides posting, when it was allowed to (true: it happened).
        std::function<bool(TfrErgebnismeldung&)> happened;
        // The state expected after an accepted move. Only Neuanlage differs, since it posts the
        // typed row and at once begins a new one.
        State rowsAfter = State::Browse;
    };
    // Compares with the index openWindow remembered. It is read through this when the check runs,
    // so one lambda serves all the windows made in the loop.
    auto headerMoved = [this](TfrErgebnismeldung& w) {
        return w.report().qrHeader.currentIndex() != headerIndex;
    };
    auto headerStayed = [this](TfrErgebnismeldung& w) {
        return w.report().qrHeader.currentIndex() == headerIndex;
    };
    // Makes a move from a button's hint. The hint is kept as a pointer, which is fine for the
    // string literals passed below because they last as long as the program.
    auto navigator = [](const char* hint) {
        return [hint](TfrErgebnismeldung& w) {
            clickButton(bar(&w, "IB_UpdateBar1"), QString::fromUtf8(hint));
        };
    };
    const Move moves[] = {
        {"first", navigator("Erster Datensatz"), headerMoved},
        {"prior", navigator("Vorheriger Datensatz"), headerMoved},
        {"next", navigator("Nächster Datensatz"), headerMoved},
        {"last", navigator("Letzter Datensatz"), headerMoved},
        {"Aktualisieren", navigator("Aktualisieren"), headerStayed},
        {"arrow down", [](TfrErgebnismeldung&) { press(Qt::Key_Down); },
         [](TfrErgebnismeldung& w) { return w.report().qrHeim.currentIndex() == 1; }},
        {"mouse on the next row", [](TfrErgebnismeldung& w) { clickCell(w, 1); },
         [](TfrErgebnismeldung& w) { return w.report().qrHeim.currentIndex() == 1; }},
        {"double click on the next row",
         [](TfrErgebnismeldung& w) {
             // A real double click begins with a single one, so both are sent. In the refused run
             // the pair may bring up the limit message only once, because the list of texts is
             // compared whole.
             const QRect cell = w.grHeim->visualRect(w.grHeim->model()->index(1, ringeColumn));
             QTest::mouseClick(w.grHeim->viewport(), Qt::LeftButton, {}, cell.center());
             QTest::mouseDClick(w.grHeim->viewport(), Qt::LeftButton, {}, cell.center());
         },
         [](TfrErgebnismeldung& w) { return w.report().qrHeim.currentIndex() == 1; }},
        {"Neuanlage of the rows",
         [](TfrErgebnismeldung& w) {
             clickButton(bar(&w, "IB_UpdateBar2"), QStringLiteral("Neuanlage"));
         },
         [](TfrErgebnismeldung& w) {
             // The new row is appended, so the cursor must stand on the last index: 3 when there
             // are now four rows.
             return w.report().qrHeim.currentIndex() == w.report().qrHeim.rowCount() - 1;
         },
         State::Insert},
        {"Auswerten",
         [](TfrErgebnismeldung& w) {
             clickButton(bar(&w, "IB_UpdateBar2"), QStringLiteral("Scheiben manuell auswerten"));
         },
         [&evaluations](TfrErgebnismeldung&) { return evaluations == 1; }},
        {"close", [](TfrErgebnismeldung& w) { w.close(); },
         [](TfrErgebnismeldung& w) { return !w.isVisible(); }},
        {"Anmeldung", [](TfrErgebnismeldung& w) { w.acAnmeldung->trigger(); },
         [this](TfrErgebnismeldung&) { return logins == 2; }},
    };
    for (const Move& move : moves) {
        for (const bool valid : {true, false}) {
            SCOPED_TRACE(std::string(move.name) + (valid ? ", valid" : ", refused"));
            ui.entries.clear();
            // Has to come before openWindow, as creating the window counts as the first login. The
            // Anmeldung move then makes it 2, while a refused move leaves it at 1.
            logins = 0;
            evaluations = 0;
            auto window = openWindow();
            // Replaces the evaluation with a counter and an empty result, so the run needs nobody
            // to answer it and shows whether it was reached.
            window->manualEvaluation = [&evaluations](QWidget*, Tdm1&, const QString&, int, bool) {
                ++evaluations;
                return ManualEvaluationResult{};
            };
            // Derived from the report's own limit: with a limit of 400, 385 is accepted and 405
            // refused.
            const int typed = valid ? int(maxRinge) - 15 : int(maxRinge) + 5;
            typeRings(*window, typed);
            move.run(*window);

            LiveDataset& rows = window->report().qrHeim;
            if (valid) {
                EXPECT_DOUBLE_EQ(storedRinge(), typed);
                EXPECT_TRUE(ui.texts(QStringLiteral("info")).isEmpty());
                // A move such as closing may leave the rows closed; they then count as Browse, and
                // the state is asked only of open rows.
                EXPECT_EQ(rows.isOpen() ? rows.state() : State::Browse, move.rowsAfter);
                EXPECT_TRUE(move.happened(*window));
            } else {
                // The refusal is checked at each level in turn: the database, the message, the
                // row, the cursor, the display and the effect of the move itself.
                EXPECT_DOUBLE_EQ(storedRinge(), 350);
                EXPECT_EQ(ui.texts(QStringLiteral("info")), QStringList{maxMessage()});
                EXPECT_EQ(rows.state(), State::Edit);
                EXPECT_EQ(rows.currentIndex(), 0);
                EXPECT_DOUBLE_EQ(rows.value(QStringLiteral("RINGE")).toDouble(), typed);
                EXPECT_EQ(window->grHeim->currentIndex().row(), 0) << "the cursor shows the row";
                // An editor opens on the cursor's cell only.
                for (QLineEdit* editor : window->grHeim->viewport()->findChildren<QLineEdit*>()) {
                    // Hidden editors do not count. A visible one must have its centre inside the
                    // cursor's cell, otherwise the user would be typing into a different cell from
                    // the one marked.
                    if (editor->isVisible()) {
                        EXPECT_TRUE(window->grHeim->visualRect(window->grHeim->currentIndex())
                                        .contains(editor->geometry().center()));
                    }
                }
                // The grid must go on showing the refused number, so the user can correct it
                // instead of finding 350 again.
                EXPECT_EQ(window->grHeim->model()->index(0, ringeColumn).data().toString(),
                          QString::number(typed));
                EXPECT_EQ(window->report().qrHeader.currentIndex(), headerIndex);
                EXPECT_TRUE(window->isVisible());
                // Neither the evaluation nor a second login may have begun before the row was
                // accepted.
                EXPECT_EQ(evaluations, 0);
                EXPECT_EQ(logins, 1);
                // Drops the refused row so that the window is destroyed at the end of the round
                // without a pending edit.
                rows.cancel();
            }
        }
    }
}

// With the prefill on, typing into a stored row opens its cell editor at once, without
// "Bearbeiten": that editor is part of the row being edited, so whatever stores, prints or sends
// next takes the typed rings.
TEST_F(PendingEdits, WithThePrefillOnTypedRingsReachEveryPathThatStoresPrintsOrSends) {
    // Written before the windows are opened, so that each of them starts with the prefill on.
    ASSERT_TRUE(SettingsStore().write(setting::STVorbelegen, true));
    struct Path {
        const char* name;
        std::function<void(TfrErgebnismeldung&)> run;
        // What the path itself produced from the typed rings (the printed page, the transfer
        // file); empty when it only stores.
        bool producesText = false;
    };
    QString produced;
    const QString pdf = season.home.path() + QStringLiteral("/meldung.pdf");
    // The folder has to exist first, since QFile::copy creates none. Printing then finds its
    // template in the season's own home.
    QDir(season.home.path()).mkpath(QStringLiteral("Reports"));
    ASSERT_TRUE(QFile::copy(BundledTemplatePath(PrintForm::Ergebnismeldung),
                            TemplatePath(PrintForm::Ergebnismeldung)));
    const Path paths[] = {
        {"Speichern of the row bar",
         [](TfrErgebnismeldung& w) {
             clickButton(bar(&w, "IB_UpdateBar2"), QStringLiteral("Speichern"));
         }},
        {"Beenden", [](TfrErgebnismeldung& w) { chooseInProgramMenu(&w, w.acBeenden); }},
        {"Nächster Datensatz of the row navigator",
         [](TfrErgebnismeldung& w) {
             // Nothing is saved explicitly here; leaving the row has to store the rings by itself.
             clickButton(bar(&w, "IB_UpdateBar2"), QStringLiteral("Nächster Datensatz"));
         }},
        {"Vorheriger Datensatz of the header navigator",
         [](TfrErgebnismeldung& w) {
             clickButton(bar(&w, "IB_UpdateBar1"), QStringLiteral("Vorheriger Datensatz"));
         }},
        {"Anmeldung", [](TfrErgebnismeldung& w) { chooseInProgramMenu(&w, w.acAnmeldung); }},
        {"Drucken",
         [&](TfrErgebnismeldung& w) {
             // Set up before the click, because the preview is answered while it is open. The file
             // dialog is replaced by a fixed path, and reject closes the preview so that the test
             // can go on.
             test::whenShown<TfrDruckvorschau>([&](TfrDruckvorschau& preview) {
                 preview.pdfFileDialog = [&](QWidget*, const QString&) { return pdf; };
                 preview.PdfExport();
                 preview.reject();
             });
             // Clicks the button the bar made for the action instead of triggering the action, so
             // the focus and the open editor are treated as with a user's mouse.
             QTest::mouseClick(bar(&w, "IB_UpdateBar1")->widgetForAction(w.acDrucken),
                               Qt::LeftButton);
             produced = test::pdfText(pdf);
         },
         true},
        {"Senden",
         [&](TfrErgebnismeldung& w) {
             const int headerId =
                 w.report().qrHeader.value(QStringLiteral("ERGEBNISHEADERID")).toInt();
             // While the dialog is open, the report is read from the database and formatted as a
             // transfer file. The typed rings can only appear in it if they were stored before the
             // dialog came up. Nothing is sent, since the dialog is rejected.
             test::whenShown<TfrSenden>([&, headerId](TfrSenden& dialog) {
                 TransferContext context = TransferContextOf(season.dm);
                 // Fixes the number format, so the text does not depend on the language of the
                 // machine.
                 context.numberLocale = QLocale(QLocale::German);
                 // If the report cannot be read, the produced text stays empty and the search for
                 // the row's line fails.
                 if (const auto report = ReadTransferReport(season.dm, headerId))
                     produced = QString::fromLatin1(FormatTransferFile(context, *report, 1));
                 dialog.reject();
             });
             QTest::mouseClick(bar(&w, "IB_UpdateBar1")->widgetForAction(w.acSenden),
                               Qt::LeftButton);
         },
         true},
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        ui.entries.clear();
        // Text left from the path before would let a path pass that produced nothing.
        produced.clear();
        auto window = openWindow();
        const int typed = int(maxRinge) - 15;
        // Read before the typing starts; it is the key by which the row's line is found in the
        // printed page or the transfer file.
        const QString passNr = window->report().qrHeim.value(QStringLiteral("PASSNR")).toString();
        type(QString::number(typed));  // no "Bearbeiten": the prefill lets typing edit
        path.run(*window);

        EXPECT_TRUE(ui.texts(QStringLiteral("info")).isEmpty())
            << ui.allTexts().join('|').toStdString();
        EXPECT_DOUBLE_EQ(storedRinge(), typed);
        // Looks for the rings in the line of this pass only, since the same number could stand
        // elsewhere in the text.
        if (path.producesText) {
            const QString line = test::lineWith(produced, passNr);
            EXPECT_TRUE(line.contains(QString::number(typed))) << produced.toStdString();
        }
    }
}

// A row being edited that the user deletes: the question comes first, "Ja" deletes the row with
// what was typed into it, "Nein" keeps both on screen; a new row never stored is just dropped.
TEST_F(PendingEdits, DeletingARowBeingEditedAsksThenDropsTheTypingWithTheRow) {
    ASSERT_TRUE(SettingsStore().write(setting::STVorbelegen, true));
    const QString question = QStringLiteral("Wollen Sie wirklich den Datensatz löschen?");
    auto window = openWindow();
    LiveDataset& rows = window->report().qrHeim;
    const int rowsBefore = rows.rowCount();
    const QString countSql =
        QStringLiteral("SELECT COUNT(*) FROM ERGEBNISMELDUNG WHERE ERGEBNISMELDUNGID = :ID");

    type(QStringLiteral("371"));
    ui.entries.clear();  // a sent report asked before the edit began
    // The first round answers No: the question is asked once, and afterwards the row, its edit
    // state and the stored 350 are as before.
    ui.answers = {Interaction::Answer::No};
    clickButton(bar(window.get(), "IB_UpdateBar2"), QStringLiteral("Löschen"));
    EXPECT_EQ(ui.texts(QStringLiteral("ask")), QStringList{question});
    EXPECT_EQ(rows.state(), State::Edit);
    // The focus must be back in the cell editor with the typed text, not merely on the grid, so
    // the user can type on after saying No.
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("371"));
    EXPECT_DOUBLE_EQ(storedRinge(), 350);

    ui.entries.clear();
    // The same click with Yes removes the row although 371 was never stored; the typing must not
    // be posted or block the deletion.
    ui.answers = {Interaction::Answer::Yes};
    clickButton(bar(window.get(), "IB_UpdateBar2"), QStringLiteral("Löschen"));
    EXPECT_EQ(ui.texts(QStringLiteral("ask")), QStringList{question});
    EXPECT_EQ(rows.state(), State::Browse);
    EXPECT_EQ(rows.rowCount(), rowsBefore - 1);
    EXPECT_EQ(season.value(countSql, {{QStringLiteral("ID"), rowId}}).toInt(), 0);

    clickButton(bar(window.get(), "IB_UpdateBar2"), QStringLiteral("Neuanlage"));
    // The key is already there before the new row is stored. It is noted now because the row is
    // gone after the deletion, and the last check needs it.
    const QVariant newKey = rows.value(QStringLiteral("ERGEBNISMELDUNGID"));
    type(QStringLiteral("12"));
    // An answer is ready in case a question comes; whether one does is not checked for the new
    // row.
    ui.answers = {Interaction::Answer::Yes};
    clickButton(bar(window.get(), "IB_UpdateBar2"), QStringLiteral("Löschen"));
    EXPECT_EQ(rows.state(), State::Browse);
    // The count stays one below the start: with four rows at first, the deletion leaves three, and
    // adding and dropping a new row leaves three again.
    EXPECT_EQ(rows.rowCount(), rowsBefore - 1);
    EXPECT_EQ(season.value(countSql, {{QStringLiteral("ID"), newKey}}).toInt(), 0);
}

// Without the prefill a stored row takes typing only after "Bearbeiten"; the status bar says so
// instead of swallowing the keys. With the prefill on, letters refused in a cell stay in its
// editor for correction.
TEST_F(PendingEdits, TypingIntoAStoredRowIsEitherTakenOrTheUserIsToldWhy) {
    {
        // The inner block ends this window before the setting is written, so the second window is
        // made with the prefill on.
        auto window = openWindow();
        type(QStringLiteral("375"));
        // The keys must not start an edit by themselves; the hint in the status bar is all that
        // happens.
        EXPECT_EQ(window->report().qrHeim.state(), State::Browse);
        EXPECT_EQ(window->sbText->text(),
                  QStringLiteral(
                      "Die Zeile ist nicht in Bearbeitung: Bitte zuerst auf Bearbeiten klicken."));
    }
    ASSERT_TRUE(SettingsStore().write(setting::STVorbelegen, true));
    auto window = openWindow();
    type(QStringLiteral("3x5"));
    // Return tries to take the text over. As it is no number, the message comes and the editor
    // stays open with the text unchanged.
    press(Qt::Key_Return);
    EXPECT_EQ(ui.texts(QStringLiteral("info")),
              QStringList{QStringLiteral("\"3x5\" ist kein gültiger Wert für Ringe.")});
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("3x5"));
    EXPECT_EQ(window->report().qrHeim.state(), State::Edit);
    // Escape puts the stored value back and ends the edit the typing started.
    press(Qt::Key_Escape);
    EXPECT_EQ(window->report().qrHeim.state(), State::Browse);
    EXPECT_EQ(window->grHeim->model()->index(0, ringeColumn).data().toString(),
              QStringLiteral("350"));
    EXPECT_DOUBLE_EQ(storedRinge(), 350);
}

// After a refused move the grid's cursor and the edited row could drift apart, and the next keys
// would then change the wrong row. The test types on after the refusal and checks that both rows
// hold what they should.
TEST_F(PendingEdits, WithThePrefillOnTypingAfterARefusedMoveStaysOnTheRowBeingEdited) {
    ASSERT_TRUE(SettingsStore().write(setting::STVorbelegen, true));
    auto window = openWindow();
    LiveDataset& rows = window->report().qrHeim;
    // Key and rings of the second row are noted before anything is typed, to show later that it
    // was left alone.
    const QVariant nextRow = rows.valueAt(1, QStringLiteral("ERGEBNISMELDUNGID"));
    const QVariant nextRinge = rows.valueAt(1, QStringLiteral("RINGE"));

    type(QString::number(int(maxRinge) + 5));  // typing starts the edit by itself
    // The rings lie 5 above the limit, so the move down is refused. The cursor must stay in the
    // first row, and Left then leads to its DUELL cell.
    press(Qt::Key_Down);
    press(Qt::Key_Left);
    type(QStringLiteral("7"));
    press(Qt::Key_Return);

    // One message in all: taking the 7 over with Return stays within the row and does not check
    // the rings again.
    EXPECT_EQ(ui.texts(QStringLiteral("info")), QStringList{maxMessage()});
    EXPECT_EQ(rows.currentIndex(), 0);
    EXPECT_EQ(rows.state(), State::Edit);
    EXPECT_DOUBLE_EQ(rows.value(QStringLiteral("DUELL")).toDouble(), 7);
    EXPECT_EQ(window->grHeim->currentIndex().row(), 0);
    // The second row is compared twice, as stored and as shown, since a stray 7 could have reached
    // only one of them.
    EXPECT_EQ(season.value(QStringLiteral("SELECT RINGE FROM ERGEBNISMELDUNG WHERE "
                                          "ERGEBNISMELDUNGID = :ID"),
                           {{QStringLiteral("ID"), nextRow}}),
              nextRinge);
    EXPECT_DOUBLE_EQ(rows.valueAt(1, QStringLiteral("RINGE")).toDouble(), nextRinge.toDouble());
    rows.cancel();
}

// Unlike a number above the limit, which the row refuses on posting, letters cannot even leave
// their cell. So moves that would stay in the row, such as Tab, are refused as well.
TEST_F(PendingEdits, LettersInACellRefuseTheMoveAndStayInTheirEditor) {
    auto window = openWindow();
    clickButton(bar(window.get(), "IB_UpdateBar2"), QStringLiteral("Bearbeiten"));
    const std::pair<const char*, std::function<void()>> moves[] = {
        {"arrow down", [] { press(Qt::Key_Down); }},
        {"Tab", [] { press(Qt::Key_Tab); }},
        {"mouse on the next row", [&] { clickCell(*window, 1); }},
        {"click into the remark",
         [&] { QTest::mouseClick(window->IB_Memo1->viewport(), Qt::LeftButton); }},
    };
    // Typed once for all four moves: each refusal has to leave the text standing, or the next
    // round would find another text or no editor.
    type(QStringLiteral("3x5"));
    for (const auto& [name, move] : moves) {
        SCOPED_TRACE(name);
        ui.entries.clear();
        move();
        QTest::qWait(0);  // the event loop runs on after the user's action
        EXPECT_EQ(ui.texts(QStringLiteral("info")),
                  QStringList{QStringLiteral("\"3x5\" ist kein gültiger Wert für Ringe.")});
        // The focus is checked after each move, because the click into the remark would otherwise
        // take it away from the editor.
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->text(), QStringLiteral("3x5"));
        EXPECT_EQ(window->report().qrHeim.currentIndex(), 0);
        EXPECT_EQ(window->grHeim->currentIndex().row(), 0);
    }
    EXPECT_DOUBLE_EQ(storedRinge(), 350);
}

// Text that is no value of its column stays in its editor with the message; a number beyond
// what the column holds is no value either (it was written cut: 99999999999 became 1215752191).
TEST_F(PendingEdits, TextThatIsNoValueOfItsColumnStaysInItsEditor) {
    const int scheibenNrColumn = 9;
    // The long number would be cut to 32 bits: 99999999999 less 23 times 4294967296 is 1215752191,
    // a valid but wrong number, so it has to be refused. 2,5 is refused because the target number
    // takes whole numbers only.
    const struct {
        int column;
        const char* text;
        const char* title;
    } cases[] = {
        {ringeColumn, "3x5", "Ringe"},
        {ringeColumn, "12-", "Ringe"},
        {scheibenNrColumn, "99999999999", "1.ScheibenNr"},
        {scheibenNrColumn, "2,5", "1.ScheibenNr"},
        {2, "x", "Präz"},  // the title "Präz." ends the sentence
        {0, "99999999999", "PassNr"},
    };
    auto window = openWindow();
    // Clicked once for all cases, so the row has to stay in edit when Escape closes an editor at
    // the end of each round.
    clickButton(bar(window.get(), "IB_UpdateBar2"), QStringLiteral("Bearbeiten"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ui.entries.clear();
        const QRect cell = window->grHeim->visualRect(window->grHeim->model()->index(0, c.column));
        QTest::mouseClick(window->grHeim->viewport(), Qt::LeftButton, {}, cell.center());
        type(QString::fromLatin1(c.text));
        press(Qt::Key_Return);
        EXPECT_EQ(ui.texts(QStringLiteral("info")),
                  QStringList{QStringLiteral("\"%1\" ist kein gültiger Wert für %2.")
                                  .arg(QLatin1String(c.text), QString::fromUtf8(c.title))});
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->text(), QLatin1String(c.text));
        // Puts the cell's old value back; otherwise the refused text would hold the focus and the
        // click on the next case's cell would be refused.
        press(Qt::Key_Escape);
    }
    // A count of 1 shows that none of the refused texts reached the database: the target number is
    // still empty and the rings are still 350.
    EXPECT_EQ(season
                  .value(QStringLiteral("SELECT COUNT(*) FROM ERGEBNISMELDUNG WHERE "
                                        "ERGEBNISMELDUNGID = :ID AND SCHEIBENNR IS NULL AND "
                                        "RINGE = 350"),
                         {{QStringLiteral("ID"), rowId}})
                  .toInt(),
              1);
}

// The second file differs in its evaluation type, 0 instead of the 2 from SetUp, so what is
// visible shows which file the window follows.
TEST_F(PendingEdits, ANewLoginStartsCleanAndFollowsTheNewFile) {
    auto window = openWindow();
    EXPECT_TRUE(window->acHeimAuswertung->isVisible());

    Tdm1 other;
    loginFile = season.home.databaseFile(QStringLiteral("ZWEITE.FDB"));
    CreateSeason(other, loginFile, test::LocalAccount(), test::DemoAt(11));
    other.Execute(QStringLiteral("UPDATE EINSTELLUNGEN SET AUSWERTTYP = 0"));
    // This connection was only needed to create and prepare the file; it is closed before the
    // window logs in to it.
    other.Disconnect();
    window->acAnmeldung->trigger();
    // The first login came from creating the window, the second from the action.
    EXPECT_EQ(logins, 2);
    EXPECT_FALSE(window->acHeimAuswertung->isVisible());
    EXPECT_TRUE(window->acScheibe->isVisible());
    // Column 2 and the home evaluation go away with type 0, while the target action stays.
    EXPECT_TRUE(window->grHeim->isColumnHidden(2));
    EXPECT_EQ(season.dm.DatabaseName(), loginFile);

    // A login that fails leaves nothing of the file before on screen.
    loginAnswer = false;
    window->acAnmeldung->trigger();
    EXPECT_FALSE(window->report().qrHeader.isOpen());
    EXPECT_EQ(window->grHeim->model()->rowCount(), 0);
    EXPECT_EQ(window->grGast->model()->rowCount(), 0);
    EXPECT_TRUE(window->edHeimMannschaft->text().isEmpty());
    EXPECT_TRUE(window->IB_Memo1->toPlainText().isEmpty());
    EXPECT_TRUE(window->windowTitle().isEmpty());
}

TEST_F(PendingEdits, TypingInTheRemarkOfASentReportKeepsWhatIsTypedAndStampsIt) {
    auto window = openWindow();
    ResultReport& report = window->report();
    // Marks the report as sent past the window, with an empty remark, so the text later consists
    // only of what is typed and the stamp. refreshCurrent then brings the change into the open
    // header.
    season.dm.Execute(
        QStringLiteral("UPDATE ERGEBNISMELDUNGHEADER SET GESENDET = "
                       "CURRENT_TIMESTAMP, CHECKBEMERKUNG = 'J', BEMERKUNG = NULL "
                       "WHERE ERGEBNISHEADERID = :ID"),
        {{QStringLiteral("ID"), report.qrHeader.value(QStringLiteral("ERGEBNISHEADERID"))}});
    report.qrHeader.refreshCurrent();
    // A fixed time makes the stamp predictable: 16 December 2026, 20:15:00 is written as
    // [16.12.2026 20:15:00].
    clock.set(QDateTime(QDate(2026, 12, 16), QTime(20, 15, 0)));
    ui.answers = {Interaction::Answer::Ok};

    window->IB_Memo1->setFocus();
    type(QStringLiteral("Stand 3 defekt."));
    // The question interrupts the typing, yet it may come only once for the 15 characters, and the
    // key that brought it up must not be lost.
    EXPECT_EQ(ui.texts(QStringLiteral("ask")).size(), 1);
    EXPECT_EQ(window->IB_Memo1->toPlainText(), QStringLiteral("Stand 3 defekt."));
    // Once the user agrees, the sent mark is cleared, so the report no longer counts as sent.
    EXPECT_TRUE(report.qrHeader.isNull(QStringLiteral("GESENDET")));

    clickButton(bar(window.get(), "IB_UpdateBar1"), QStringLiteral("Speichern"));
    const QString stamp = QStringLiteral("[16.12.2026 20:15:00] \n");
    EXPECT_EQ(window->IB_Memo1->toPlainText(), stamp + QStringLiteral("Stand 3 defekt."));
    // Saving puts the stamp in front and so replaces the text. The cursor must end up behind it,
    // or the exclamation mark typed next would land before the remark.
    EXPECT_EQ(window->IB_Memo1->textCursor().position(), window->IB_Memo1->toPlainText().size());
    type(QStringLiteral("!"));
    EXPECT_TRUE(window->IB_Memo1->toPlainText().endsWith(QStringLiteral("defekt.!")));
    report.qrHeader.cancel();
}

// The season on a Firebird server ("Netzwerk") of the test's own.
class PendingEditsOnAServer : public PendingEdits {
protected:
    // The order matters: the base class still writes its setting through the embedded engine, then
    // that connection is closed, and only then is the same file opened through the server. File
    // and account are also kept for the window's own login.
    void SetUp() override {
        PendingEdits::SetUp();
        ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
        season.dm.Disconnect();  // the embedded engine lets go of the file for the server
        loginFile = server.databaseName(season.file);
        loginAccount = {QStringLiteral("SYSDBA"), server.password()};
        season.dm.Connect(loginFile, loginAccount);
    }

    // Built with the fixture and so before SetUp, which checks its error text before anything
    // connects.
    test::FirebirdServer server;
};

// The server dies while the post waits for it: the user is told in German, the typed row stays
// in edit on screen, the file holds the row as before; once the server runs again, the same
// move posts the row.
TEST_F(PendingEditsOnAServer, AServerKilledDuringThePostKeepsTheRowAndTheSameMovePostsItLater) {
    auto window = openWindow();
    LiveDataset& rows = window->report().qrHeim;
    const int typed = int(maxRinge) - 15;
    typeRings(*window, typed);
    // The key is written into the statement because it is handed over as plain text. The cast
    // makes the result a whole number, so it can be compared with 350 as a string.
    const QString storedSql = QStringLiteral(
                                  "SELECT CAST(RINGE AS INTEGER) FROM ERGEBNISMELDUNG WHERE "
                                  "ERGEBNISMELDUNGID = %1")
                                  .arg(rowId.toInt());
    {
        // Another user holds the row, so the post is still waiting in the server when it dies.
        const test::HeldRow held(loginFile, server.password(),
                                 QStringLiteral("UPDATE ERGEBNISMELDUNG SET RINGE = RINGE WHERE "
                                                "ERGEBNISMELDUNGID = %1")
                                     .arg(rowId.toInt()));
        // The lock must be in place before the key press; otherwise the post would succeed before
        // the server dies. Setting RINGE to itself holds the row without changing it.
        ASSERT_TRUE(held.held());
        // Scheduled ahead, since the key press does not return while the post is waiting. The 1500
        // ms leave the post time to reach the server and get stuck on the held row.
        server.killAfter(std::chrono::milliseconds(1500));
        press(Qt::Key_Down);
    }
    server.kill();

    const QStringList errors = ui.texts(QStringLiteral("error"));
    ASSERT_EQ(errors.size(), 1) << ui.allTexts().join('|').toStdString();
    EXPECT_TRUE(errors.first().startsWith(test::kConnectionBrokenMessage))
        << errors.first().toStdString();
    // The failed post must leave the same picture as a refused value: the row in edit, the cursor
    // on it and the typed rings still there.
    EXPECT_EQ(rows.state(), State::Edit);
    EXPECT_EQ(rows.currentIndex(), 0);
    EXPECT_DOUBLE_EQ(rows.value(QStringLiteral("RINGE")).toDouble(), typed);
    EXPECT_EQ(window->grHeim->currentIndex().row(), 0) << "the cursor shows the row";
    // Reads season.file directly, since the server is down; the last check goes through loginFile
    // with the server's password instead.
    EXPECT_EQ(test::IsqlRows(season.file, storedSql), QStringList{QStringLiteral("350")});

    ASSERT_TRUE(server.restart()) << server.error().toStdString();
    ui.entries.clear();
    // Repeats the same key without typing again, so the stored number can only come from the row
    // that was kept in edit.
    press(Qt::Key_Down);
    EXPECT_TRUE(ui.texts(QStringLiteral("error")).isEmpty())
        << ui.texts(QStringLiteral("error")).join('|').toStdString();
    EXPECT_EQ(rows.state(), State::Browse);
    EXPECT_EQ(rows.currentIndex(), 1);
    EXPECT_EQ(test::IsqlRows(loginFile, storedSql, server.password()),
              QStringList{QString::number(typed)});
}

// The season file lies on a disk that is full: a new row finds no room in the file. The user is
// told in German, the row stays in edit with what was typed, and the file stays whole; once
// there is room, the same click on "Speichern" stores the row.
TEST_F(PendingEdits, ANewRowTheFullDiskHasNoRoomForStaysInEditAndTheFileStaysWhole) {
    // The operating system's part of the engine's message is German then.
    const test::GermanMessages german;
    ASSERT_TRUE(german.available()) << "the locale de_DE.UTF-8 is missing (scripts/bootstrap)";
    // Declared before the window, so that the disk is still there while the window uses the file.
    // Without a mounted disk the test is skipped, not failed.
    const SeasonOnASmallDisk onDisk(*this);
    const test::SmallDisk& disk = onDisk.disk;
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a small tmpfs takes root";
    auto window = openWindow();
    ResultReport& report = window->report();
    LiveDataset& rows = report.qrHeim;
    const int headerId = report.qrHeader.value(QStringLiteral("ERGEBNISHEADERID")).toInt();
    // Picks a pass of the club that the report does not hold yet. The condition on NULL is needed:
    // a single empty PASSNR in the inner list would make NOT IN match nothing, and no pass would
    // be found.
    const QString passNr =
        season
            .value(QStringLiteral("SELECT FIRST 1 PASSNR FROM PAESSE WHERE VEREINSNR = 1201 AND "
                                  "PASSNR NOT IN (SELECT PASSNR FROM ERGEBNISMELDUNG WHERE "
                                  "ERGEBNISHEADERID = :H AND PASSNR IS NOT NULL) ORDER BY PASSNR"),
                   {{QStringLiteral("H"), headerId}})
            .toString();
    ASSERT_FALSE(passNr.isEmpty());
    const QString rowsSql =
        QStringLiteral("SELECT COUNT(*) FROM ERGEBNISMELDUNG WHERE ERGEBNISHEADERID = %1")
            .arg(headerId);
    // Counted before the disk is filled; the number must stay the same through the failed posts
    // and grow by one at the end.
    const int rowsBefore = season.value(rowsSql).toInt();
    disk.fill();
    // A full disk only keeps the file from growing, while pages already in it may still have room.
    // These inserts use that up. They go to another report, so the count for this one does not
    // change.
    ASSERT_TRUE(test::TakeTheLastRoom(
        season.dm, QStringLiteral("INSERT INTO ERGEBNISMELDUNG (ERGEBNISMELDUNGID, "
                                  "ERGEBNISHEADERID, ERGEBNISTYP, PASSNR, RINGE) SELECT "
                                  "GEN_ID(GEN_ERGEBNISMELDUNG_ID, 1), %1, 'G', PASSNR, 0 FROM "
                                  "PAESSE ROWS :N")
                       .arg(season
                                .value(QStringLiteral("SELECT FIRST 1 ERGEBNISHEADERID FROM "
                                                      "ERGEBNISMELDUNGHEADER WHERE "
                                                      "ERGEBNISHEADERID <> :H"),
                                       {{QStringLiteral("H"), headerId}})
                                .toInt())));

    clickButton(bar(window.get(), "IB_UpdateBar2"), QStringLiteral("Neuanlage"));
    // Types only what follows the prefix: with prefix 999 and pass 9990001 that would be 0001. The
    // row is later compared with the whole number.
    type(passNr.mid(QString::number(report.PassNrPrefix()).size()));
    // Both ways of storing a typed pass number: leaving its column and "Speichern".
    const std::pair<const char*, std::function<void()>> posts[] = {
        {"Tab out of the pass number", [] { press(Qt::Key_Tab); }},
        {"Speichern",
         [&] { clickButton(bar(window.get(), "IB_UpdateBar2"), QStringLiteral("Speichern")); }},
    };
    // Both ways work on the same unsaved row, so the first failure has to leave it in a state from
    // which the second can try again.
    for (const auto& [name, post] : posts) {
        SCOPED_TRACE(name);
        ui.entries.clear();
        post();
        QTest::qWait(0);
        const QStringList errors = ui.texts(QStringLiteral("error"));
        ASSERT_EQ(errors.size(), 1) << ui.allTexts().join('|').toStdString();
        EXPECT_TRUE(errors.first().startsWith(QStringLiteral(
            "Auf dem Datenträger der Datenbankdatei ist kein Platz mehr frei. Was nicht "
            "gespeichert war, ist nicht gespeichert.\r\nBitte schaffen Sie Platz und versuchen "
            "Sie es danach noch einmal.\r")))
            << errors.first().toStdString();
        // The row is still a new one and not an edited one, as it never reached the file; its pass
        // number must be complete.
        EXPECT_EQ(rows.state(), State::Insert);
        EXPECT_EQ(rows.value(QStringLiteral("PASSNR")).toString(), passNr);
        EXPECT_EQ(season.value(rowsSql).toInt(), rowsBefore);
    }

    // Deleting the file that fills the disk makes room again, and nothing is typed before the next
    // click.
    ASSERT_TRUE(QFile::remove(disk.filePath(QStringLiteral("voll"))));
    ui.entries.clear();
    clickButton(bar(window.get(), "IB_UpdateBar2"), QStringLiteral("Speichern"));
    EXPECT_TRUE(ui.texts(QStringLiteral("error")).isEmpty())
        << ui.texts(QStringLiteral("error")).join('|').toStdString();
    EXPECT_EQ(rows.state(), State::Browse);
    // The window and the connection have to let go of the file first, because the full validation
    // below needs it for itself.
    window.reset();
    season.dm.Disconnect();

    // Read apart from the program, and checked page by page by the engine's own validation.
    EXPECT_EQ(test::IsqlRows(loginFile, rowsSql), QStringList{QString::number(rowsBefore + 1)});
    QProcess gfix;
    gfix.start(QStringLiteral("gfix"),
               {QStringLiteral("-v"), QStringLiteral("-full"), QStringLiteral("-user"),
                QStringLiteral("SYSDBA"), loginFile});
    ASSERT_TRUE(gfix.waitForFinished(60000));
    EXPECT_EQ(gfix.exitCode(), 0);
    // The validation reports only what it finds wrong, so both output channels must be empty as
    // well as the exit code 0.
    EXPECT_EQ(gfix.readAll() + gfix.readAllStandardError(), QByteArray()) << "no damage found";
}

}  // namespace

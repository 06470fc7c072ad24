// What a user types into the main window is stored or refused with a message that keeps it on
// screen, whatever they do next: every move is driven by real keys and clicks.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <cmath>
#include <functional>

#include "common/utils.h"
#include "db/settings.h"
#include "main_window_fixture.h"

using namespace ovilar;

namespace {

using State = LiveDataset::State;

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
        for (int i = 1; i + 1 < report.qrHeader.rowCount(); ++i) {
            report.qrHeader.setCurrentIndex(i);
            if (report.qrHeim.rowCount() >= 2)
                break;
        }
        EXPECT_GE(report.qrHeim.rowCount(), 2) << "the demo season has no such report";
        headerIndex = report.qrHeader.currentIndex();
        rowId = report.qrHeim.valueAt(0, QStringLiteral("ERGEBNISMELDUNGID"));
        season.dm.Execute(QStringLiteral("UPDATE ERGEBNISMELDUNG SET RINGE = 350 WHERE "
                                         "ERGEBNISMELDUNGID = :ID"),
                          {{QStringLiteral("ID"), rowId}});
        report.qrHeim.refresh();
        maxRinge = report.qrHeader.value(QStringLiteral("MAXRINGE")).toDouble();
        clickCell(*window, 0);
        return window;
    }

    // Clicks the rings of the home grid's `row`, as the user does before typing.
    static void clickCell(TfrErgebnismeldung& window, int row) {
        const QRect cell =
            window.grHeim->visualRect(window.grHeim->model()->index(row, ringeColumn));
        QTest::mouseClick(window.grHeim->viewport(), Qt::LeftButton, {}, cell.center());
    }

    // Starts editing the first row with the update bar and types the rings into its cell.
    void typeRings(TfrErgebnismeldung& window, int ringe) {
        clickButton(bar(&window, "IB_UpdateBar2"), QStringLiteral("Bearbeiten"));
        type(QString::number(ringe));
    }

    double storedRinge() {
        return season
            .value(
                QStringLiteral("SELECT RINGE FROM ERGEBNISMELDUNG WHERE ERGEBNISMELDUNGID = :ID"),
                {{QStringLiteral("ID"), rowId}})
            .toDouble();
    }

    QString maxMessage() const {
        return QStringLiteral("In der Liga sind Maximal %1 Ringe möglich!")
            .arg(FormatFixed(maxRinge, 8, 1));
    }

    static constexpr int ringeColumn = 4;
    int headerIndex = -1;
    QVariant rowId;
    double maxRinge = 0;
};

TEST_F(PendingEdits, EveryMovePostsTheTypedRowOrKeepsItInEditWithTheMessage) {
    int evaluations = 0;
    struct Move {
        const char* name;
        std::function<void(TfrErgebnismeldung&)> run;
        // What the move did besides posting, when it was allowed to (true: it happened).
        std::function<bool(TfrErgebnismeldung&)> happened;
    };
    auto headerMoved = [this](TfrErgebnismeldung& w) {
        return w.report().qrHeader.currentIndex() != headerIndex;
    };
    auto headerStayed = [this](TfrErgebnismeldung& w) {
        return w.report().qrHeader.currentIndex() == headerIndex;
    };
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
            logins = 0;
            evaluations = 0;
            auto window = openWindow();
            window->manualEvaluation = [&evaluations](QWidget*, Tdm1&, const QString&, int, bool) {
                ++evaluations;
                return ManualEvaluationResult{};
            };
            const int typed = valid ? int(maxRinge) - 15 : int(maxRinge) + 5;
            typeRings(*window, typed);
            move.run(*window);

            LiveDataset& rows = window->report().qrHeim;
            if (valid) {
                EXPECT_DOUBLE_EQ(storedRinge(), typed);
                EXPECT_TRUE(ui.texts(QStringLiteral("info")).isEmpty());
                EXPECT_EQ(rows.isOpen() ? rows.state() : State::Browse, State::Browse);
                EXPECT_TRUE(move.happened(*window));
            } else {
                EXPECT_DOUBLE_EQ(storedRinge(), 350);
                EXPECT_EQ(ui.texts(QStringLiteral("info")), QStringList{maxMessage()});
                EXPECT_EQ(rows.state(), State::Edit);
                EXPECT_EQ(rows.currentIndex(), 0);
                EXPECT_DOUBLE_EQ(rows.value(QStringLiteral("RINGE")).toDouble(), typed);
                EXPECT_EQ(window->grHeim->currentIndex().row(), 0) << "the cursor shows the row";
                EXPECT_EQ(window->grHeim->model()->index(0, ringeColumn).data().toString(),
                          QString::number(typed));
                EXPECT_EQ(window->report().qrHeader.currentIndex(), headerIndex);
                EXPECT_TRUE(window->isVisible());
                EXPECT_EQ(evaluations, 0);
                EXPECT_EQ(logins, 1);
                rows.cancel();
            }
        }
    }
}

TEST_F(PendingEdits, WithThePrefillOnTypingAfterARefusedMoveStaysOnTheRowBeingEdited) {
    ASSERT_TRUE(SettingsStore().write(setting::STVorbelegen, true));
    auto window = openWindow();
    LiveDataset& rows = window->report().qrHeim;
    const QVariant nextRow = rows.valueAt(1, QStringLiteral("ERGEBNISMELDUNGID"));
    const QVariant nextRinge = rows.valueAt(1, QStringLiteral("RINGE"));

    type(QString::number(int(maxRinge) + 5));  // typing starts the edit by itself
    press(Qt::Key_Down);
    press(Qt::Key_Left);
    type(QStringLiteral("7"));
    press(Qt::Key_Return);

    EXPECT_EQ(ui.texts(QStringLiteral("info")), QStringList{maxMessage()});
    EXPECT_EQ(rows.currentIndex(), 0);
    EXPECT_EQ(rows.state(), State::Edit);
    EXPECT_DOUBLE_EQ(rows.value(QStringLiteral("DUELL")).toDouble(), 7);
    EXPECT_EQ(window->grHeim->currentIndex().row(), 0);
    EXPECT_EQ(season.value(QStringLiteral("SELECT RINGE FROM ERGEBNISMELDUNG WHERE "
                                          "ERGEBNISMELDUNGID = :ID"),
                           {{QStringLiteral("ID"), nextRow}}),
              nextRinge);
    EXPECT_DOUBLE_EQ(rows.valueAt(1, QStringLiteral("RINGE")).toDouble(), nextRinge.toDouble());
    rows.cancel();
}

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
    type(QStringLiteral("3x5"));
    for (const auto& [name, move] : moves) {
        SCOPED_TRACE(name);
        ui.entries.clear();
        move();
        QTest::qWait(0);  // the event loop runs on after the user's action
        EXPECT_EQ(ui.texts(QStringLiteral("info")),
                  QStringList{QStringLiteral("\"3x5\" ist kein gültiger Wert für Ringe.")});
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->text(), QStringLiteral("3x5"));
        EXPECT_EQ(window->report().qrHeim.currentIndex(), 0);
        EXPECT_EQ(window->grHeim->currentIndex().row(), 0);
    }
    EXPECT_DOUBLE_EQ(storedRinge(), 350);
}

TEST_F(PendingEdits, ANewLoginStartsCleanAndFollowsTheNewFile) {
    auto window = openWindow();
    EXPECT_TRUE(window->acHeimAuswertung->isVisible());

    Tdm1 other;
    loginFile = season.home.databaseFile(QStringLiteral("ZWEITE.FDB"));
    CreateSeason(other, loginFile, test::LocalAccount(), test::DemoAt(11));
    other.Execute(QStringLiteral("UPDATE EINSTELLUNGEN SET AUSWERTTYP = 0"));
    other.Disconnect();
    window->acAnmeldung->trigger();
    EXPECT_EQ(logins, 2);
    EXPECT_FALSE(window->acHeimAuswertung->isVisible());
    EXPECT_TRUE(window->acScheibe->isVisible());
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
    season.dm.Execute(
        QStringLiteral("UPDATE ERGEBNISMELDUNGHEADER SET GESENDET = "
                       "CURRENT_TIMESTAMP, CHECKBEMERKUNG = 'J', BEMERKUNG = NULL "
                       "WHERE ERGEBNISHEADERID = :ID"),
        {{QStringLiteral("ID"), report.qrHeader.value(QStringLiteral("ERGEBNISHEADERID"))}});
    report.qrHeader.refreshCurrent();
    clock.set(QDateTime(QDate(2026, 12, 16), QTime(20, 15, 0)));
    ui.answers = {Interaction::Answer::Ok};

    window->IB_Memo1->setFocus();
    type(QStringLiteral("Stand 3 defekt."));
    EXPECT_EQ(ui.texts(QStringLiteral("ask")).size(), 1);
    EXPECT_EQ(window->IB_Memo1->toPlainText(), QStringLiteral("Stand 3 defekt."));
    EXPECT_TRUE(report.qrHeader.isNull(QStringLiteral("GESENDET")));

    clickButton(bar(window.get(), "IB_UpdateBar1"), QStringLiteral("Speichern"));
    const QString stamp = QStringLiteral("[16.12.2026 20:15:00] \n");
    EXPECT_EQ(window->IB_Memo1->toPlainText(), stamp + QStringLiteral("Stand 3 defekt."));
    EXPECT_EQ(window->IB_Memo1->textCursor().position(), window->IB_Memo1->toPlainText().size());
    type(QStringLiteral("!"));
    EXPECT_TRUE(window->IB_Memo1->toPlainText().endsWith(QStringLiteral("defekt.!")));
    report.qrHeader.cancel();
}

}  // namespace

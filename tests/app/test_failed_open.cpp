/*
 * Logs the main window into a season file whose structure cannot be upgraded, because it is old
 * and read-only, and checks what the window still offers. The fixture prepares that file beside
 * the demo season; a test points loginFile at it, so the next login runs into the failing upgrade.
 * One test fails a second login with real message boxes and then recovers, the other fails the
 * very first login with the scripted interaction.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include "app/main_window.h"
#include "common/messagebox_interaction.h"
#include "main_window_fixture.h"

using namespace ovilar;

namespace {

// Answers every message box that opens with Enter, as a user does, and keeps what it said.
class BoxAnswerer {
public:
    struct Box {
        QString text;
        QString details;
    };

    // A modal box holds up the code that opened it, but its own event loop still runs timers, so
    // polling every 10 ms can answer it from inside.
    BoxAnswerer() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            // Copied before the key press, since Return closes the box.
            boxes.append({box->text(), box->detailedText()});
            QTest::keyClick(box, Qt::Key_Return);
        });
        timer_.start(10);
    }

    QList<Box> boxes;

private:
    // Declared after boxes and so destroyed first: no tick can append to a list that is gone.
    QTimer timer_;
};

// The engine marks the file read-only (gfix), as for a season kept for the record.
void MakeReadOnly(const QString& file) {
    QProcess gfix;
    gfix.start(QStringLiteral("gfix"), {QStringLiteral("-mode"), QStringLiteral("read_only"),
                                        QStringLiteral("-user"), QStringLiteral("SYSDBA"), file});
    // Also false when gfix could not be started, so a missing tool fails here and not at the exit
    // code.
    ASSERT_TRUE(gfix.waitForFinished(30000));
    ASSERT_EQ(gfix.exitCode(), 0) << gfix.readAllStandardError().toStdString();
}

class FailedOpen : public test::MainWindowTest {
protected:
    void SetUp() override {
        oldFile = season.home.databaseFile(QStringLiteral("ALT.FDB"));
        CreateSeason(season.dm, oldFile, test::LocalAccount(), test::DemoAt(0));
        // gfix needs the file to itself to change its mode, so the connection lets go of it first
        // and returns to the demo season afterwards.
        season.dm.Disconnect();
        MakeReadOnly(oldFile);
        season.dm.Connect(season.file, test::LocalAccount());
    }

    // The work a user could start: the report's actions, the record bars, the fields and grids.
    static void expectOpenToWork(TfrErgebnismeldung* window, bool open) {
        for (QAction* action :
             {window->acSenden, window->acDrucken, window->acScheibe, window->acStatistik,
              window->acErgebnisseExportieren, window->acCheckUpdates, window->acInfo})
            EXPECT_EQ(action->isEnabled(), open) << action->text().toStdString();
        // Login and quit are expected in both states: they are the ways out when no season is
        // open.
        EXPECT_TRUE(window->acAnmeldung->isEnabled());
        EXPECT_TRUE(window->acBeenden->isEnabled());
        for (const char* bar : {"IB_UpdateBar1", "IB_UpdateBar2"})
            EXPECT_EQ(window->findChild<QToolBar*>(QLatin1String(bar))->isEnabled(), open) << bar;
        EXPECT_EQ(window->grHeim->isEnabled(), open);
        EXPECT_EQ(window->IB_Memo1->isEnabled(), open);
    }

    QString oldFile;
};

TEST_F(FailedOpen, AFailedUpgradeClosesTheWindowToWorkUntilALoginSucceeds) {
    auto window = makeWindow();
    ASSERT_TRUE(window->FormCreate());
    showActive(window.get());
    expectOpenToWork(window.get(), true);
    ASSERT_FALSE(window->edHeimMannschaft->text().isEmpty());

    // The real boxes, answered with Enter: the engine's English line goes into the details.
    MessageBoxInteraction boxes(window.get());
    Interaction* scripted = setInteraction(&boxes);
    {
        BoxAnswerer answerer;
        loginFile = oldFile;
        chooseInProgramMenu(window.get(), window->acAnmeldung);
        // Several 10 ms ticks of the answerer, enough for a surplus box to be answered and
        // counted.
        QTest::qWait(50);
        ASSERT_EQ(answerer.boxes.size(), 2);
        EXPECT_EQ(answerer.boxes[0].text,
                  QStringLiteral("Die Datenbankstruktur muss aktualisiert werden."));
        const BoxAnswerer::Box& failure = answerer.boxes[1];
        EXPECT_TRUE(failure.text.startsWith(
            QStringLiteral("Beim aktualisieren der Datenbankstruktur\rauf die Version 1 ist der "
                           "Fehler aufgetreten:")))
            << failure.text.toStdString();
        EXPECT_FALSE(failure.details.isEmpty());
        EXPECT_FALSE(failure.text.contains(failure.details)) << failure.text.toStdString();

        expectOpenToWork(window.get(), false);
        EXPECT_TRUE(window->edHeimMannschaft->text().isEmpty()) << "no report is shown";
        EXPECT_TRUE(window->windowTitle().isEmpty());
        // A click on "Senden" or "Neuanlage" does nothing.
        QToolBar* headerBar = window->findChild<QToolBar*>(QStringLiteral("IB_UpdateBar1"));
        QTest::mouseClick(headerBar->widgetForAction(window->acSenden), Qt::LeftButton);
        clickButton(headerBar, QStringLiteral("Neuanlage"));
        QTest::qWait(50);
        // Still the two boxes of the failed login: neither click opened another.
        EXPECT_EQ(answerer.boxes.size(), 2);

        // A login into a season that opens offers all the work again.
        loginFile.clear();
        // With loginFile empty the login connects to the fixture's own season.
        chooseInProgramMenu(window.get(), window->acAnmeldung);
        QTest::qWait(50);
        EXPECT_EQ(answerer.boxes.size(), 2);
    }
    // boxes is destroyed before window, so the scripted interaction has to be back in place by
    // then.
    setInteraction(scripted);
    expectOpenToWork(window.get(), true);
    EXPECT_FALSE(window->edHeimMannschaft->text().isEmpty());
}

TEST_F(FailedOpen, TheFirstLoginIntoAFileThatCannotBeUpgradedLeavesOnlyLoginAndQuit) {
    loginFile = oldFile;
    auto window = makeWindow();
    // Unlike a cancelled login, a failed upgrade still lets FormCreate succeed.
    ASSERT_TRUE(window->FormCreate()) << "the window stays for another login";
    expectOpenToWork(window.get(), false);
    ASSERT_EQ(ui.texts(QStringLiteral("error")).size(), 1);
    EXPECT_TRUE(ui.texts(QStringLiteral("error"))
                    .first()
                    .contains(QStringLiteral("auf die Version 1 ist der Fehler aufgetreten")));
}

}  // namespace

#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <functional>
#include <memory>

#include "app/main_window.h"
#include "db/settings.h"
#include "support/scripted_interaction.h"
#include "support/small_disk.h"
#include "support/temp_season.h"

namespace ovilar::test {

// Runs `step` once on the widget `find` returns, as soon as there is one: menus and file dialogs
// run event loops of their own, inside which the user acts.
inline void whenThere(QObject* owner, const std::function<QWidget*()>& find,
                      const std::function<void(QWidget*)>& step) {
    auto* timer = new QTimer(owner);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, find, step] {
        if (QWidget* widget = find()) {
            timer->stop();
            step(widget);
        }
    });
    timer->start();
}

// Answers the next file dialog as a user does: types `fileName` into its name field and presses
// Return. `offered` receives the name the dialog suggested.
inline void answerFileDialog(QObject* owner, const QString& fileName, QString* offered = nullptr) {
    whenThere(
        owner, [] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); },
        [fileName, offered](QWidget* dialog) {
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!name) {
                ADD_FAILURE() << "the file dialog has no file name field";
                dialog->close();
                return;
            }
            if (offered)
                *offered = name->text();
            // A desktop activates the dialog that opens; the offscreen platform does not.
            QApplication::setActiveWindow(dialog);
            EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
            QTest::mouseClick(name, Qt::LeftButton);
            QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(name, fileName);
            QTest::keyClick(name, Qt::Key_Return);
        });
}

// The main window on a copy of the demo season, logged in as SV Altdorf, team 1, without a
// dialog, and the user's hands: keys to whatever has the focus, clicks on toolbar buttons.
class MainWindowTest : public ::testing::Test {
protected:
    std::unique_ptr<TfrErgebnismeldung> makeWindow(QRect screen = QRect(0, 0, 1280, 1024)) {
        auto window = std::make_unique<TfrErgebnismeldung>(season.dm, ini, clock);
        window->loginDialog = [this](QWidget*, Tdm1& dm, int& vereinNr, int& mannschaftNr,
                                     QString& kurzname) {
            ++logins;
            if (!loginAnswer)
                return false;
            dm.Connect(loginFile.isEmpty() ? season.file : loginFile, loginAccount);
            vereinNr = loginClub;
            mannschaftNr = 1;
            kurzname = dm.GetVerein(loginClub);
            return true;
        };
        window->screenGeometry = [screen] { return screen; };
        return window;
    }

    // Shows the window and makes it active, so keys and clicks reach it as a user's do.
    static void showActive(QWidget* window) {
        window->show();
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    // Types `text` key by key into whatever has the focus (a grid's cell editor once open).
    static void type(const QString& text) {
        for (const QChar c : text)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    }
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }

    // Clicks the button of `bar` whose hint is `hint` ("Nächster Datensatz", "Bearbeiten").
    static void clickButton(QToolBar* bar, const QString& hint) {
        for (QAction* action : bar->actions()) {
            if (action->toolTip() == hint) {
                QWidget* button = bar->widgetForAction(action);
                ASSERT_NE(button, nullptr) << hint.toStdString();
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        }
        FAIL() << "no button " << hint.toStdString();
    }
    // Opens the "Programm" menu with a click on its button and clicks `action` in it. Returns
    // when what the action opened has closed.
    static void chooseInProgramMenu(TfrErgebnismeldung* window, QAction* action) {
        whenThere(
            window, [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
            [action](QWidget* popup) {
                auto* menu = static_cast<QMenu*>(popup);
                const QRect entry = menu->actionGeometry(action);
                if (!entry.isValid()) {
                    ADD_FAILURE() << "the entry is not in the menu";
                    menu->close();
                    return;
                }
                QTest::mouseMove(menu, entry.center());
                QTest::mouseClick(menu, Qt::LeftButton, {}, entry.center());
            });
        auto* menuButton = window->findChild<QToolButton*>(QStringLiteral("btProgramm"));
        ASSERT_NE(menuButton, nullptr);
        QTest::mouseClick(menuButton, Qt::LeftButton);
    }
    static QToolBar* bar(QWidget* window, const char* name) {
        return window->findChild<QToolBar*>(QLatin1String(name));
    }

    // The season file moved onto a small disk (4 MB) of its own, which the next logins open;
    // the connection lets go of it before the disk goes.
    struct SeasonOnASmallDisk {
        explicit SeasonOnASmallDisk(MainWindowTest& test) : test_(test) {
            if (!disk.mounted())
                return;
            test.season.dm.Disconnect();
            test.loginFile = disk.filePath(QStringLiteral("SAISON.FDB"));
            EXPECT_TRUE(QFile::copy(test.season.file, test.loginFile));
            test.season.dm.Connect(test.loginFile, LocalAccount());
        }
        ~SeasonOnASmallDisk() { test_.season.dm.Disconnect(); }
        SmallDisk disk{QStringLiteral("4m")};

    private:
        MainWindowTest& test_;
    };

    TempSeason season{DemoAt(11)};
    TdmINI ini;
    TestClock clock;  // the remark stamp and the fixture selection's day
    ScriptedInteraction ui;
    bool loginAnswer = true;
    QString loginFile;  // the file the next login connects to; empty: the test's season
    DatabaseAccount loginAccount = LocalAccount();  // a server's account for a server's file
    int logins = 0;
    int loginClub = 1201;  // team 1 of this club logs in
};

}  // namespace ovilar::test

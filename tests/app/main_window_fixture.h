#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <memory>

#include "app/main_window.h"
#include "support/scripted_interaction.h"
#include "support/temp_season.h"

namespace ovilar::test {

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
            dm.Connect(loginFile.isEmpty() ? season.file : loginFile, LocalAccount());
            vereinNr = 1201;
            mannschaftNr = 1;
            kurzname = dm.GetVerein(1201);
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
    static QToolBar* bar(QWidget* window, const char* name) {
        return window->findChild<QToolBar*>(QLatin1String(name));
    }

    TempSeason season{DemoAt(11)};
    TdmINI ini;
    TestClock clock;  // the remark stamp and the fixture selection's day
    ScriptedInteraction ui;
    bool loginAnswer = true;
    QString loginFile;  // the file the next login connects to; empty: the test's season
    int logins = 0;
};

}  // namespace ovilar::test

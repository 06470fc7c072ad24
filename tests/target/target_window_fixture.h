#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include "db/settings.h"
#include "target/scheibe_window.h"
#include "target_fixture.h"

namespace ovilar::test {

// The target window on a shared demo season; every test starts without settings.
class TargetWindow : public SharedTargetSeason<> {
protected:
    void SetUp() override {
        SharedTargetSeason::SetUp();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QFile::remove(ProgramSettingsFile());
    }
    void TearDown() override {
        delete window.data();
        QLocale::setDefault(QLocale::c());
    }

    TfrScheibe* open(int headerId = -2) {
        window = OpenTargetWindow(window, nullptr, target.season.dm, ini,
                                  headerId == -2 ? target.headerId : headerId,
                                  [this] { ++reportChanges; });
        return window;
    }

    // A left click on the first shooter of `grid`.
    void chooseShooter(QTableView* grid) {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(0, 3)).center());
    }

    // A toolbar button of the window as it is clicked.
    void clickButton(const char* bar, QAction* action) {
        QWidget* button = window->findChild<QToolBar*>(QLatin1String(bar))->widgetForAction(action);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Types `text` over the whole text of `field`.
    static void typeOver(QLineEdit* field, const QString& text) {
        QTest::mouseClick(field, Qt::LeftButton);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }

    TdmINI ini;
    ScriptedInteraction ui;
    QPointer<TfrScheibe> window;
    int reportChanges = 0;
};

// A right click at `at` on `viewport`, with the context menu event a window system sends with
// it; the pop-up menu that opens triggers its action captioned `caption`. False when no pop-up
// menu opened or it had no such action.
inline bool TriggerPopUpAction(QWidget* viewport, QPoint at, const QString& caption) {
    bool triggered = false;
    QTimer::singleShot(0, [&triggered, caption] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        // As a menu does: it closes, then the chosen action runs.
        menu->close();
        for (QAction* action : menu->actions())
            if (action->text() == caption && action->isEnabled()) {
                action->trigger();
                triggered = true;
            }
    });
    QTest::mouseClick(viewport, Qt::RightButton, {}, at);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &menuEvent);
    return triggered;
}

}  // namespace ovilar::test

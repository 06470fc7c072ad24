#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>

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

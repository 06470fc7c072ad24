// The target window on a desktop of three screens: the primary one in the middle, one to its
// right and a smaller one to its left (fixtures/three_screens.json).
#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QScreen>

#include "common/form_size.h"
#include "common/inifile.h"
#include "common/utils.h"
#include "target_window_fixture.h"

using namespace ovilar;
using namespace ovilar::test;

namespace {

// The three screens, whatever platform the caller named: set before main() makes the application.
const bool kThreeScreens = qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" OVILAR_THREE_SCREENS);

TEST_F(TargetWindow, TheWindowReopensOnTheScreenItWasLeftOn) {
    ASSERT_TRUE(kThreeScreens);
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 3);
    ASSERT_EQ(screens[0]->geometry(), QRect(0, 0, 1600, 1200));
    const QString formIni = ProgramDir() + QStringLiteral("/FORM.INI");
    const QString section = PlacementSection(QStringLiteral("frScheibe"));
    const struct {
        const char* name;
        QRect stored;
        bool maximized;
        QRect shown;  // unless maximized
        const char* screen;
    } cases[] = {
        {"right of the primary screen", QRect(1700, 100, 800, 600), false,
         QRect(1700, 100, 800, 600), "2 Rechts"},
        {"left of the primary screen", QRect(-1200, 300, 800, 600), false,
         QRect(-1200, 300, 800, 600), "3 Links"},
        {"partly below the left screen", QRect(-1200, 800, 800, 600), false,
         QRect(-1200, 600, 800, 600), "3 Links"},
        {"on no screen", QRect(5000, 5000, 800, 600), false, QRect(800, 600, 800, 600), "1 Mitte"},
        {"maximized right of the primary screen", QRect(1700, 100, 800, 600), true, QRect(),
         "2 Rechts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IniFile placements(formIni);
        for (const auto& [key, value] :
             {std::pair{"Left", c.stored.left()}, std::pair{"Top", c.stored.top()},
              std::pair{"Right", c.stored.left() + c.stored.width()},
              std::pair{"Bottom", c.stored.top() + c.stored.height()},
              std::pair{"Maximized", int(c.maximized)}})
            placements.setValue(section, QLatin1String(key), QString::number(value));
        ASSERT_TRUE(placements.save());

        ASSERT_NE(open(), nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.data()));
        ASSERT_NE(window->screen(), nullptr);
        EXPECT_EQ(window->screen()->name(), QLatin1String(c.screen));
        EXPECT_EQ(window->isMaximized(), c.maximized);
        // The offscreen platform nudges a window that starts left of x = 0 right by its frame,
        // as if no screen were there.
        QRect shown = c.shown;
        if (shown.left() < 0)
            shown.translate(window->geometry().left() - window->frameGeometry().left(), 0);
        if (c.maximized)
            EXPECT_EQ(window->frameGeometry(), window->screen()->availableGeometry());
        else
            EXPECT_EQ(window->geometry(), shown);
        window->close();  // saves where it was shown; the window deletes itself
        if (!c.maximized) {
            EXPECT_EQ(IniFile(formIni).readString(section, QStringLiteral("Left")),
                      QString::number(shown.left()));
        }
    }
    QFile::remove(formIni);
}

}  // namespace

/*
 * Pins down how a window's placement is kept in FORM.INI and fitted to the screens at hand. Two
 * table tests write raw strings with store() and compare what LoadPlacement makes of them; the
 * last test goes through SavePlacement and back. The file holds edges, not sizes: Left 10 and
 * Right 710 mean a width of 700. The screens are passed in as rectangles, so the results do not
 * depend on the monitors of the machine.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "common/form_size.h"
#include "common/inifile.h"
#include "support/files.h"
#include "support/scripted_interaction.h"

using namespace ovilar;

namespace {

const QRect kDesktop(0, 0, 1280, 1024);
// What LoadPlacement falls back on when the file gives nothing usable; its rectangle differs from
// the whole desktop, so the two outcomes cannot be mixed up.
const Placement kCurrent{QRect(100, 100, 800, 600), false};

class FormSizeTest : public ::testing::Test {
protected:
    // FORM.INI with one section of the given values ("" leaves a key out).
    void store(const QString& section, const QStringList& values) {
        // The order matches the positions in `values`, which may be shorter but must not hold more
        // than these five.
        const char* keys[] = {"Left", "Top", "Right", "Bottom", "Maximized"};
        IniFile ini(file);
        for (int i = 0; i < values.size(); ++i)
            if (!values[i].isEmpty())
                ini.setValue(section, QLatin1String(keys[i]), values[i]);
        ASSERT_TRUE(ini.save());
    }

    // Has to be declared before `file`, whose initial value is built from it: members are
    // initialized in the order of their declaration.
    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("FORM.INI"));
    QString anna = PlacementSection(QStringLiteral("frScheibe"), QStringLiteral("anna"),
                                    QStringLiteral("PC01"));
};

TEST_F(FormSizeTest, TheStoredPlacementKeptOnTheDesktop) {
    EXPECT_EQ(anna, QStringLiteral("frScheibe-anna-PC01"));
    // Moving keeps the size. 1000 to 1400 is 400 wide, so the left edge becomes 1280 - 400 = 880;
    // 900 to 1200 is 300 high, so the top becomes 1024 - 300 = 724. A right edge of 5 with a left
    // edge of 10 gives no width, so the stored corner is kept with the current 800 x 600.
    const struct {
        const char* name;
        QStringList values;
        QRect rect;
        bool maximized;
    } cases[] = {
        {"nothing stored", {}, kCurrent.rect, false},
        {"on the desktop", {"10", "20", "710", "520", "0"}, QRect(10, 20, 700, 500), false},
        {"past the right edge: moved left, same width",
         {"1000", "20", "1400", "520", "0"},
         QRect(880, 20, 400, 500),
         false},
        {"past the bottom edge: moved up",
         {"10", "900", "710", "1200", "0"},
         QRect(10, 724, 700, 300),
         false},
        {"maximized covers the desktop whatever the numbers say",
         {"10", "20", "30", "40", "1"},
         kDesktop,
         true},
        {"letters keep the current values", {"x", "y", "z", "w", ""}, kCurrent.rect, false},
        {"negative edges are moved onto the desktop",
         {"-300", "-50", "400", "550", "0"},
         QRect(0, 0, 700, 600),
         false},
        {"larger than the desktop: cut to it", {"0", "0", "5000", "4000", "0"}, kDesktop, false},
        {"a right edge left of the left one keeps the size",
         {"10", "20", "5", "10", "0"},
         QRect(10, 20, 800, 600),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case without a file, since store() leaves out empty values and a key from
        // the case before would still count.
        QFile::remove(file);
        if (!c.values.isEmpty())
            store(anna, c.values);
        const Placement placement = LoadPlacement(file, anna, kCurrent, {kDesktop});
        EXPECT_EQ(placement.rect, c.rect);
        EXPECT_EQ(placement.maximized, c.maximized);
    }
}

TEST_F(FormSizeTest, APlacementOnAnyScreenIsKeptAndOneOnNoneComesToThePrimaryScreen) {
    // The primary screen, one to its right and a smaller one to its left, lower down.
    const QList<QRect> screens = {QRect(0, 0, 1600, 1200), QRect(1600, 0, 1600, 1200),
                                  QRect(-1280, 176, 1280, 1024)};
    // The right screen ends at 3200, so a window 800 wide that starts at 3000 goes back to 2400.
    // One that touches no screen is pushed to the far corner of the primary one: 1600 - 800 = 800
    // and 1200 - 600 = 600. A window across two screens stays where it is.
    const struct {
        const char* name;
        QStringList values;
        QRect rect;
        bool maximized;
    } cases[] = {
        {"on the right screen",
         {"1700", "100", "2500", "700", "0"},
         QRect(1700, 100, 800, 600),
         false},
        {"on the left screen, left of the primary one",
         {"-1200", "300", "-400", "900", "0"},
         QRect(-1200, 300, 800, 600),
         false},
        {"across the primary and the right screen",
         {"1400", "100", "2200", "700", "0"},
         QRect(1400, 100, 800, 600),
         false},
        {"past the right screen's right edge: back onto it",
         {"3000", "100", "3800", "700", "0"},
         QRect(2400, 100, 800, 600),
         false},
        {"above the left screen, where no screen is: down onto it",
         {"-1200", "0", "-400", "600", "0"},
         QRect(-1200, 176, 800, 600),
         false},
        {"on no screen: onto the primary one",
         {"5000", "5000", "5800", "5600", "0"},
         QRect(800, 600, 800, 600),
         false},
        {"maximized on the screen it was left on",
         {"1700", "100", "2500", "700", "1"},
         screens[1],
         true},
        {"maximized on the left screen", {"-1200", "300", "-400", "900", "1"}, screens[2], true},
        {"maximized on no screen: the primary one",
         {"5000", "5000", "5800", "5600", "1"},
         screens[0],
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file need not be removed between cases here, as each row gives all five values and
        // so overwrites the previous ones.
        store(anna, c.values);
        const Placement placement = LoadPlacement(file, anna, kCurrent, screens);
        EXPECT_EQ(placement.rect, c.rect);
        EXPECT_EQ(placement.maximized, c.maximized);
    }
}

TEST_F(FormSizeTest, EveryUserAndComputerHasItsOwnPlacementAndAnUnreadableFileIsKept) {
    ASSERT_TRUE(SavePlacement(file, anna, {QRect(10, 20, 700, 500), false}));
    const QString bernd = PlacementSection(QStringLiteral("frScheibe"), QStringLiteral("bernd"),
                                           QStringLiteral("PC01"));
    ASSERT_TRUE(SavePlacement(file, bernd, {QRect(300, 200, 600, 400), true}));
    // The stored edge is left plus width, 10 + 700 = 710; QRect::right() would give 709.
    EXPECT_EQ(IniFile(file).readString(anna, QStringLiteral("Right")), QStringLiteral("710"));
    // Read after the second save, so it also shows that saving one section leaves the other alone.
    EXPECT_EQ(LoadPlacement(file, anna, kCurrent, {kDesktop}).rect, QRect(10, 20, 700, 500));
    EXPECT_TRUE(LoadPlacement(file, bernd, kCurrent, {kDesktop}).maximized);

    test::ScriptedInteraction ui;
    // The length is given because the data contains zero bytes, at the first of which a plain C
    // string would end.
    const QByteArray binary("\xFF\xFE[\0f\0]\0", 8);
    test::writeBytes(file, binary);
    // Saving must fail rather than replace a file it could not read; the bytes are compared next,
    // and loading then falls back on the current placement.
    EXPECT_FALSE(SavePlacement(file, anna, {QRect(1, 2, 3, 4), false}));
    EXPECT_EQ(test::readBytes(file), binary);
    EXPECT_EQ(LoadPlacement(file, anna, kCurrent, {kDesktop}).rect, kCurrent.rect);
}

}  // namespace

/*
 * Checks the search for shooters of one club on three levels: the rule that turns typed text into
 * search text, the query with its ShooterSearch wrapper, and the dialog with its modal call. Query
 * results are compared with a second calculation that reads all passes and filters them in C++, so
 * a mistake in the SQL cannot hide in the expected value. The window tests in turn take the
 * query's result as their measure and check what the grid shows and which pass number reaches the
 * caller. Every fixture test works on its own demo season, to which it may add passes.
 */
#include <gtest/gtest.h>

#include "support/modal.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <functional>
#include <optional>

#include "app/selection.h"
#include "app/suchen_dialog.h"
#include "support/scripted_interaction.h"
#include "support/temp_season.h"

using namespace ovilar;

namespace {

// Demo passes: club 1201 holds 1200001-1200035, 1202 holds 1200036-1200070, and so on; the
// fifteenth and thirtieth pass of each club name the next club as second club (the last club
// wraps round to the first).
constexpr int kAltdorf = 1201;
constexpr int kBirkenau = 1202;

// A pass as stored in PAESSE, kept apart from PassRow so that the expected values do not depend on
// the type the search returns.
struct Pass {
    int passNr;
    QString schuetze;
    int vereinsNr;
    int zweitVereinsNr;
};

class SearchTest : public ::testing::Test {
protected:
    // Must stay ahead of dm: members are initialized in the order of their declaration, and the
    // reference binds to a part of season.
    test::TempSeason season{test::DemoAt(11)};
    Tdm1& dm = season.dm;

    // Adds a pass next to the demo data, with PASSID drawn from the table's generator. Without the
    // last argument the second club is 0, which matches none of the clubs searched for here.
    void addPass(int passNr, const QString& schuetze, int vereinsNr, const QString& kurzname,
                 int zweitVereinsNr = 0) {
        dm.Execute(QStringLiteral("INSERT INTO PAESSE (PASSID, PASSNR, SCHUETZE, VEREINSNR, "
                                  "KURZNAME, ZWEITVEREINSNR) VALUES (GEN_ID(GEN_PAESSE_ID, 1), "
                                  ":NR, :NAME, :VNR, :KURZ, :ZVNR)"),
                   {{QStringLiteral("NR"), passNr},
                    {QStringLiteral("NAME"), schuetze},
                    {QStringLiteral("VNR"), vereinsNr},
                    {QStringLiteral("KURZ"), kurzname},
                    {QStringLiteral("ZVNR"), zweitVereinsNr}});
    }

    QList<Pass> allPasses() {
        // Deliberately has neither a condition nor an order: filtering and sorting are left to
        // expected(), outside the database.
        QSqlQuery query = dm.Execute(
            QStringLiteral("SELECT PASSNR, SCHUETZE, VEREINSNR, ZWEITVEREINSNR FROM PAESSE"));
        QList<Pass> passes;
        while (query.next())
            passes.append({query.value(0).toInt(), query.value(1).toString(),
                           query.value(2).toInt(), query.value(3).toInt()});
        return passes;
    }

    // What the search must find, worked out here without the database's help.
    QList<int> expected(const QString& text, int vereinsNr) {
        // A pass counts if the club is its first or second one and the name contains the text in
        // any letter case. For "mül" and 1202 that takes in a Müller of club 1201 whose second
        // club is 1202.
        QList<int> passNrs;
        for (const Pass& p : allPasses())
            if ((p.vereinsNr == vereinsNr || p.zweitVereinsNr == vereinsNr) &&
                p.schuetze.contains(text, Qt::CaseInsensitive))
                passNrs.append(p.passNr);
        // The table is read in no particular order, so both sides of a comparison are sorted by
        // pass number.
        std::sort(passNrs.begin(), passNrs.end());
        return passNrs;
    }
};

// Brings search results into the order of expected(). Duplicates are kept, so a pass listed twice,
// for instance once for each of its clubs, makes the comparison fail.
QList<int> sortedPassNrs(const QList<PassRow>& rows) {
    QList<int> passNrs;
    for (const PassRow& row : rows)
        passNrs.append(row.passNr);
    std::sort(passNrs.begin(), passNrs.end());
    return passNrs;
}

// Rows come by name (the database's order of ISO8859_1 texts), equal names by pass number.
bool orderedByName(const QList<PassRow>& rows) {
    // Starts at the second row and looks back, so an empty list and a single row count as ordered.
    for (int i = 1; i < rows.size(); ++i) {
        // Comparing Latin-1 bytes gives the order by character code: "Öttl" (Ö is 0xD6) comes
        // after "Zimmer" (Z is 0x5A), unlike in a German dictionary.
        const QByteArray a = rows[i - 1].schuetze.toLatin1();
        const QByteArray b = rows[i].schuetze.toLatin1();
        if (a > b || (a == b && rows[i - 1].passNr > rows[i].passNr))
            return false;
    }
    return true;
}

using test::whenShown;

// Reads one grid column from top to bottom. Each cell needs an item, since item() returns null for
// a cell without one.
QStringList column(const QTableWidget& grid, int c) {
    QStringList texts;
    for (int r = 0; r < grid.rowCount(); ++r)
        texts << grid.item(r, c)->text();
    return texts;
}

// ---------------------------------------------------------------------------------------------
// Logic

TEST(SearchText, MoreThanTwoCharactersSearchOtherwiseNothing) {
    // The limit counts characters, not bytes: "Mü" has two and gives "-nix", "Mül" has three and
    // is searched. Blanks count as well, so two blanks are too short while " a " is long enough.
    const struct {
        QString eingabe;
        QString schuetze;
    } cases[] = {
        {QString(), QStringLiteral("-nix")},
        {QStringLiteral("M"), QStringLiteral("-nix")},
        {QStringLiteral("Mü"), QStringLiteral("-nix")},
        {QStringLiteral("  "), QStringLiteral("-nix")},
        {QStringLiteral("Mül"), QStringLiteral("Mül")},
        {QStringLiteral(" a "), QStringLiteral(" a ")},  // taken as typed
        {QStringLiteral("Müller, Anna"), QStringLiteral("Müller, Anna")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SuchText(c.eingabe), c.schuetze) << c.eingabe.toStdString();
}

TEST_F(SearchTest, FindsNamePartsInAnyLetterCase) {
    // This name has umlauts at the start of both parts, so "ÄNNCHEN", "ölmü" and "LMÜLLER, ä" each
    // need letter case to be ignored beyond ASCII, the last one across the comma.
    addPass(1203901, QStringLiteral("Ölmüller, Ännchen"), 1203, QStringLiteral("SSV Dornbach"));
    const struct {
        QString text;
        int vereinsNr;
    } cases[] = {
        {QStringLiteral("mül"), kAltdorf},     {QStringLiteral("MÜL"), kAltdorf},
        {QStringLiteral("Müller"), kBirkenau}, {QStringLiteral("LLER, n"), kBirkenau},
        {QStringLiteral("ANNA"), 1207},        {QStringLiteral("zoë"), 1206},
        {QStringLiteral("ZOË"), 1206},         {QStringLiteral("öttl"), 1205},
        {QStringLiteral("ÖTTL"), 1205},        {QStringLiteral("er, "), 1207},
        {QStringLiteral("ÄNNCHEN"), 1203},     {QStringLiteral("ölmü"), 1203},
        {QStringLiteral("LMÜLLER, ä"), 1203},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " " + std::to_string(c.vereinsNr));
        const QList<PassRow> rows = qrSucheSchuetzen(dm, c.text, c.vereinsNr);
        // Without this, a text that neither side finds would pass as two equal empty lists.
        EXPECT_FALSE(rows.isEmpty());
        EXPECT_EQ(sortedPassNrs(rows), expected(c.text, c.vereinsNr));
        EXPECT_TRUE(orderedByName(rows));
        for (const PassRow& row : rows)
            EXPECT_TRUE(row.vereinsNr == c.vereinsNr || row.zweitVereinsNr == c.vereinsNr);
    }
    // Letter case makes no difference at all.
    EXPECT_EQ(sortedPassNrs(qrSucheSchuetzen(dm, QStringLiteral("müller"), kAltdorf)),
              sortedPassNrs(qrSucheSchuetzen(dm, QStringLiteral("MÜLLER"), kAltdorf)));
}

TEST_F(SearchTest, FindsShootersOfTheClubAsSecondClub) {
    // Looks up the name stored for a pass, searches the given club for it and returns the row with
    // that pass number. Names may repeat, so a hit for the name alone proves nothing; nullopt
    // means the search did not list this pass.
    const auto find = [&](int passNr, int vereinsNr) -> std::optional<PassRow> {
        const QString name =
            season
                .value(QStringLiteral("SELECT SCHUETZE FROM PAESSE WHERE PASSNR = :NR"),
                       {{QStringLiteral("NR"), passNr}})
                .toString();
        for (const PassRow& row : qrSucheSchuetzen(dm, name, vereinsNr))
            if (row.passNr == passNr)
                return row;
        return std::nullopt;
    };
    // 1200015 is Altdorf's, with Birkenau as second club.
    const std::optional<PassRow> second = find(1200015, kBirkenau);
    // Ends the test if the pass is not found, because the lines below dereference the result.
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->vereinsNr, kAltdorf);
    EXPECT_EQ(second->zweitVereinsNr, kBirkenau);
    // The short name is that of the pass's own club, although the search was made for Birkenau.
    EXPECT_EQ(second->kurzname, QStringLiteral("SV Altdorf"));
    EXPECT_TRUE(find(1200015, kAltdorf).has_value());
    // The thirtieth pass of Altdorf names Birkenau just as the fifteenth does. Pass 1200295 below
    // is 8 × 35 + 15, the fifteenth of the ninth block of 35.
    EXPECT_TRUE(find(1200030, kBirkenau).has_value());
    // The last club's passes name the first club.
    EXPECT_TRUE(find(1200295, kAltdorf).has_value());
    // Birkenau's own fifteenth pass names Dornbach, not Altdorf; other passes no second club.
    EXPECT_FALSE(find(1200050, kAltdorf).has_value());
    EXPECT_TRUE(find(1200050, 1203).has_value());
    // The sixteenth pass of Altdorf is an ordinary one, so the club next in line must not see it.
    EXPECT_FALSE(find(1200016, kBirkenau).has_value());
}

TEST_F(SearchTest, SearchTextIsMatchedLiterally) {
    // Each added name holds one character with a meaning in SQL: the two LIKE wildcards and the
    // quote. As a wildcard, "M%r" would match every Müller and "%%%" every name, yet both must
    // find nothing.
    addPass(1200901, QStringLiteral("Prozent%Test, Max"), kAltdorf, QStringLiteral("SV Altdorf"));
    addPass(1200902, QStringLiteral("O'Neill, Sean"), kAltdorf, QStringLiteral("SV Altdorf"));
    addPass(1200903, QStringLiteral("Unter_Strich, Ida"), kAltdorf, QStringLiteral("SV Altdorf"));
    const struct {
        QString text;
        QList<int> passNrs;
    } cases[] = {
        {QStringLiteral("t%t"), {1200901}},
        {QStringLiteral("%"), {1200901}},
        {QStringLiteral("o'n"), {1200902}},
        {QStringLiteral("'"), {1200902}},
        {QStringLiteral("r_s"), {1200903}},
        {QStringLiteral("%%%"), {}},
        {QStringLiteral("___"), {}},
        {QStringLiteral("ller%"), {}},
        {QStringLiteral("M%r"), {}},
        {QStringLiteral("' OR '1'='1"), {}},
        {QStringLiteral("x' OR VEREINSNR <> '0"), {}},
        {QStringLiteral("\\'; --"), {}},
        {QString(60, QLatin1Char('a')), {}},  // longer than any name
        {QString(40000, QLatin1Char('a')), {}},
        {QStringLiteral("xyz"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QList<PassRow> rows;
        // Overlong texts and stray quotes must give an empty list, not a database error.
        // One-character texts such as "%" find their pass here, so the minimum length is not a
        // rule of the query itself.
        ASSERT_NO_THROW(rows = qrSucheSchuetzen(dm, c.text, kAltdorf));
        EXPECT_EQ(sortedPassNrs(rows), c.passNrs);
    }
}

TEST_F(SearchTest, ShortTextsListNothing) {
    // The name contains "-Nix", so a short text whose placeholder "-nix" were sent to the database
    // would list this pass. It also gives the typed "-NIX" something to find.
    addPass(1200904, QStringLiteral("Huber-Nixdorf, Eva"), kAltdorf, QStringLiteral("SV Altdorf"));
    ShooterSearch search(dm, kAltdorf);
    EXPECT_EQ(search.vereinsNr(), kAltdorf);
    EXPECT_EQ(search.schuetze(), QStringLiteral("-nix"));
    EXPECT_TRUE(search.rows().isEmpty());

    const struct {
        QString eingabe;
        bool hits;
    } steps[] = {
        {QStringLiteral("Mül"), true},  {QStringLiteral("Mü"), false},
        {QStringLiteral("ber"), true},  {QString(), false},
        {QStringLiteral("-NIX"), true},  // the word itself is searched like any text
        {QStringLiteral("xy"), false},  {QStringLiteral("xyz"), false},
    };
    // All steps use the same search object, so "Mü" after "Mül" also shows that the earlier hits
    // are dropped. "xy" and "xyz" both end empty for different reasons: the first is too short,
    // the second is searched without a match.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.eingabe.toStdString());
        search.acSuchenExecute(step.eingabe);
        EXPECT_EQ(search.schuetze(), SuchText(step.eingabe));
        EXPECT_EQ(!search.rows().isEmpty(), step.hits);
        EXPECT_EQ(sortedPassNrs(search.rows()),
                  step.hits ? expected(step.eingabe, kAltdorf) : QList<int>());
    }

    // A club without passes finds nobody.
    ShooterSearch nobody(dm, 4242);
    // The text does find shooters in Altdorf, so only the club number can keep this list empty.
    nobody.acSuchenExecute(QStringLiteral("Mül"));
    EXPECT_TRUE(nobody.rows().isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Window

TEST_F(SearchTest, SuchenLayout) {
    TfrSuchen dialog(dm, kAltdorf);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("frSuchen"));
    EXPECT_EQ(dialog.size(), QSize(533, 563));
    // The separator counts as an action of the toolbar, which makes four entries for three
    // commands.
    const QList<QAction*> actions = dialog.tbSuchen->actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0], dialog.acBeenden);
    EXPECT_EQ(actions[1], dialog.acUebernehmen);
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_EQ(actions[3], dialog.acSuchen);
    EXPECT_EQ(dialog.acBeenden->text(), QStringLiteral("Beenden"));
    EXPECT_EQ(dialog.acUebernehmen->text(), QStringLiteral("Übernehmen"));
    EXPECT_EQ(dialog.acSuchen->text(), QStringLiteral("Suchen"));
    EXPECT_EQ(dialog.tbSuchen->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    EXPECT_EQ(dialog.laSchuetze->text(), QStringLiteral("Schütze suchen"));

    // Only the columns the user sees are collected, so hidden ones may exist without failing the
    // test.
    QStringList visible;
    for (int c = 0; c < dialog.grSuchen->columnCount(); ++c)
        if (!dialog.grSuchen->isColumnHidden(c))
            visible << dialog.grSuchen->horizontalHeaderItem(c)->text();
    EXPECT_EQ(visible, (QStringList{QStringLiteral("PassNr"), QStringLiteral("Schütze"),
                                    QStringLiteral("Verein")}));
    EXPECT_EQ(dialog.grSuchen->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(dialog.grSuchen->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(dialog.grSuchen->rowCount(), 0);

    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // For a window, focusWidget() names the child that gets the keyboard once the window is
    // active, so the check does not depend on the desktop activating it.
    EXPECT_EQ(dialog.focusWidget(), dialog.edSchuetze);
}

TEST_F(SearchTest, EnterAnywhereSearches) {
    TfrSuchen dialog(dm, kBirkenau);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    QTest::keyClicks(dialog.edSchuetze, QStringLiteral("ller"));
    QTest::keyClick(dialog.edSchuetze, Qt::Key_Return);
    // The same query run directly gives the rows in the order the grid must show, so the loop
    // below checks the order as well as the texts.
    const QList<PassRow> hits = qrSucheSchuetzen(dm, QStringLiteral("ller"), kBirkenau);
    ASSERT_FALSE(hits.isEmpty());
    // The counts must agree before the loop, which dereferences the item of every row it expects.
    ASSERT_EQ(dialog.grSuchen->rowCount(), hits.size());
    for (int r = 0; r < hits.size(); ++r) {
        EXPECT_EQ(dialog.grSuchen->item(r, TfrSuchen::colPassNr)->text(),
                  QString::number(hits[r].passNr));
        EXPECT_EQ(dialog.grSuchen->item(r, TfrSuchen::colSchuetze)->text(), hits[r].schuetze);
        EXPECT_EQ(dialog.grSuchen->item(r, TfrSuchen::colKurzname)->text(), hits[r].kurzname);
    }
    EXPECT_TRUE(dialog.isVisible());

    // Enter in the grid searches too, and does not close the dialog.
    dialog.edSchuetze->setText(QStringLiteral("ÖTTL"));
    // Setting the text alone starts no search, so it is the key pressed in the grid that has to
    // bring the new rows. Key_Enter is the one on the number pad, whereas the line edit got
    // Key_Return.
    dialog.grSuchen->setFocus();
    QTest::keyClick(dialog.grSuchen, Qt::Key_Enter);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(column(*dialog.grSuchen, TfrSuchen::colSchuetze).size(),
              qrSucheSchuetzen(dm, QStringLiteral("öttl"), kBirkenau).size());
    for (const QString& name : column(*dialog.grSuchen, TfrSuchen::colSchuetze))
        EXPECT_TRUE(name.startsWith(QStringLiteral("Öttl"))) << name.toStdString();

    // Two characters empty the list again; so does the toolbar's "Suchen".
    dialog.edSchuetze->setText(QStringLiteral("Öt"));
    QTest::keyClick(dialog.edSchuetze, Qt::Key_Return);
    EXPECT_EQ(dialog.grSuchen->rowCount(), 0);
    dialog.edSchuetze->setText(QStringLiteral("Müller"));
    // The list was emptied just before, so the rows counted here can only come from this action.
    dialog.acSuchen->trigger();
    EXPECT_EQ(dialog.grSuchen->rowCount(),
              qrSucheSchuetzen(dm, QStringLiteral("Müller"), kBirkenau).size());
    EXPECT_EQ(dialog.search().schuetze(), QStringLiteral("Müller"));
}

TEST_F(SearchTest, SuchenConfirmsTheCurrentShooter) {
    const QList<PassRow> hits = qrSucheSchuetzen(dm, QStringLiteral("mül"), kAltdorf);
    // Two rows are needed to tell a chosen row from the default one, here and in the double click
    // below.
    ASSERT_GE(hits.size(), 2);
    {  // "Übernehmen" takes the current row, the first one unless another is chosen
        TfrSuchen dialog(dm, kAltdorf);
        dialog.edSchuetze->setText(QStringLiteral("mül"));
        dialog.acSuchenExecute();
        EXPECT_EQ(dialog.CurrentPassNr(), hits[0].passNr);
        dialog.grSuchen->setCurrentCell(1, TfrSuchen::colSchuetze);
        dialog.acUebernehmen->trigger();
        // The dialog is never shown in this block; accepting it sets the result all the same, and
        // the current row stays readable afterwards.
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.CurrentPassNr(), hits[1].passNr);
    }
    {  // a double click confirms the row clicked
        TfrSuchen dialog(dm, kAltdorf);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        dialog.edSchuetze->setText(QStringLiteral("mül"));
        dialog.acSuchenExecute();
        QTableWidget* grid = dialog.grSuchen;
        const int last = grid->rowCount() - 1;
        // The row has to be scrolled into view first: visualItemRect() gives its place in the
        // viewport, and a click outside the visible part would miss it.
        grid->scrollToItem(grid->item(last, TfrSuchen::colSchuetze));
        const QRect rect = grid->visualItemRect(grid->item(last, TfrSuchen::colSchuetze));
        // Mouse events of a table go to its viewport, not to the table itself. The single click
        // comes first because the view accepts a double click only on the item that was pressed
        // before.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.CurrentPassNr(), hits.last().passNr);
    }
}

TEST_F(SearchTest, ShowSuchenRunsModally) {
    const QList<PassRow> hits = qrSucheSchuetzen(dm, QStringLiteral("Anna"), kAltdorf);
    ASSERT_GE(hits.size(), 1);
    int passNr = -1;
    // Has to be set up before ShowSuchen(), which does not return until the dialog is closed. The
    // function runs while the dialog is open and must end by closing it, or the test would hang.
    whenShown<TfrSuchen>([](TfrSuchen& dialog) {
        EXPECT_EQ(dialog.search().vereinsNr(), kAltdorf);
        EXPECT_EQ(dialog.grSuchen->rowCount(), 0);
        dialog.edSchuetze->setText(QStringLiteral("Anna"));
        QTest::keyClick(dialog.edSchuetze, Qt::Key_Return);
        dialog.acUebernehmen->trigger();
    });
    EXPECT_TRUE(ShowSuchen(nullptr, dm, kAltdorf, passNr));
    // No row was chosen in the dialog, so the first hit is the one passed on.
    EXPECT_EQ(passNr, hits[0].passNr);

    // Leaving keeps the caller's number.
    passNr = 4711;
    whenShown<TfrSuchen>([](TfrSuchen& dialog) {
        dialog.edSchuetze->setText(QStringLiteral("Anna"));
        dialog.acSuchenExecute();
        dialog.acBeenden->trigger();
    });
    EXPECT_FALSE(ShowSuchen(nullptr, dm, kAltdorf, passNr));
    EXPECT_EQ(passNr, 4711);

    // Confirming an empty list chooses nobody: nothing is written into the row.
    whenShown<TfrSuchen>([](TfrSuchen& dialog) { dialog.acUebernehmen->trigger(); });
    EXPECT_FALSE(ShowSuchen(nullptr, dm, kAltdorf, passNr));
    EXPECT_EQ(passNr, 4711);
}

TEST_F(SearchTest, DatabaseFailureIsShownNotThrown) {
    // Must exist before the failing search, since the error message is read from it afterwards.
    test::ScriptedInteraction ui;
    TfrSuchen dialog(dm, kAltdorf);
    dialog.edSchuetze->setText(QStringLiteral("Müller"));
    dialog.acSuchenExecute();
    // Rows must be there before the connection goes, otherwise the empty grid at the end would not
    // show that old hits are cleared.
    ASSERT_GT(dialog.grSuchen->rowCount(), 0);
    dm.Disconnect();
    EXPECT_NO_THROW(dialog.acSuchenExecute());
    // Exactly one message: the failure is neither swallowed nor reported twice.
    EXPECT_EQ(ui.texts(QStringLiteral("error")).size(), 1);
    EXPECT_EQ(dialog.grSuchen->rowCount(), 0);
}

}  // namespace

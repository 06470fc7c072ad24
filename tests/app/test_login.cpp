/*
 * Tests the login to a season database, from the rules that list, preselect and name files,
 * through the TZugang logic, up to the TfrZugang dialog that drives it. A login runs in a fixed
 * order: read the prefill, list the files, set club, team and password, then CheckLogin and, after
 * success, StoreLogin. Files and settings live in a temporary data folder, and a
 * ScriptedInteraction collects messages and beeps so that tests can compare them. One test
 * connects over TCP to a Firebird server of its own. The dialog tests need an active window,
 * because they depend on the keyboard focus.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QScreen>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <optional>

#include "app/login.h"
#include "app/zugang_dialog.h"
#include "common/theme_icon.h"
#include "common/utils.h"
#include "db/settings.h"
#include "support/firebird_server.h"
#include "support/scripted_interaction.h"
#include "support/temp_season.h"

namespace ovilar {
namespace {

// Sets or clears an environment variable for the lifetime of the object.
class ScopedEnv {
public:
    // The old value is saved in the initializer list, before the body overwrites it. nullopt
    // stands for a variable that was not set, which differs from one set to an empty text.
    ScopedEnv(const char* name, const std::optional<QByteArray>& value)
        : name_(name),
          old_(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt) {
        set(value);
    }
    // Puts the old value back, or removes the variable if it was not set before.
    ~ScopedEnv() { set(old_); }
    // A copy would restore the old value a second time, possibly while the original is still in
    // use.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void set(const std::optional<QByteArray>& value) {
        if (value)
            qputenv(name_, *value);
        else
            qunsetenv(name_);
    }
    // Just the pointer is kept, so the name must outlive the object; string literals do.
    const char* name_;
    std::optional<QByteArray> old_;
};

// Without bytes the file is created empty, which is enough where the file name alone counts.
void writeFile(const QString& path, const QByteArray& bytes = QByteArray()) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// The value of a key of section Einstellungen, or nullopt when the key is not in the file.
std::optional<int> storedInt(const char* key) {
    // The default given to readInt marks a missing key, so a key that really held this number
    // would be reported as absent.
    constexpr int kAbsent = -987654;
    const int value =
        SettingsStore().readInt(QStringLiteral("Einstellungen"), QString::fromLatin1(key), kAbsent);
    return value == kAbsent ? std::nullopt : std::optional(value);
}

// ---------------------------------------------------------------------------------------------
// Rules without a database

TEST(LoginFileList, ListsSeasonFilesOnlySortedWithTheirNamesAsOnDisk) {
    test::TempDataDir home;
    // The names mix upper and lower case in stem and extension. The last three must be left out:
    // another extension, a further extension after FDB, and a name without a dot.
    for (const char* name : {"b.FDB", "A.fdb", "C.FDB", "notes.txt", "D.FDB.bak", "FDB"})
        writeFile(home.databaseFile(QString::fromLatin1(name)));
    // A folder with a matching name is not a season file and must not be listed.
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("Database/E.FDB")));

    EXPECT_EQ(DatabaseFolder(), home.path() + QStringLiteral("/Database"));
    // The order ignores case. Sorting by character code would put "b.FDB" last, after "C.FDB".
    EXPECT_EQ(ListDatabaseFiles(), QStringList({QStringLiteral("A.fdb"), QStringLiteral("b.FDB"),
                                                QStringLiteral("C.FDB")}));
    // A folder that does not exist gives an empty list, not an error.
    EXPECT_TRUE(ListDatabaseFiles(home.path() + QStringLiteral("/fehlt")).isEmpty());
}

TEST(LoginRules, HeightFollowsTheNumberOfFiles) {
    // The list appears from two files on, because a single file leaves nothing to choose. The
    // height has just two values, so 40 files need no more room than 2.
    const struct {
        int files;
        bool list;
        int height;
    } cases[] = {{0, false, 195}, {1, false, 195}, {2, true, 350}, {3, true, 350}, {40, true, 350}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.files);
        EXPECT_EQ(ZugangShowsFileList(c.files), c.list);
        EXPECT_EQ(ZugangHeight(c.files), c.height);
    }
}

TEST(LoginRules, RememberedIndexIsPreselectedOnlyWhenItNamesAnEntry) {
    // An index is valid from 0 to files - 1. With 3 files, 2 is the last entry, while 3 and 5
    // select nothing; with 0 files even 0 is out of range.
    const struct {
        int remembered;
        int files;
        int selected;
    } cases[] = {{-1, 3, -1}, {0, 3, 0},  {2, 3, 2},  {3, 3, -1},
                 {5, 3, -1},  {0, 0, -1}, {-7, 2, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.remembered << " of " << c.files);
        EXPECT_EQ(PreselectedDatabase(c.remembered, c.files), c.selected);
    }
}

TEST(LoginRules, DatabaseNameForEachAccessMode) {
    test::TempDataDir home;
    Tdm1 dm;
    // Local access ignores the server path. For network access the file name is appended with the
    // separator that suits the path: a backslash for a Windows folder, none if the path already
    // ends in one, and a slash for a Unix folder.
    const struct {
        AccessMode mode;
        const char* serverPath;
        const char* expected;  // nullptr: the local file in the data folder
    } cases[] = {
        {AccessMode::Lokal, "srv:C:\\Liga", nullptr},
        // a server, a colon and a folder without a trailing backslash
        {AccessMode::Netzwerk, "srv:C:\\Ovilar\\Database", "srv:C:\\Ovilar\\Database\\SAISON.FDB"},
        {AccessMode::Netzwerk, "srv:C:\\Ovilar\\Database\\",
         "srv:C:\\Ovilar\\Database\\SAISON.FDB"},
        {AccessMode::Netzwerk, "192.168.1.5/3051:D:\\Liga",
         "192.168.1.5/3051:D:\\Liga\\SAISON.FDB"},
        {AccessMode::Netzwerk, "srv:/srv/ovilar", "srv:/srv/ovilar/SAISON.FDB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serverPath);
        TZugang logic(dm, QString::fromLatin1(c.serverPath));
        logic.Zugriff = c.mode;
        // The local name is known only at run time, since the data folder is temporary.
        const QString expected = c.expected ? QString::fromLatin1(c.expected)
                                            : home.databaseFile(QStringLiteral("SAISON.FDB"));
        EXPECT_EQ(logic.DatabaseName(QStringLiteral("SAISON.FDB")), expected);
    }
}

TEST(LoginRules, EmptyFolderHasNoDatabase) {
    test::TempDataDir home;
    test::ScriptedInteraction ui;
    Tdm1 dm;
    TZugang logic(dm);
    logic.ReadPrefill();
    logic.ListDatabases();
    EXPECT_EQ(logic.height(), 195);
    EXPECT_TRUE(logic.chosenFile().isEmpty());
    EXPECT_FALSE(logic.CheckLogin());
    EXPECT_EQ(ui.allTexts(), QStringList({QStringLiteral("keine Datenbank vorhanden")}));
    // Together with the single text above, this proves that the message came as an info box and
    // not as a status line.
    EXPECT_EQ(ui.texts(QStringLiteral("info")).size(), 1);
}

TEST(LoginRules, UnreadableFileExplainsTheFailedConnection) {
    test::TempDataDir home;
    // A block of equal bytes is listed because of its name but is not a Firebird database, so the
    // failure comes when it is opened.
    writeFile(home.databaseFile(QStringLiteral("KAPUTT.FDB")), QByteArray(4096, 'x'));
    test::ScriptedInteraction ui;
    Tdm1 dm;
    TZugang logic(dm);
    // Nothing has to be selected, because the one file in the folder is used by itself.
    logic.ListDatabases();
    EXPECT_FALSE(logic.CheckLogin());
    EXPECT_FALSE(dm.IsConnected());
    // The order counts: first the short status, then the explanation that names the file. Both
    // together give one beep.
    ASSERT_EQ(ui.entries.size(), 2);
    EXPECT_EQ(ui.entries[0].kind, QStringLiteral("status"));
    EXPECT_EQ(ui.entries[0].text, QStringLiteral("Verbindung zur Datenbank nicht möglich!"));
    EXPECT_EQ(ui.entries[1].kind, QStringLiteral("info"));
    EXPECT_TRUE(ui.entries[1].text.contains(QStringLiteral("KAPUTT.FDB")))
        << ui.entries[1].text.toStdString();
    EXPECT_EQ(ui.beeps, 1);
}

// ---------------------------------------------------------------------------------------------
// Against a demo season

class LoginSeason : public ::testing::Test {
protected:
    // Copies of the season file beside it, so the list offers a choice.
    void addCopies(const QStringList& names) {
        // The connection stays closed after this call. Tests that need an open one must connect
        // again, and the copies must be in place before ListDatabases runs.
        season.dm.Disconnect();  // a detached file can be copied safely
        for (const QString& name : names)
            ASSERT_TRUE(QFile::copy(season.file, season.home.databaseFile(name)));
    }

    // The order of the members matters: logic is built with season.dm, so season has to be
    // constructed before it and destroyed after it.
    test::TempSeason season{test::DemoAt(11)};
    test::ScriptedInteraction ui;
    TZugang logic{season.dm};
};

TEST_F(LoginSeason, OneFileIsUsedWithoutSelectionAndNotRemembered) {
    logic.ReadPrefill();
    logic.ListDatabases();
    EXPECT_EQ(logic.files(), QStringList({QStringLiteral("SAISON.FDB")}));
    EXPECT_FALSE(logic.showsFileList());
    EXPECT_EQ(logic.height(), 195);
    // The index stays at -1 although the file will be used; -1 means that nobody made a choice.
    EXPECT_EQ(logic.selectedIndex(), -1);

    logic.VereinNr = 1201;
    logic.MannschaftNr = 2;
    logic.Passwort = QStringLiteral("Altdorf1201");
    ASSERT_TRUE(logic.CheckLogin());
    EXPECT_EQ(logic.kurzname(), QStringLiteral("SV Altdorf"));
    EXPECT_TRUE(season.dm.IsConnected());
    EXPECT_EQ(season.dm.DatabaseName(), season.file);
    // A successful login is silent: no message, no status and no beep.
    EXPECT_TRUE(ui.entries.isEmpty());
    EXPECT_EQ(ui.beeps, 0);

    ASSERT_TRUE(logic.StoreLogin());
    EXPECT_EQ(storedInt("VereinNr"), 1201);
    EXPECT_EQ(storedInt("MannschaftNr"), 2);
    // With a single file there is no choice to remember, so the key is not written at all.
    EXPECT_EQ(storedInt("Datenbankauswahl"), std::nullopt);
}

TEST_F(LoginSeason, PrefillComesFromTheLastLogin) {
    SettingsStore store;
    ASSERT_TRUE(store.write(setting::VereinNr, 1206));
    // No check against the club's teams happens here: the prefill takes over 99 just as it was
    // stored.
    ASSERT_TRUE(store.write(setting::MannschaftNr, 99));
    ASSERT_TRUE(store.write(setting::Datenbankauswahl, 1));
    logic.ReadPrefill();
    EXPECT_EQ(logic.VereinNr, 1206);
    EXPECT_EQ(logic.MannschaftNr, 99);
    EXPECT_EQ(logic.rememberedIndex(), 1);
}

TEST_F(LoginSeason, ThreeFilesAndRememberedFiveSelectNothing) {
    addCopies({QStringLiteral("ALT.FDB"), QStringLiteral("ZWEI.FDB")});
    ASSERT_TRUE(SettingsStore().write(setting::Datenbankauswahl, 5));
    // addCopies has closed the connection. It is opened again so that the last check of this test
    // has a connection that CheckLogin can close.
    season.dm.Connect(season.file, test::LocalAccount());

    logic.ReadPrefill();
    logic.ListDatabases();
    EXPECT_EQ(logic.files().size(), 3);
    EXPECT_TRUE(logic.showsFileList());
    EXPECT_EQ(logic.height(), 350);
    // The remembered 5 is out of range for three files, so no entry is selected, and the program
    // does not fall back to the first.
    EXPECT_EQ(logic.selectedIndex(), -1);

    logic.VereinNr = 1201;
    logic.Passwort = QStringLiteral("Altdorf1201");
    // Club and password are valid, so the missing choice of a file is what refuses the login.
    EXPECT_FALSE(logic.CheckLogin());
    EXPECT_EQ(ui.allTexts(), QStringList({QStringLiteral("keine Datenbank ausgewählt")}));
    EXPECT_EQ(ui.texts(QStringLiteral("info")).size(), 1);
    EXPECT_FALSE(season.dm.IsConnected()) << "the open connection is closed first";
}

TEST_F(LoginSeason, ChosenFileIsOpenedAndRemembered) {
    addCopies({QStringLiteral("ALT.FDB"), QStringLiteral("ZWEI.FDB")});
    logic.ReadPrefill();
    logic.ListDatabases();
    ASSERT_EQ(logic.files(), QStringList({QStringLiteral("ALT.FDB"), QStringLiteral("SAISON.FDB"),
                                          QStringLiteral("ZWEI.FDB")}));
    // The list is sorted, so index 2 is ZWEI.FDB, a copy of the season with the same clubs and
    // passwords.
    logic.setSelectedIndex(2);
    EXPECT_EQ(logic.chosenFile(), QStringLiteral("ZWEI.FDB"));

    logic.VereinNr = 1206;
    logic.MannschaftNr = 1;
    logic.Passwort = QStringLiteral("Gruenwald1206");
    ASSERT_TRUE(logic.CheckLogin());
    EXPECT_EQ(logic.kurzname(), QStringLiteral("SG Grünwald"));
    EXPECT_EQ(season.dm.DatabaseName(), season.home.databaseFile(QStringLiteral("ZWEI.FDB")));

    ASSERT_TRUE(logic.StoreLogin());
    // The position in the list is stored, not the file name, so it fits as long as the folder
    // holds the same files.
    EXPECT_EQ(storedInt("Datenbankauswahl"), 2);
    EXPECT_EQ(storedInt("VereinNr"), 1206);
    EXPECT_EQ(storedInt("MannschaftNr"), 1);

    // The next dialog offers the same file again.
    TZugang next(season.dm);
    // A new object knows nothing of the login above and must get the index from the settings.
    next.ReadPrefill();
    next.ListDatabases();
    EXPECT_EQ(next.selectedIndex(), 2);
}

TEST_F(LoginSeason, RefusedLoginsTellWhyAndKeepTheConnection) {
    logic.ListDatabases();
    // The first two clubs are unknown and are named in the message. The others fail on the
    // password: a wrong one, one in the wrong case, an empty one and the one of another club.
    // These share one text that does not say what was wrong.
    const struct {
        int vereinNr;
        const char* passwort;
        const char* status;
    } cases[] = {
        {0, "", "Die VereinsNr 0 ist nicht bekannt!"},
        {9999, "Altdorf1201", "Die VereinsNr 9999 ist nicht bekannt!"},
        {1201, "falsch", "Anmeldung fehlgeschlagen!"},
        {1201, "altdorf1201", "Anmeldung fehlgeschlagen!"},
        {1201, "", "Anmeldung fehlgeschlagen!"},
        {1206, "Altdorf1201", "Anmeldung fehlgeschlagen!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // The records of the case before are cleared, so the counts below belong to this attempt
        // alone.
        ui.entries.clear();
        ui.beeps = 0;
        logic.VereinNr = c.vereinNr;
        logic.Passwort = QString::fromUtf8(c.passwort);
        EXPECT_FALSE(logic.CheckLogin());
        EXPECT_EQ(ui.texts(QStringLiteral("status")), QStringList({QString::fromUtf8(c.status)}));
        EXPECT_EQ(ui.allTexts().size(), 1);
        EXPECT_EQ(ui.beeps, 1);
        // A refused login differs from a missing choice of file: the database was opened and stays
        // open.
        EXPECT_TRUE(season.dm.IsConnected());
    }
    // The next attempt opens the connection anew and succeeds.
    logic.VereinNr = 1206;
    logic.Passwort = QStringLiteral("Gruenwald1206");
    EXPECT_TRUE(logic.CheckLogin());
    EXPECT_EQ(logic.kurzname(), QStringLiteral("SG Grünwald"));
}

// "Netzwerk": a Firebird server on a loopback port opens the season file.
TEST(LoginNetwork, ServerPathAndFileConnectOverTcp) {
    test::TempDataDir home;
    // The server must be running before the login below, and its error text is empty if the start
    // worked.
    test::FirebirdServer server;
    ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
    {
        Tdm1 creator;
        CreateSeason(creator, home.databaseFile(QStringLiteral("NETZ.FDB")), test::LocalAccount(),
                     test::DemoAt(11));
    }  // the embedded engine lets go of the file, so the server can open it
    // The Firebird client takes user and password from these variables when the connection names
    // none. They are set after the season has been created and are restored at the end of the
    // test.
    const ScopedEnv user("ISC_USER", QByteArray("SYSDBA"));
    const ScopedEnv password("ISC_PASSWORD", server.password().toUtf8());
    // The path is made of host, port after a slash, and folder after a colon. The folder is the
    // local data folder, as the server runs on the same machine.
    const QString serverPath =
        QStringLiteral("127.0.0.1/%1:%2/Database").arg(server.port()).arg(home.path());

    test::ScriptedInteraction ui;
    Tdm1 dm;
    TZugang logic(dm, serverPath);
    logic.Zugriff = AccessMode::Netzwerk;
    // The names come from the local folder even for network access, while the connection uses
    // serverPath. Both lead to the same folder here, so the listed NETZ.FDB is found by the
    // server.
    logic.ListDatabases();
    logic.VereinNr = 1203;
    logic.Passwort = QStringLiteral("Dornbach1203");
    ASSERT_TRUE(logic.CheckLogin()) << ui.allTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(dm.DatabaseName(), serverPath + QStringLiteral("/NETZ.FDB"));
    // The database is asked how this very connection came in. An embedded connection has no remote
    // protocol, so the prefix TCP proves that the server was used; it covers both TCPv4 and TCPv6.
    QSqlQuery protocol = dm.Execute(
        QStringLiteral("SELECT MON$REMOTE_PROTOCOL FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = "
                       "CURRENT_CONNECTION"));
    ASSERT_TRUE(protocol.next());
    EXPECT_TRUE(protocol.value(0).toString().startsWith(QLatin1String("TCP")))
        << protocol.value(0).toString().toStdString();
}

// ---------------------------------------------------------------------------------------------
// The dialog (offscreen)

class ZugangDialog : public LoginSeason {
protected:
    // Shows the dialog as the active window, as the user gets it.
    static void showActive(TfrZugang& dialog) {
        // Qt gives the keyboard focus to widgets of the active window, so a merely visible dialog
        // would not be enough for the focus checks.
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }

    // A mouse click on the tool bar's button of `action`.
    static void clickButtonOf(TfrZugang& dialog, QAction* action) {
        // The button is found through its default action, so the helper does not depend on
        // captions or positions. Without a match the loop ends and the test is marked as failed.
        for (QToolButton* button : dialog.tbZugang->findChildren<QToolButton*>()) {
            if (button->defaultAction() == action) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        }
        FAIL() << "no button for " << action->text().toStdString();
    }

    // Sends one key press to the control that has the focus.
    static void pressEnter(Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The receiver is looked up for every call, because the press before may have moved the
        // focus to another field.
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, Qt::Key_Return, modifiers);
    }
};

TEST_F(ZugangDialog, LayoutWithOneFile) {
    TfrZugang dialog(season.dm, QString());
    // Before it is shown the dialog has this starting size; the height of 195 for a single file
    // applies once it is visible.
    EXPECT_EQ(dialog.size(), QSize(367, 246));
    const QSize toolbarWithStandIns = dialog.tbZugang->sizeHint();
    showActive(dialog);

    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Programm-Anmeldung"));
    EXPECT_EQ(dialog.minimumSize(), QSize(367, 195));
    // Minimum and maximum are equal, so the user cannot resize the dialog.
    EXPECT_EQ(dialog.maximumSize(), QSize(367, 195));
    EXPECT_FALSE(dialog.windowFlags() &
                 (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                  Qt::WindowContextHelpButtonHint));
    const QRect screen = dialog.screen()->availableGeometry();
    EXPECT_LE((dialog.geometry().center() - screen.center()).manhattanLength(), 2);

    const QList<QToolButton*> buttons = dialog.tbZugang->findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->defaultAction(), dialog.acBeenden);
    EXPECT_EQ(buttons[1]->defaultAction(), dialog.acAnmelden);
    EXPECT_LT(buttons[0]->x(), buttons[1]->x());
    for (const QToolButton* button : buttons) {
        EXPECT_EQ(button->iconSize(), QSize(32, 32));
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        // Like a tool bar's buttons: a click leaves the focus in the fields.
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    }
    EXPECT_EQ(dialog.acBeenden->text(), QStringLiteral("Beenden"));
    EXPECT_EQ(dialog.acAnmelden->text(), QStringLiteral("Anmelden"));
    // The theme's pictures replace the stand-ins once the dialog has been painted.
    const QIcon exit = ThemeIcon("application-exit", QStyle::SP_DialogCloseButton);
    const QIcon password = ThemeIcon("dialog-password", QStyle::SP_DialogOkButton);
    // The pictures change some time after the painting, so the check polls instead of comparing
    // once. Equal cache keys mean that both icons share the same data, which needs no comparison
    // of pixels.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return dialog.acBeenden->icon().cacheKey() == exit.cacheKey() &&
               dialog.acAnmelden->icon().cacheKey() == password.cacheKey();
    }));
    // The tool bar wants the same size with either set of pictures, so the fields below it do not
    // jump when they change.
    EXPECT_EQ(dialog.tbZugang->sizeHint(), toolbarWithStandIns);

    QStringList labels;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        labels << label->text();
    for (const char* text : {"VereinNr", "MannschaftNr", "Passwort"})
        EXPECT_TRUE(labels.contains(QString::fromLatin1(text))) << text;
    EXPECT_EQ(dialog.edVereinNr->text(), QStringLiteral("0"));
    EXPECT_EQ(dialog.edMannschaftNr->text(), QStringLiteral("0"));
    EXPECT_EQ(dialog.rgZugriff->title(), QStringLiteral("Zugriff über"));
    EXPECT_TRUE(dialog.rbLokal->isChecked());
    EXPECT_EQ(dialog.rbNetzwerk->text(), QStringLiteral("Netzwerk"));
    EXPECT_EQ(dialog.lbDatenbank->text(),
              QStringLiteral("Auf welcher Datenbank wollen Sie sich anmelden?"));
    EXPECT_TRUE(dialog.lbDatenbank->font().underline());

    // One file: no list; every field and the status bar stay in sight.
    EXPECT_FALSE(dialog.pnDatenbank->isVisible());
    EXPECT_TRUE(dialog.sbStatus->isVisible());
    // The bottom of a QRect is its last row inside, so in a dialog of height 195 the status bar
    // ends at 194.
    EXPECT_EQ(dialog.sbStatus->geometry().bottom(), dialog.height() - 1);
    EXPECT_LE(dialog.edPasswort->geometry().bottom(), dialog.sbStatus->geometry().top());
    EXPECT_LE(dialog.rgZugriff->geometry().bottom(), dialog.sbStatus->geometry().top());
    // The cursor waits in the password field, although club and team are still 0 in this test.
    EXPECT_EQ(QApplication::focusWidget(), dialog.edPasswort);
    EXPECT_TRUE(dialog.statusText().isEmpty());
}

TEST_F(ZugangDialog, PasswordShowsHashesAndKeepsTheText) {
    TfrZugang dialog(season.dm, QString());
    showActive(dialog);
    QTest::keyClicks(dialog.edPasswort, QStringLiteral("Gr 1"));
    // The umlaut goes in without key events, since the test is about the display. Four typed
    // characters and this one give five hashes; counting UTF-8 bytes would give six.
    dialog.edPasswort->insert(QStringLiteral("ü"));
    EXPECT_EQ(dialog.edPasswort->text(), QStringLiteral("Gr 1ü"));
    EXPECT_EQ(dialog.edPasswort->displayText(), QStringLiteral("#####"));
}

TEST_F(ZugangDialog, ThreeFilesShowTheListAndNeedAChoice) {
    // Files and settings must be ready before the dialog is created, as it takes its list and
    // prefill from them.
    addCopies({QStringLiteral("ALT.FDB"), QStringLiteral("ZWEI.FDB")});
    SettingsStore store;
    ASSERT_TRUE(store.write(setting::Datenbankauswahl, 5));
    ASSERT_TRUE(store.write(setting::VereinNr, 1206));
    ASSERT_TRUE(store.write(setting::MannschaftNr, 2));

    TfrZugang dialog(season.dm, QString());
    showActive(dialog);
    EXPECT_EQ(dialog.size(), QSize(367, 350));
    EXPECT_TRUE(dialog.pnDatenbank->isVisible());
    EXPECT_TRUE(dialog.flDatenbank->isVisible());
    ASSERT_EQ(dialog.flDatenbank->count(), 3);
    EXPECT_EQ(dialog.flDatenbank->item(1)->text(), QStringLiteral("SAISON.FDB"));
    // The stored 5 names none of the three entries, so the list starts without a selection.
    EXPECT_TRUE(dialog.flDatenbank->selectedItems().isEmpty());
    EXPECT_EQ(dialog.edVereinNr->text(), QStringLiteral("1206"));
    EXPECT_EQ(dialog.edMannschaftNr->text(), QStringLiteral("2"));

    dialog.edPasswort->setText(QStringLiteral("Gruenwald1206"));
    dialog.acAnmelden->trigger();
    EXPECT_EQ(ui.allTexts(), QStringList({QStringLiteral("keine Datenbank ausgewählt")}));
    EXPECT_TRUE(dialog.isVisible());
    // The failed attempt must leave the dialog open and not accepted, so that the user can still
    // pick a file.
    EXPECT_NE(dialog.result(), QDialog::Accepted);

    // Selecting an entry in the list must reach the logic at once, since CheckLogin reads the
    // index there.
    dialog.flDatenbank->item(2)->setSelected(true);
    EXPECT_EQ(dialog.logic().selectedIndex(), 2);
    clickButtonOf(dialog, dialog.acAnmelden);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(season.dm.DatabaseName(), season.home.databaseFile(QStringLiteral("ZWEI.FDB")));
}

TEST_F(ZugangDialog, EnterMovesTheFocusAndLogsInFromThePassword) {
    TfrZugang dialog(season.dm, QString());
    showActive(dialog);
    // The dialog starts in the password field, so the focus is first moved here. Selecting
    // everything lets the typed digits replace the 0 instead of being added to it.
    dialog.edVereinNr->setFocus();
    dialog.edVereinNr->selectAll();
    QTest::keyClicks(dialog.edVereinNr, QStringLiteral("1201"));
    // Enter goes forward from club to team to password, and Shift+Enter goes one field back. The
    // third step repeats the first because the second has gone back.
    const struct {
        Qt::KeyboardModifiers modifiers;
        QWidget* expected;
    } steps[] = {
        {Qt::NoModifier, dialog.edMannschaftNr},
        {Qt::ShiftModifier, dialog.edVereinNr},
        {Qt::NoModifier, dialog.edMannschaftNr},
        {Qt::NoModifier, dialog.edPasswort},
    };
    for (const auto& step : steps) {
        pressEnter(step.modifiers);
        EXPECT_EQ(QApplication::focusWidget(), step.expected)
            << QApplication::focusWidget()->objectName().toStdString();
    }
    EXPECT_EQ(dialog.edVereinNr->text(), QStringLiteral("1201")) << "Enter is consumed";

    QTest::keyClicks(dialog.edPasswort, QStringLiteral("falsch"));
    // In the password field Enter no longer moves the focus but starts the login.
    pressEnter();
    EXPECT_EQ(dialog.statusText(), QStringLiteral("Anmeldung fehlgeschlagen!"));
    EXPECT_TRUE(ui.texts(QStringLiteral("status")).isEmpty()) << "the dialog shows its own status";
    // The status text stays in the dialog, but the beep still goes through the shared interaction.
    EXPECT_EQ(ui.beeps, 1);
    EXPECT_TRUE(dialog.isVisible());

    // The field is emptied first, so the second password is not appended to the rejected one.
    dialog.edPasswort->clear();
    QTest::keyClicks(dialog.edPasswort, QStringLiteral("Altdorf1201"));
    pressEnter();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.logic().kurzname(), QStringLiteral("SV Altdorf"));
}

TEST_F(ZugangDialog, UnknownClubLandsInTheStatusBar) {
    TfrZugang dialog(season.dm, QString());
    showActive(dialog);
    QTest::keyClicks(dialog.edPasswort, QStringLiteral("Altdorf1201"));
    // Triggering the action logs in without a click or a key. The club number was left at 0, so it
    // is the club that is refused and not the password.
    dialog.acAnmelden->trigger();
    EXPECT_EQ(dialog.statusText(), QStringLiteral("Die VereinsNr 0 ist nicht bekannt!"));
    EXPECT_EQ(ui.beeps, 1);
    EXPECT_TRUE(dialog.isVisible());
}

// Runs `step` on the login dialog once the modal loop shows it; rejects any other dialog so
// that a test never waits forever.
void onZugangDialog(std::function<void(TfrZugang&)> step) {
    // ShowZugang blocks in its own event loop, so the step has to be queued before that call. A
    // timer of 0 fires as soon as an event loop runs, which is then the dialog's.
    QTimer::singleShot(0, [step = std::move(step)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<TfrZugang*>(modal)) {
            step(*dialog);
            return;
        }
        // With no modal window at all, both casts give null and the failure is recorded without a
        // rejection.
        ADD_FAILURE() << "the login dialog is not the modal window";
        if (auto* other = qobject_cast<QDialog*>(modal))
            other->reject();
    });
}

TEST_F(ZugangDialog, ShowZugangStoresTheLoginAndReturnsTheClub) {
    ASSERT_TRUE(SettingsStore().write(setting::VereinNr, 1206));
    onZugangDialog([](TfrZugang& dialog) {
        // The club number is not entered here; it has to come from the setting stored above.
        dialog.edMannschaftNr->setNumber(3);
        QTest::keyClicks(dialog.edPasswort, QStringLiteral("Gruenwald1206"));
        // This is the Enter key of the number pad, which Qt reports with another key code than the
        // Return key used in pressEnter. Both must log in.
        QTest::keyClick(dialog.edPasswort, Qt::Key_Enter, Qt::KeypadModifier);
    });
    // The variables start with -1, so the values checked below must have been written by
    // ShowZugang.
    int vereinNr = -1;
    int mannschaftNr = -1;
    QString kurzname;
    ASSERT_TRUE(ShowZugang(nullptr, season.dm, vereinNr, mannschaftNr, kurzname));
    EXPECT_EQ(vereinNr, 1206);
    EXPECT_EQ(mannschaftNr, 3);
    EXPECT_EQ(kurzname, QStringLiteral("SG Grünwald"));
    EXPECT_TRUE(season.dm.IsConnected());
    EXPECT_EQ(storedInt("VereinNr"), 1206);
    EXPECT_EQ(storedInt("MannschaftNr"), 3);
    // The season has one file, so the dialog leaves this key out just as the logic alone does.
    EXPECT_EQ(storedInt("Datenbankauswahl"), std::nullopt);
}

TEST_F(ZugangDialog, BeendenLeavesResultsAndSettingsAlone) {
    onZugangDialog([](TfrZugang& dialog) {
        // A club is entered before leaving, so the test shows that typed values are dropped and
        // not just that nothing was typed.
        dialog.edVereinNr->setNumber(1201);
        clickButtonOf(dialog, dialog.acBeenden);
    });
    // These starting values must survive, as the caller's variables are written after a successful
    // login alone.
    int vereinNr = -1;
    int mannschaftNr = -1;
    QString kurzname = QStringLiteral("unverändert");
    EXPECT_FALSE(ShowZugang(nullptr, season.dm, vereinNr, mannschaftNr, kurzname));
    EXPECT_EQ(vereinNr, -1);
    EXPECT_EQ(mannschaftNr, -1);
    EXPECT_EQ(kurzname, QStringLiteral("unverändert"));
    EXPECT_EQ(storedInt("VereinNr"), std::nullopt);
}

}  // namespace
}  // namespace ovilar

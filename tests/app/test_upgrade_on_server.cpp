// The upgrade of a season on a database server ("Netzwerk") that dies in the middle of a step.
#include <gtest/gtest.h>

#include "db/script_runner.h"
#include "main_window_fixture.h"
#include "support/firebird_server.h"
#include "support/isql.h"

using namespace ovilar;

namespace {

class UpgradeOnAServer : public test::MainWindowTest {};

// The user is told in German, the file keeps the version before the step, and the next login
// completes the upgrade on the same file.
TEST_F(UpgradeOnAServer, AServerKilledDuringAStepStopsWithAMessageAndTheNextLoginCompletesIt) {
    test::FirebirdServer server;
    ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
    const QString file = season.home.databaseFile(QStringLiteral("LIEFERUNG.FDB"));
    {
        Tdm1 creator;
        CreateSeason(creator, file, test::LocalAccount(), test::DemoAt(0));
    }
    season.dm.Disconnect();
    loginFile = server.databaseName(file);
    loginAccount = {QStringLiteral("SYSDBA"), server.password()};
    const QString versionSql = QStringLiteral("SELECT DBVERSION FROM EINSTELLUNGEN");

    // The server dies after the first statement of step 8, before its second.
    constexpr int step = 8;
    ASSERT_GE(ParseScript(Tdm1::UpgradeScript(step)).size(), 2);
    season.dm.upgradeInterruption = [&server](int running, int statement) {
        if (running == step && statement == 1)
            server.kill();
    };
    auto window = makeWindow();
    window->FormCreate();
    const QStringList errors = ui.texts(QStringLiteral("error"));
    ASSERT_EQ(errors.size(), 1) << ui.allTexts().join('|').toStdString();
    EXPECT_TRUE(errors.first().startsWith(
        QStringLiteral("Beim aktualisieren der Datenbankstruktur\rauf die Version 8 ist der Fehler "
                       "aufgetreten:\r") +
        test::kConnectionBrokenMessage))
        << errors.first().toStdString();
    EXPECT_FALSE(window->report().qrHeader.isOpen());
    EXPECT_TRUE(window->windowTitle().isEmpty());
    EXPECT_EQ(test::IsqlRows(file, versionSql), QStringList{QString::number(step - 1)});

    ASSERT_TRUE(server.restart()) << server.error().toStdString();
    season.dm.upgradeInterruption = nullptr;
    ui.entries.clear();
    window->acAnmeldung->trigger();
    EXPECT_EQ(logins, 2);
    EXPECT_TRUE(ui.texts(QStringLiteral("error")).isEmpty())
        << ui.texts(QStringLiteral("error")).join('|').toStdString();
    EXPECT_TRUE(window->report().qrHeader.isOpen());
    EXPECT_EQ(test::IsqlRows(loginFile, versionSql, server.password()),
              QStringList{QString::number(Tdm1::ExpectedDBVersion)});
}

}  // namespace

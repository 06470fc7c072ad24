#include <gtest/gtest.h>

#include <QFile>

#include <signal.h>

#include "support/admin_run.h"
#include "support/firebird_server.h"
#include "support/scripted_interaction.h"
#include "support/temp_season.h"

using namespace ovilar;

namespace {

// "Netzwerk" access: a real Firebird server on a loopback port opens the season file.
class NetworkAccess : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
        {
            Tdm1 creator;
            CreateSeason(creator, home.databaseFile(QStringLiteral("NETZ.FDB")),
                         test::LocalAccount(), test::DemoAt(0));
        }  // the embedded engine lets go of the file, so the server can open it
        serverPath = QStringLiteral("127.0.0.1/%1:%2/Database").arg(server.port()).arg(home.path());
    }

    DatabaseAccount account() const { return {QStringLiteral("SYSDBA"), server.password()}; }

    test::TempDataDir home;
    test::FirebirdServer server;
    QString serverPath;
};

TEST_F(NetworkAccess, UpgradeAndLoginThroughTheServer) {
    const QString name =
        DatabaseNameFor(AccessMode::Netzwerk, QStringLiteral("NETZ.FDB"), serverPath);
    Tdm1 dm;
    dm.Connect(name, account());
    test::ScriptedInteraction ui;
    EXPECT_EQ(dm.UpdateDBToActualVersion(), Tdm1::UpgradeOutcome::Current);
    EXPECT_EQ(dm.GetDBVersion(), 11);
    EXPECT_TRUE(dm.Login(1203, QStringLiteral("Dornbach1203")));
    EXPECT_EQ(dm.GetVerein(1206), QStringLiteral("SG Grünwald"));
    QSqlQuery protocol =
        dm.Execute(QStringLiteral("SELECT MON$REMOTE_PROTOCOL FROM MON$ATTACHMENTS "
                                  "WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION"));
    ASSERT_TRUE(protocol.next());
    EXPECT_TRUE(protocol.value(0).toString().startsWith(QLatin1String("TCP")))
        << protocol.value(0).toString().toStdString();
}

TEST_F(NetworkAccess, WrongAccountAndSilentServerAreExplained) {
    const QString name =
        DatabaseNameFor(AccessMode::Netzwerk, QStringLiteral("NETZ.FDB"), serverPath);
    Tdm1 dm;
    try {
        dm.Connect(name, {QStringLiteral("SYSDBA"), QStringLiteral("falsch")});
        FAIL() << "a wrong password must not connect";
    } catch (const DatabaseError& error) {
        EXPECT_TRUE(error.message().startsWith(
            QStringLiteral("Benutzername oder Passwort für die Datenbank sind falsch.")))
            << error.message().toStdString();
    }
    const QString nobody = QStringLiteral("127.0.0.1/1:%1/Database/NETZ.FDB").arg(home.path());
    try {
        dm.Connect(nobody, account());
        FAIL() << "no server listens on port 1";
    } catch (const DatabaseError& error) {
        EXPECT_TRUE(error.message().contains(QLatin1String("antwortet nicht")))
            << error.message().toStdString();
    }
    EXPECT_FALSE(dm.IsConnected());
}

// ovilar-admin takes the server's password from its standard input, never from its command
// line, where every user of the machine reads it in the process list.
TEST_F(NetworkAccess, TheAdminToolReadsThePasswordFromStandardInput) {
    const QString name = serverPath + QStringLiteral("/NETZ.FDB");
    const QStringList upgrade{QStringLiteral("upgrade"), name, QStringLiteral("--user"),
                              QStringLiteral("SYSDBA")};

    const test::AdminRun onTheCommandLine =
        test::admin(upgrade + QStringList{QStringLiteral("--password"), server.password()});
    EXPECT_EQ(onTheCommandLine.status, 2);
    EXPECT_TRUE(onTheCommandLine.err.contains(QStringLiteral(
        "Ein Passwort auf der Befehlszeile kann jeder Benutzer dieses Rechners in der "
        "Prozessliste lesen. Bitte --password-stdin oder ISC_PASSWORD verwenden.")))
        << onTheCommandLine.err.toStdString();

    const test::AdminRun wrong =
        test::admin(upgrade + QStringList{QStringLiteral("--password-stdin")}, "falsch\n");
    EXPECT_EQ(wrong.status, 1);
    EXPECT_TRUE(wrong.err.contains(
        QStringLiteral("Benutzername oder Passwort für die Datenbank sind falsch.")))
        << wrong.err.toStdString();

    const test::AdminRun right = test::admin(upgrade + QStringList{QStringLiteral("--password-stdin")},
                                             server.password().toUtf8() + "\r\n");
    EXPECT_EQ(right.status, 0) << right.err.toStdString();
    EXPECT_TRUE(right.out.contains(QLatin1String("Strukturversion 11"))) << right.out.toStdString();
}

// A server whose process is stopped keeps the connection open and never answers: the upgrade
// ends with the message that the server was silent instead of waiting for ever, nothing of the
// step is stored, and once the server runs again the same upgrade succeeds.
TEST_F(NetworkAccess, AFrozenServerEndsTheCallWithAMessageAndTheUpgradeSucceedsLater) {
    const QString name =
        DatabaseNameFor(AccessMode::Netzwerk, QStringLiteral("NETZ.FDB"), serverPath);
    Tdm1 dm;
    dm.ServerAnswerLimit = std::chrono::milliseconds(1500);
    dm.Connect(name, account());
    test::ScriptedInteraction ui;
    ASSERT_EQ(::kill(pid_t(server.pid()), SIGSTOP), 0);
    try {
        dm.UpdateDBToActualVersion();
        ADD_FAILURE() << "a stopped server cannot answer";
    } catch (const DatabaseError& error) {
        EXPECT_TRUE(error.message().contains(
            QStringLiteral("Der Datenbankserver hat 1 Sekunden lang nicht geantwortet")))
            << error.message().toStdString();
    }
    ASSERT_EQ(::kill(pid_t(server.pid()), SIGCONT), 0);

    dm.Connect(name, account());
    EXPECT_EQ(dm.GetDBVersion(), 0);
    EXPECT_EQ(dm.UpdateDBToActualVersion(), Tdm1::UpgradeOutcome::Current);
    EXPECT_EQ(dm.GetDBVersion(), 11);
}

}  // namespace

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>

#include <netdb.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/platform.h"
#include "support/admin_run.h"
#include "support/firebird_server.h"
#include "support/scripted_interaction.h"
#include "support/temp_season.h"

using namespace ovilar;

namespace {

TEST(ServerEndpoint, TheServerPartOfADatabaseName) {
    const struct {
        const char* name;
        std::optional<std::pair<const char*, const char*>> server;  // host, service
    } cases[] = {
        {"vereinsheim:/srv/rwk/SAISON.FDB", {{"vereinsheim", "3050"}}},
        {"192.168.1.5/3051:/srv/SAISON.FDB", {{"192.168.1.5", "3051"}}},
        {"server/gds_db:C:\\RWK\\SAISON.FDB", {{"server", "gds_db"}}},
        {"[::1]/3052:/srv/SAISON.FDB", {{"::1", "3052"}}},
        {"[fe80::1]:/srv/SAISON.FDB", {{"fe80::1", "3050"}}},
        {"/home/verein/Database/SAISON.FDB", std::nullopt},
        {"C:\\RWK\\Database\\SAISON.FDB", std::nullopt},
        {"/tmp/a:b/SAISON.FDB", std::nullopt},  // a colon inside a path of this machine
        {"[::1/3050:/srv/SAISON.FDB", std::nullopt},
        {"server/:/srv/SAISON.FDB", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ServerEndpoint> endpoint =
            ServerEndpointOf(QString::fromLatin1(c.name));
        ASSERT_EQ(endpoint.has_value(), c.server.has_value());
        if (endpoint) {
            EXPECT_EQ(endpoint->host, QLatin1String(c.server->first));
            EXPECT_EQ(endpoint->service, QLatin1String(c.server->second));
        }
    }
}

// A peer on a loopback port. A server machine that is switched off neither accepts nor refuses a
// connection; the client library would wait minutes for it. Here: a listener whose queue of
// connections not yet taken is full, so the system drops every further connection request
// unanswered.
struct LoopbackPeer {
    enum Kind { Gone, Listening, Refusing };

    explicit LoopbackPeer(Kind kind) {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ready = listener >= 0 &&
                bind(listener, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                (kind == Refusing || listen(listener, kind == Gone ? 0 : 8) == 0) &&
                getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0;
        if (ready && kind == Gone) {
            queued = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            ready = connect(queued, reinterpret_cast<sockaddr*>(&address), length) == 0;
        }
    }
    ~LoopbackPeer() {
        for (const int fd : {queued, listener})
            if (fd >= 0)
                close(fd);
    }
    QString port() const { return QString::number(ntohs(address.sin_port)); }
    // The peer as the resolver lists an address.
    addrinfo resolved() {
        addrinfo entry{};
        entry.ai_family = AF_INET;
        entry.ai_socktype = SOCK_STREAM;
        entry.ai_protocol = IPPROTO_TCP;
        entry.ai_addrlen = sizeof address;
        entry.ai_addr = reinterpret_cast<sockaddr*>(&address);
        return entry;
    }

    int listener = -1;
    int queued = -1;  // the connection that fills the queue of a Gone peer
    sockaddr_in address{};
    bool ready = false;
};

TEST(ServerEndpoint, AServerMachineThatIsGoneIsNamedAfterTheConnectLimit) {
    LoopbackPeer gone(LoopbackPeer::Gone);
    ASSERT_TRUE(gone.ready);
    const QString port = gone.port();
    ASSERT_TRUE(TcpPeerSilent(QStringLiteral("127.0.0.1"), port, std::chrono::seconds(2)));

    test::TempDataDir home;
    Tdm1 dm;
    dm.ServerConnectLimit = std::chrono::seconds(2);
    const QString name = QStringLiteral("127.0.0.1/%1:%2/Database/NETZ.FDB").arg(port, home.path());
    try {
        dm.Connect(name, test::LocalAccount());
        FAIL() << "nobody takes the connection";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("Der Datenbankserver für \"%1\" antwortet nicht.\r127.0.0.1 "
                                 "(Port %2) hat in 2 Sekunden keine Verbindung angenommen; ist der "
                                 "Rechner eingeschaltet und im Netz?")
                      .arg(name, port));
    }
    EXPECT_FALSE(dm.IsConnected());
    // A port where nothing listens refuses at once: that is an answer, the client names it.
    EXPECT_FALSE(TcpPeerSilent(QStringLiteral("127.0.0.1"), QStringLiteral("1"),
                               std::chrono::seconds(2)));
}

// A name with two addresses whose first is gone (an IPv6 address whose packets are dropped): the
// second gets its chance while the limit runs, instead of after the first used it up.
TEST(ServerEndpoint, AnAddressThatIsGoneLeavesTheNextOneItsTime) {
    LoopbackPeer gone(LoopbackPeer::Gone);
    ASSERT_TRUE(gone.ready);
    const struct {
        const char* name;
        LoopbackPeer::Kind second;
        std::chrono::milliseconds limit;
        bool silent;
    } cases[] = {
        {"second accepts", LoopbackPeer::Listening, std::chrono::seconds(10), false},
        {"second refuses", LoopbackPeer::Refusing, std::chrono::seconds(10), false},
        {"second gone as well", LoopbackPeer::Gone, std::chrono::seconds(2), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackPeer peer(c.second);
        ASSERT_TRUE(peer.ready);
        addrinfo second = peer.resolved();
        addrinfo first = gone.resolved();
        first.ai_next = &second;
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(TcpPeerSilent(&first, c.limit), c.silent);
        if (!c.silent) {  // the answer counted before the limit was over, not after it
            EXPECT_LT(clock.elapsed(), c.limit.count());
        }
    }
}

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

// A delivery of shots meets a database server that dies: nothing of it is stored, the user is
// told, and the machine's next sending of the same shots is stored whole.
#include <gtest/gtest.h>

#include <QFile>
#include <QLocale>
#include <QPointer>

#include "db/settings.h"
#include "support/firebird_server.h"
#include "support/isql.h"
#include "target/scheibe_window.h"
#include "target/shot_storage.h"
#include "target_fixture.h"

using namespace ovilar;

namespace {

class DeliveryOnAServer : public ::testing::Test {
protected:
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QFile::remove(ProgramSettingsFile());
        target.setCompetition(1, 4, 10);
        ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
        target.season.dm.Disconnect();  // the embedded engine lets go of the file
        serverFile = server.databaseName(target.season.file);
        target.season.dm.Connect(serverFile, {QStringLiteral("SYSDBA"), server.password()});
    }
    void TearDown() override {
        delete window.data();
        QLocale::setDefault(QLocale::c());
    }

    // KOORDINATEN rows and RINGE of the home shooter, as isql-fb reads them from `database`.
    QStringList stored(const QString& database, const QString& password = QString()) const {
        return test::IsqlRows(database,
                              QStringLiteral("SELECT (SELECT COUNT(*) FROM KOORDINATEN K WHERE "
                                             "K.ERGEBNISMELDUNGID = E.ERGEBNISMELDUNGID), "
                                             "CAST(E.RINGE AS INTEGER) FROM ERGEBNISMELDUNG E "
                                             "WHERE E.ERGEBNISMELDUNGID = %1")
                                  .arg(target.heim),
                              password);
    }

    test::TargetSeason target;
    test::FirebirdServer server;
    QString serverFile;
    TdmINI ini;
    test::ScriptedInteraction ui;
    QPointer<TfrScheibe> window;
};

TEST_F(DeliveryOnAServer, AServerKilledWhileShotsAreStoredLosesNothingAndTheNextSendingIsStored) {
    target.season.dm.Execute(
        QStringLiteral("UPDATE ERGEBNISMELDUNG SET RINGE = 0 WHERE ERGEBNISMELDUNGID = :ID"),
        {{QStringLiteral("ID"), target.heim}});
    window = OpenTargetWindow(window, nullptr, target.season.dm, ini, target.headerId, [] {});
    ASSERT_NE(window, nullptr);
    window->ChooseShooter(Side::Heim, 0);
    ASSERT_EQ(window->activeShooter(), target.heim);
    window->board().SetSpeed(0);
    const TKoordinatenArray shots = test::Shots(QList<double>(10, 9.8));
    {
        // Another user holds the shooter's row: the delivery has written its shots and waits
        // in the server for the rings when the server dies.
        const test::HeldRow held(serverFile, server.password(),
                                 QStringLiteral("UPDATE ERGEBNISMELDUNG SET RINGE = RINGE WHERE "
                                                "ERGEBNISMELDUNGID = %1")
                                     .arg(target.heim));
        ASSERT_TRUE(held.held());
        server.killAfter(std::chrono::milliseconds(1500));
        window->ShotsReceived(nullptr, shots, QString());
    }
    server.kill();

    const QStringList errors = ui.texts(QStringLiteral("error"));
    ASSERT_EQ(errors.size(), 1) << ui.allTexts().join('|').toStdString();
    EXPECT_TRUE(errors.first().startsWith(test::kConnectionBrokenMessage))
        << errors.first().toStdString();
    EXPECT_TRUE(window->board().shots().isEmpty());
    EXPECT_EQ(stored(target.season.file), QStringList{QStringLiteral("0 0")});

    ASSERT_TRUE(server.restart()) << server.error().toStdString();
    ui.entries.clear();
    window->ShotsReceived(nullptr, shots, QString());
    EXPECT_TRUE(ui.allTexts().isEmpty()) << ui.allTexts().join('|').toStdString();
    EXPECT_EQ(window->board().shots().size(), 10);
    EXPECT_EQ(window->grHeim->model()->index(0, 0).data().toString(), QStringLiteral("90"));
    EXPECT_EQ(stored(serverFile, server.password()), QStringList{QStringLiteral("10 90")});
}

}  // namespace

/*
 * Drives the main window's online features against peers the tests run themselves and checks the
 * outcome on screen, on disk and in the database. A test first points the settings at its peer,
 * then makes, creates and shows the window, since the first network check starts with showing. Two
 * tests follow that timed check; the others trigger the update action, with UpdateServer
 * publishing the packages and UpdateDialogDriver answering the modal dialog from a timer. Network
 * work runs through the event loop, so the tests wait for a visible state, such as a progress
 * value or a hidden window, before they check results.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "app/main_window.h"
#include "app/program_info.h"
#include "db/settings.h"
#include "main_window_fixture.h"
#include "online/message_notification.h"
#include "online/nachrichten_window.h"
#include "online/update_packages.h"
#include "online/update_window.h"
#include "support/files.h"
#include "support/modal.h"
#include "support/online_peers.h"
#include "support/test_passwords.h"

using namespace ovilar;
using namespace ovilar::test;

namespace {

// The tests read the connection state from the symbol's tooltip and compare it whole, so both
// texts must match the window's wording exactly.
const QString kOnline = QStringLiteral("Internetverbindung besteht");
const QString kOffline = QStringLiteral("Keine Internetverbindung");

// Searches the children at every depth and returns the first exact tooltip match. The result is
// null when nothing matches, so callers assert before they click.
QToolButton* buttonWithHint(QWidget* window, const QString& hint) {
    for (QToolButton* button : window->findChildren<QToolButton*>())
        if (button->toolTip() == hint)
            return button;
    return nullptr;
}

}  // namespace

// The first check after the window is shown finds the network, fetches a message while the
// window refuses to close, offers it in the notification and shows it in the viewer.
TEST_F(MainWindowTest, AMessageArrivesWhileTheWindowWaitsAndIsOfferedWhenComplete) {
    HttpPeer peer;
    // The text has 25 bytes and the padding 2000, so the message is 2025 bytes long: enough to
    // send 1000 now and hold back 1025.
    const QByteArray message = "{\\rtf1\\ansi Hallo Verein}" + QByteArray(2000, ' ');
    peer.answer = [&](const QByteArray& request) -> HttpPeer::Answer {
        if (request.contains("existnachricht.php"))
            return HttpPeer::reply(200, "<html><fl>Info_0_1.rtf</fl><fl>Info_45_1.rtf</fl></html>");
        // The header announces all 2025 bytes but only the first 1000 follow, and the false keeps
        // the connection open. The download therefore stands still halfway until finishOpen sends
        // the rest.
        if (request.contains("/Nachrichten/Info_0_1.rtf"))
            return {"HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(message.size()) +
                        "\r\n\r\n" + message.left(1000),
                    false};
        return HttpPeer::reply(200, "<html></html>");
    };
    ini.DataHttpRoot = peer.rootUrl();
    ini.ProbeAddress = QStringLiteral("127.0.0.1");

    auto window = makeWindow();
    ASSERT_TRUE(window->FormCreate());
    EXPECT_EQ(window->sbInternetSymbol->toolTip(), kOffline);
    // Creating the window only prepares the timer; showing it starts the checks. That gap lets the
    // test shorten the first wait before anything runs.
    EXPECT_EQ(window->internetCheck().timer().interval(), 10000);
    EXPECT_FALSE(window->internetCheck().timer().isActive());
    window->internetCheck().timer().setInterval(0);  // the first check at once
    showActive(window.get());

    // Once 1000 bytes are counted the peer sends nothing more, so the checks below see a steady
    // half-finished download instead of racing with it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->sbProgress->value() == 1000; }, 20000))
        << window->sbProgress->value();
    EXPECT_EQ(window->sbProgress->maximum(), message.size());
    EXPECT_EQ(window->sbText->text(), QStringLiteral("Nachrichten 1 wird abgerufen"));
    EXPECT_EQ(window->sbInternetSymbol->toolTip(), kOnline);
    EXPECT_EQ(ui.texts(QStringLiteral("info")),
              QStringList{QStringLiteral("Sie haben eine neue Nachricht!")});
    EXPECT_EQ(ui.beeps, 1);

    // Closing is refused while the message is incomplete, with one message to the user, and
    // nothing lies under the final file name yet.
    EXPECT_FALSE(window->close());
    EXPECT_EQ(ui.texts(QStringLiteral("message")).size(), 1);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(QFile::exists(MessageFolder() + QStringLiteral("/Info_0_1.rtf")));

    // The remaining 1025 bytes complete the announced length. Only then may the notification
    // appear and the file be stored.
    peer.finishOpen(message.mid(1000));
    MessageNotification* notification = window->notification();
    ASSERT_TRUE(QTest::qWaitFor([&] { return notification->isVisible(); }, 20000));
    EXPECT_FALSE(season.dm.NachrichtenAbruf);
    EXPECT_EQ(readBytes(MessageFolder() + QStringLiteral("/Info_0_1.rtf")), message);
    // The list named two files, but this one was not fetched and must not turn up in the folder.
    EXPECT_FALSE(QFile::exists(MessageFolder() + QStringLiteral("/Info_45_1.rtf")));

    // Closing the notification empties the progress display.
    QToolButton* close =
        buttonWithHint(notification, QStringLiteral("Benachrichtigung schliessen"));
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(notification->isVisible());
    EXPECT_EQ(window->sbProgress->maximum(), 100);
    EXPECT_EQ(window->sbProgress->value(), 0);
    EXPECT_EQ(window->sbText->text(), QString());

    QString listed;
    // The callback has to be in place before the action is triggered, because the result is
    // compared right after the trigger returns. An empty table gives an empty string, which fails
    // the comparison instead of dereferencing null.
    whenShown<TfrNachrichten>([&](TfrNachrichten& viewer) {
        listed = viewer.sgFiles->item(0, 1) ? viewer.sgFiles->item(0, 1)->text() : QString();
        viewer.close();
    });
    window->acViewNachrichten->trigger();
    EXPECT_EQ(listed, QStringLiteral("Info_0_1.rtf"));

    // The same close that was refused during the download now succeeds, and it stops the timer so
    // no further check starts.
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->internetCheck().timer().isActive());
}

// The peer is reachable through DataHttpRoot, so an empty request list shows that the missing
// probe address alone keeps the window from asking.
TEST_F(MainWindowTest, WithoutAProbeAddressTheSymbolStaysOfflineAndNothingIsAsked) {
    HttpPeer peer;
    ini.DataHttpRoot = peer.rootUrl();
    auto window = makeWindow();
    ASSERT_TRUE(window->FormCreate());
    window->internetCheck().timer().setInterval(0);
    showActive(window.get());
    // The interval changing from 0 to 60000 is the sign that the first check has run; checking
    // earlier would prove nothing.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window->internetCheck().timer().interval() == 60000; }, 5000));
    // Gives a request that was sent after all a moment to reach the peer before its list is
    // checked.
    QTest::qWait(100);
    EXPECT_EQ(window->sbInternetSymbol->toolTip(), kOffline);
    EXPECT_TRUE(peer.requests.isEmpty());
    EXPECT_EQ(window->sbText->text(), QString());
}

namespace {

// A pass-data package DAT.<n>.zip holding one file DAT.<n>.txt with `lines` (cp1252, CR LF).
QByteArray passDataPackage(int n, const QByteArray& lines) {
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("p.zip"));
    QProcess python;
    // The zip path and entry name go in as arguments and the content through standard input, so
    // the cp1252 bytes and CR LF arrive unchanged.
    python.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys, zipfile\n"
                        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                        "    z.writestr(sys.argv[2], sys.stdin.buffer.read())\n"),
         zip, QStringLiteral("DAT.%1.txt").arg(n)});
    python.write(lines);
    // The script reads until end of input; without closing the channel it would wait on and the
    // package would not be finished.
    python.closeWriteChannel();
    python.waitForFinished(30000);
    // The bytes must be read before returning, as the temporary folder is removed with its object.
    return readBytes(zip);
}

}  // namespace

// The league office's server offering a pass-data package DAT.0.zip for the season (one new
// pass) and, when asked, a program update for this version with its signature.
struct UpdateServer {
    // Publishes the pass data under the season's path and points the settings at this server.
    // ReadSaison comes first because SaisonPfad is used in the next step. The settings are held by
    // reference, so the changes outlast this object.
    UpdateServer(Tdm1& dm, TdmINI& settings) : ini(settings) {
        dm.ReadSaison();
        server.put(dm.SaisonPfad + QStringLiteral("/DAT.0.zip"),
                   passDataPackage(0, "9990001;Neu, Anna;17;1201;SV Altdorf\r\n"));
        ini.DataHttpRoot = server.rootUrl();
        ini.FtpHost = QStringLiteral("127.0.0.1");
        ini.FtpPort = server.ftpPort();
        ini.FtpUser = kFtpUser;
        ini.FtpPasswort = kFtpPassword;
        ini.FtpPassiveMode = 1;
        ini.FtpKlartext = 1;  // the test's league server speaks plain FTP
        ini.DataFtpRoot = QStringLiteral("/www/");
    }
    // Puts the package and its signature side by side, named after the running version, and sets
    // the public key of the pair that signed it. Call it before the update check; a test without a
    // key clears UpdatePublicKey afterwards.
    void offerProgramUpdate(const QByteArray& newProgram) {
        const QString name = ProgramVersion() + QStringLiteral(".zip");
        const QString local = packages.filePath(name);
        writeZip(local, {{QStringLiteral("ovilar"), newProgram}});
        server.put(QStringLiteral("downloads/quenry/") + name, readBytes(local));
        server.put(QStringLiteral("downloads/quenry/") + name + QStringLiteral(".sig"),
                   signatureFor(office, local, name));
        ini.UpdateHttpServer = server.origin();
        ini.UpdateFtpHost = QStringLiteral("127.0.0.1");
        ini.UpdateFtpPort = server.ftpPort();
        ini.UpdateFtpUser = kFtpUser;
        ini.UpdateFtpPasswort = kFtpPassword;
        ini.UpdateFtpKlartext = 1;
        ini.UpdatePublicKey = QString::fromLatin1(office.publicKey.toBase64());
    }

    static inline const QString kFtpUser = QStringLiteral("rwk");
    static inline const QString kFtpPassword = test::kOnlineFtpPassword;
    TdmINI& ini;
    LeagueServerPeer server{{}, {}, kFtpUser, kFtpPassword};
    QTemporaryDir packages;
    UpdateKeyPair office = GenerateUpdateKeyPair();
};

// Presses Enter in the update dialog once it opens after the lookups, noting the files listed.
struct UpdateDialogDriver {
    // Polls every 20 ms because the dialog is modal and opens only after the lookups. It has to
    // exist before the update action is triggered.
    UpdateDialogDriver() {
        QObject::connect(&watch, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<TfrUpdate*>(QApplication::activeModalWidget());
            if (!dialog || started)
                return;
            // Set before the key press: the timer goes on firing while the dialog is open, and a
            // second pass would list the files twice and press Enter again.
            started = true;
            for (int row = 0; row < dialog->sgFiles->rowCount(); ++row)
                listed << dialog->sgFiles->item(row, 0)->text();
            QTest::keyClick(dialog, Qt::Key_Return);
        });
        watch.start(20);
    }
    QTimer watch;
    QStringList listed;
    bool started = false;
};

TEST_F(MainWindowTest, UpdatesFetchesAndAppliesThePassDataPackageThenTheProgramEnds) {
    UpdateServer offer(season.dm, ini);
    auto window = makeWindow();
    ASSERT_TRUE(window->FormCreate());
    showActive(window.get());
    EXPECT_TRUE(window->internetCheck().timer().isActive());

    UpdateDialogDriver driver;
    window->acCheckUpdates->trigger();
    EXPECT_FALSE(window->internetCheck().timer().isActive()) << "stopped for good";
    // A hidden window stands for the program's end. On a timeout the collected texts are printed
    // to show where the update stopped.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 30000))
        << ui.allTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(driver.listed, QStringList{QStringLiteral("DAT.0.zip")});
    const QStringList infos = ui.texts(QStringLiteral("info"));
    ASSERT_EQ(infos.size(), 2) << infos.join(QLatin1Char('|')).toStdString();
    // The package holds a single line with a pass the season does not know: one new entry, no
    // updated one.
    EXPECT_EQ(
        infos[0],
        QStringLiteral("Passdaten wurden aktualisiert.\r\nAktualisierungen=0\r\nNeuanlagen=1"));
    EXPECT_TRUE(
        infos[1].startsWith(QStringLiteral("Das Update wurde erfolgreich durchgeführt und")));
    EXPECT_EQ(season.dm.GetDatenVersion(), 1);
    EXPECT_EQ(season.value(QStringLiteral("SELECT SCHUETZE FROM PAESSE WHERE PASSNR = 9990001"))
                  .toString(),
              QStringLiteral("Neu, Anna"));
    // The FTP password must not appear in any text shown during the update.
    for (const QString& text : ui.allTexts())
        EXPECT_FALSE(text.contains(UpdateServer::kFtpPassword));
}

// With both on offer only the signed program update is installed: the season is closed, the
// program file replaced (the running one kept with "_"), and the program ends; the pass data
// waits for the next start.
TEST_F(MainWindowTest, UpdatesInstallsTheSignedProgramUpdateFirstThenTheProgramEnds) {
    UpdateServer offer(season.dm, ini);
    offer.offerProgramUpdate("new program");
    QTemporaryDir programFolder;
    writeBytes(programFolder.filePath(QStringLiteral("ovilar")), "running program");
    auto window = makeWindow();
    // Points the installation at the temporary folder, so the test replaces a dummy file there and
    // not its own executable.
    window->updatedProgram = {programFolder.path(), QStringLiteral("ovilar"), ProgramVersion()};
    ASSERT_TRUE(window->FormCreate());
    showActive(window.get());

    UpdateDialogDriver driver;
    window->acCheckUpdates->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 30000))
        << ui.allTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(driver.listed, QStringList{ProgramVersion() + QStringLiteral(".zip")});
    EXPECT_FALSE(season.dm.IsConnected());
    EXPECT_EQ(readBytes(programFolder.filePath(QStringLiteral("ovilar"))), "new program");
    EXPECT_EQ(readBytes(programFolder.filePath(QStringLiteral("ovilar_"))), "running program");
    const QStringList infos = ui.texts(QStringLiteral("info"));
    ASSERT_EQ(infos.size(), 1) << infos.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(infos[0].startsWith(QStringLiteral("Das Update wurde erfolgreich durchgeführt")));
    // The installation closed the season, so it is opened again to read the version: still 0,
    // because DAT.0.zip was not applied.
    season.dm.Reconnect();
    EXPECT_EQ(season.dm.GetDatenVersion(), 0);
}

// A program update that cannot be installed here is named with the reason, nothing of the
// program changes, and the waiting pass data is still applied.
TEST_F(MainWindowTest, UpdatesSaysWhyAProgramUpdateCannotBeInstalledAndAppliesThePassData) {
    const struct {
        const char* what;
        bool withKey;
        bool lockFolder;
        const char* reason;
    } cases[] = {
        {"no league office key set", false, false, "kein Schlüssel der Ligaleitung"},
        {"an installed program", true, true, "über die Paketverwaltung des Systems"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share the fixture, so texts left by the first case would spoil the count and
        // the index of the second.
        ui.entries.clear();
        UpdateServer offer(season.dm, ini);
        offer.offerProgramUpdate("new program");
        if (!c.withKey)
            ini.UpdatePublicKey.clear();
        QTemporaryDir programFolder;
        writeBytes(programFolder.filePath(QStringLiteral("ovilar")), "running program");
        UnwritableFolder locked(c.lockFolder ? programFolder.path() : QString());
        if (c.lockFolder && !locked.active)
            continue;  // the file system cannot lock the folder
        // The first case leaves the version at 1; back at 0, the second one has to raise it
        // itself.
        season.dm.Execute(QStringLiteral("UPDATE EINSTELLUNGEN SET DATENVERSION = 0"));
        auto window = makeWindow();
        window->updatedProgram = {programFolder.path(), QStringLiteral("ovilar"), ProgramVersion()};
        ASSERT_TRUE(window->FormCreate());
        showActive(window.get());

        UpdateDialogDriver driver;
        window->acCheckUpdates->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 30000))
            << ui.allTexts().join(QLatin1Char('|')).toStdString();
        const QStringList infos = ui.texts(QStringLiteral("info"));
        // Pass data alone brings two texts; the reason for the refused program update comes ahead
        // of them as the third.
        ASSERT_EQ(infos.size(), 3) << infos.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(infos[0].contains(QString::fromUtf8(c.reason))) << infos[0].toStdString();
        EXPECT_EQ(driver.listed, QStringList{QStringLiteral("DAT.0.zip")});
        EXPECT_EQ(readBytes(programFolder.filePath(QStringLiteral("ovilar"))), "running program");
        EXPECT_FALSE(QFile::exists(programFolder.filePath(QStringLiteral("ovilar_"))));
        EXPECT_EQ(season.dm.GetDatenVersion(), 1);
    }
}

TEST_F(MainWindowTest, UpdatesWithNothingOnOfferSaysSoAndTheProgramGoesOn) {
    LeagueServerPeer server;
    ini.DataHttpRoot = server.rootUrl();
    auto window = makeWindow();
    ASSERT_TRUE(window->FormCreate());
    showActive(window.get());
    window->acCheckUpdates->trigger();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !ui.texts(QStringLiteral("info")).isEmpty(); }, 20000));
    EXPECT_EQ(ui.texts(QStringLiteral("info")),
              QStringList{QStringLiteral("Es sind keine Updates verfügbar.")});
    // Nothing was installed, so the window stays open, yet the check has stopped the timer just as
    // a successful update does.
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->internetCheck().timer().isActive());
}

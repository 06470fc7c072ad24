#include <gtest/gtest.h>

#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QPushButton>
#include <QToolButton>

#include "app/main_window.h"
#include "db/settings.h"
#include "main_window_fixture.h"
#include "online/message_notification.h"
#include "online/nachrichten_window.h"
#include "online/update_window.h"
#include "support/files.h"
#include "support/modal.h"
#include "support/online_peers.h"

using namespace ovilar;
using namespace ovilar::test;

namespace {

const QString kOnline = QStringLiteral("Internetverbindung besteht");
const QString kOffline = QStringLiteral("Keine Internetverbindung");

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
    const QByteArray message = "{\\rtf1\\ansi Hallo Verein}" + QByteArray(2000, ' ');
    peer.answer = [&](const QByteArray& request) -> HttpPeer::Answer {
        if (request.contains("existnachricht.php"))
            return HttpPeer::reply(200, "<html><fl>Info_0_1.rtf</fl><fl>Info_45_1.rtf</fl></html>");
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
    EXPECT_EQ(window->internetCheck().timer().interval(), 10000);
    EXPECT_FALSE(window->internetCheck().timer().isActive());
    window->internetCheck().timer().setInterval(0);  // the first check at once
    showActive(window.get());

    ASSERT_TRUE(QTest::qWaitFor([&] { return window->sbProgress->value() == 1000; }, 20000))
        << window->sbProgress->value();
    EXPECT_EQ(window->sbProgress->maximum(), message.size());
    EXPECT_EQ(window->sbText->text(), QStringLiteral("Nachrichten 1 wird abgerufen"));
    EXPECT_EQ(window->sbInternetSymbol->toolTip(), kOnline);
    EXPECT_EQ(ui.texts(QStringLiteral("info")),
              QStringList{QStringLiteral("Sie haben eine neue Nachricht!")});
    EXPECT_EQ(ui.beeps, 1);

    EXPECT_FALSE(window->close());
    EXPECT_EQ(ui.texts(QStringLiteral("message")).size(), 1);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(QFile::exists(MessageFolder() + QStringLiteral("/Info_0_1.rtf")));

    peer.finishOpen(message.mid(1000));
    MessageNotification* notification = window->notification();
    ASSERT_TRUE(QTest::qWaitFor([&] { return notification->isVisible(); }, 20000));
    EXPECT_FALSE(season.dm.NachrichtenAbruf);
    EXPECT_EQ(readBytes(MessageFolder() + QStringLiteral("/Info_0_1.rtf")), message);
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
    whenShown<TfrNachrichten>([&](TfrNachrichten& viewer) {
        listed = viewer.sgFiles->item(0, 1) ? viewer.sgFiles->item(0, 1)->text() : QString();
        viewer.close();
    });
    window->acViewNachrichten->trigger();
    EXPECT_EQ(listed, QStringLiteral("Info_0_1.rtf"));

    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->internetCheck().timer().isActive());
}

TEST_F(MainWindowTest, WithoutAProbeAddressTheSymbolStaysOfflineAndNothingIsAsked) {
    HttpPeer peer;
    ini.DataHttpRoot = peer.rootUrl();
    auto window = makeWindow();
    ASSERT_TRUE(window->FormCreate());
    window->internetCheck().timer().setInterval(0);
    showActive(window.get());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window->internetCheck().timer().interval() == 60000; }, 5000));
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
    python.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys, zipfile\n"
                        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                        "    z.writestr(sys.argv[2], sys.stdin.buffer.read())\n"),
         zip, QStringLiteral("DAT.%1.txt").arg(n)});
    python.write(lines);
    python.closeWriteChannel();
    python.waitForFinished(30000);
    return readBytes(zip);
}

}  // namespace

TEST_F(MainWindowTest, UpdatesFetchesAndAppliesThePassDataPackageThenTheProgramEnds) {
    LeagueServerPeer server({}, {}, QStringLiteral("rwk"), QStringLiteral("geheim-ftp"));
    ASSERT_TRUE(server.running());
    ASSERT_GT(server.ftpPort(), 0);
    season.dm.ReadSaison();
    server.put(season.dm.SaisonPfad + QStringLiteral("/DAT.0.zip"),
               passDataPackage(0, "9990001;Neu, Anna;17;1201;SV Altdorf\r\n"));
    ini.DataHttpRoot = server.rootUrl();
    ini.FtpHost = QStringLiteral("127.0.0.1");
    ini.FtpPort = server.ftpPort();
    ini.FtpUser = QStringLiteral("rwk");
    ini.FtpPasswort = QStringLiteral("geheim-ftp");
    ini.FtpPassiveMode = 1;
    ini.DataFtpRoot = QStringLiteral("/www/");

    auto window = makeWindow();
    ASSERT_TRUE(window->FormCreate());
    showActive(window.get());
    EXPECT_TRUE(window->internetCheck().timer().isActive());

    // The dialog opens once the lookups have answered: watch for it.
    QStringList listed;
    bool started = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<TfrUpdate*>(QApplication::activeModalWidget());
        if (!dialog || started)
            return;
        started = true;
        for (int row = 0; row < dialog->sgFiles->rowCount(); ++row)
            listed << dialog->sgFiles->item(row, 0)->text();
        QTest::mouseClick(dialog->tbUpdate, Qt::LeftButton);
    });
    watch.start(20);
    window->acCheckUpdates->trigger();
    EXPECT_FALSE(window->internetCheck().timer().isActive()) << "stopped for good";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 30000))
        << ui.allTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(started);
    EXPECT_EQ(listed, QStringList{QStringLiteral("DAT.0.zip")});
    const QStringList infos = ui.texts(QStringLiteral("info"));
    ASSERT_EQ(infos.size(), 2) << infos.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(
        infos[0],
        QStringLiteral("Passdaten wurden aktualisiert.\r\nAktualisierungen=0\r\nNeuanlagen=1"));
    EXPECT_TRUE(
        infos[1].startsWith(QStringLiteral("Das Update wurde erfolgreich durchgeführt und")));
    EXPECT_EQ(season.dm.GetDatenVersion(), 1);
    EXPECT_EQ(season.value(QStringLiteral("SELECT SCHUETZE FROM PAESSE WHERE PASSNR = 9990001"))
                  .toString(),
              QStringLiteral("Neu, Anna"));
    for (const QString& text : ui.allTexts())
        EXPECT_FALSE(text.contains(QStringLiteral("geheim-ftp")));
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
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->internetCheck().timer().isActive());
}

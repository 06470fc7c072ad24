// Updates over FTP with TLS, end to end, from our own server and from vsftpd, trusted by the
// certificate file and by the public key: pass-data packages one after the other into a season,
// and a program update through the update dialog.
#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "ftp_peers.h"
#include "online/package_update.h"
#include "online/update_window.h"
#include "support/files.h"
#include "support/modal.h"
#include "support/scripted_interaction.h"
#include "support/temp_season.h"
#include "support/test_passwords.h"
#include "update_packages.h"

namespace ovilar {
namespace {

using namespace test;

struct Case {
    const char* name;
    FtpPeerKind kind;
    FtpTrust trust;
};
const Case kCases[] = {
    {"own server, certificate file", FtpPeerKind::OfficeTls, FtpTrust::CertificateFile},
    {"vsftpd, certificate file", FtpPeerKind::Vsftpd, FtpTrust::CertificateFile},
    {"vsftpd, public key", FtpPeerKind::Vsftpd, FtpTrust::PublicKey},
};

// Runs the update to its end; its closing error (empty: none).
QString run(PackageUpdate& update, const QList<UpdateFile>& files) {
    QSignalSpy finished(&update, &PackageUpdate::finished);
    update.start(files);
    if (finished.isEmpty() && !finished.wait(30000))
        return QStringLiteral("the update never ended");
    return finished.first().first().toString();
}

// Each package is DAT.n.zip of the season's data version n, and brings one new pass.
TEST(UpdatesOverTls, PassDataPackagesInARowAreApplied) {
    constexpr int kPackages = 4;
    const QString folder = QStringLiteral("/www/4711/2027/");
    TempSeason season{DemoAt(11)};
    QTemporaryDir packages;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        FtpPeer peer(c.kind, QStringLiteral("rwk"), kFtpPassword);
        if (!peer.unavailable().isEmpty())
            GTEST_SKIP() << peer.unavailable().toStdString();
        ASSERT_TRUE(peer.running()) << peer.log().toStdString();
        ScriptedInteraction ui;
        season.dm.SetDatenVersion(0);
        season.dm.Execute(QStringLiteral("DELETE FROM PAESSE WHERE PASSNR >= 1299900"));
        for (int n = 0; n < kPackages; ++n) {
            const QString name = QStringLiteral("DAT.%1.zip").arg(n);
            SCOPED_TRACE(name.toStdString());
            const QString local = packages.filePath(name);
            writeZip(local, {{QStringLiteral("DAT.%1.txt").arg(n),
                              QStringLiteral("12999%1;Neu, Nora;502;1202;SG Birkenau\r\n")
                                  .arg(n, 2, 10, QLatin1Char('0'))
                                  .toUtf8()}});
            const QByteArray bytes = readBytes(local);
            peer.put(folder + name, bytes);
            PackageUpdate update(season.dm, peer.server(c.trust), folder);
            const QString error = run(update, {{name, QStringLiteral("01.01.2027"), bytes.size()}});
            ASSERT_TRUE(error.isEmpty()) << error.toStdString() << "\n" << peer.log().toStdString();
        }
        EXPECT_EQ(season.dm.GetDatenVersion(), kPackages);
        EXPECT_EQ(
            season.value(QStringLiteral("SELECT COUNT(*) FROM PAESSE WHERE PASSNR >= 1299900"))
                .toInt(),
            kPackages);
        const QStringList infos = ui.texts(QStringLiteral("info"));
        EXPECT_EQ(infos.size(), kPackages) << infos.join('|').toStdString();
        for (const QString& info : infos)
            EXPECT_TRUE(info.startsWith(QStringLiteral("Passdaten wurden aktualisiert.")))
                << info.toStdString();
    }
}

// Enter starts the update; the signed package comes, is checked and installed, and the dialog
// closes as accepted after its notice.
TEST(UpdatesOverTls, TheUpdateDialogInstallsTheSignedProgram) {
    const QString package = QStringLiteral("4.14.0.0.zip");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        FtpPeer peer(c.kind, QStringLiteral("rwk"), kFtpPassword);
        if (!peer.unavailable().isEmpty())
            GTEST_SKIP() << peer.unavailable().toStdString();
        ASSERT_TRUE(peer.running()) << peer.log().toStdString();
        QTemporaryDir program;
        QTemporaryDir packages;
        ScriptedInteraction interaction;
        const UpdateKeyPair office = GenerateUpdateKeyPair();
        writeBytes(program.filePath(QStringLiteral("ovilar")), "old program");
        const QString local = packages.filePath(package);
        writeZip(local, {{QStringLiteral("ovilar"), "new program"}});
        const QByteArray bytes = readBytes(local);
        peer.put(kProgramUpdateFtpFolder + package, bytes);
        peer.put(kProgramUpdateFtpFolder + UpdateSignatureName(package),
                 signatureFor(office, local, package));
        PackageUpdate update({program.path(), QStringLiteral("ovilar"), QStringLiteral("4.14.0.0")},
                             office.publicKey, peer.server(c.trust), kProgramUpdateFtpFolder);
        whenShown<TfrUpdate>([](TfrUpdate& dialog) {
            QTest::keyClick(&dialog, Qt::Key_Return);
            // A stalled download keeps the dialog open: a bound, so the test ends and says so.
            QTimer::singleShot(60000, &dialog, [&dialog] { dialog.done(QDialog::Rejected); });
        });
        EXPECT_TRUE(ShowUpdateDialog(nullptr, update,
                                     {{package, QStringLiteral("01.12.2026"), bytes.size()}}))
            << interaction.allTexts().join(QLatin1Char('\n')).toStdString() << "\n"
            << peer.log().toStdString();
        EXPECT_EQ(readBytes(program.filePath(QStringLiteral("ovilar"))), "new program");
        EXPECT_EQ(readBytes(program.filePath(QStringLiteral("ovilar_"))), "old program");
        const QStringList infos = interaction.texts(QStringLiteral("info"));
        ASSERT_EQ(infos.size(), 1) << interaction.allTexts().join('|').toStdString();
        EXPECT_TRUE(
            infos.first().startsWith(QStringLiteral("Das Update wurde erfolgreich durchgeführt")));
    }
}

}  // namespace
}  // namespace ovilar

// The scanner of the secrets audit finds what it is there for, and the audit program fails on it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "secrets_scan.h"
#include "support/files.h"
#include "support/test_passwords.h"

namespace ovilar::test {
namespace {

void plant(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    writeBytes(path, bytes);
}

TEST(SecretsAudit, FindsEveryPasswordInClearAndInBase64AtAnyPlace) {
    // Prefixes of 0, 1, 2 and 8 bytes start the password at positions 0, 1, 2 and again 2 of a
    // three-byte Base64 group, so each alignment SecretForms builds is met.
    const QByteArray around[] = {"", "x", "xy", QByteArray("\0verein\0", 8)};
    for (const QString& password : TestPasswords()) {
        QTemporaryDir folder;
        const QByteArray secret = password.toUtf8();
        plant(folder.filePath(QStringLiteral("OnlineError.txt")),
                   "18.12.2026 20:15:00 PASS " + secret + " abgelehnt\r\n");
        int planted = 1;  // the clear one
        for (const QByteArray& before : around) {
            // The two bytes after the password share a Base64 character with its end wherever its
            // bits do not fill the last one; a form that kept this character would miss the file.
            plant(folder.filePath(QStringLiteral("protokoll/%1.log").arg(++planted)),
                       "C: AUTH PLAIN " + (before + secret + "\x01z").toBase64() + "\r\n");
        }
        // An exact count: one clear file and four Base64 files give five findings, so no file may
        // match in two forms.
        EXPECT_EQ(FindSecrets({folder.path()}, {password}).size(), planted)
            << "each planted file is found (the password is not printed here)";
    }
}

// Masked log lines and a short Base64 text must stay without a finding. Its eight characters
// exceed the shortest form searched for, so length alone does not explain the result.
TEST(SecretsAudit, MaskedAndUnrelatedTextIsClean) {
    QTemporaryDir folder;
    plant(folder.filePath(QStringLiteral("Sendeprotokoll.txt")),
               "C: AUTH LOGIN\r\nC: ****\r\nC: ****\r\nS: 235 2.7.0 Angemeldet\r\n"
               "Der Mailserver 127.0.0.1 hat nicht rechtzeitig geantwortet.\r\n" +
                   QByteArray("Pw-7Kq").toBase64());
    EXPECT_TRUE(FindSecrets({folder.path()}, TestPasswords()).isEmpty());
}

TEST(SecretsAudit, TheAuditFailsOnAPlantedLogWithoutRepeatingThePassword) {
    QTemporaryDir folder;
    plant(folder.filePath(QStringLiteral("Test.Fall-1/Meldungen.txt")),
               "info: Die Verbindung zum Mailserver ist abgebrochen.\n");
    QProcess audit;
    audit.start(QStringLiteral(SECRETS_AUDIT), {folder.path()});
    ASSERT_TRUE(audit.waitForFinished(30000));
    EXPECT_EQ(audit.exitCode(), 0) << audit.readAll().toStdString();

    // The folder is the same as in the first run, so only this file can turn exit code 0 into 1.
    plant(folder.filePath(QStringLiteral("Test.Fall-2/daten-1/OnlineError.txt")),
               "FTP: USER rwk PASS " + kOnlineFtpPassword.toUtf8() + "\r\n");
    audit.start(QStringLiteral(SECRETS_AUDIT), {folder.path()});
    ASSERT_TRUE(audit.waitForFinished(30000));
    const QByteArray said = audit.readAll();
    EXPECT_EQ(audit.exitCode(), 1);
    EXPECT_TRUE(said.contains("Test.Fall-2/daten-1/OnlineError.txt")) << said.toStdString();
    EXPECT_FALSE(said.contains(kOnlineFtpPassword.toUtf8()));
}

}  // namespace
}  // namespace ovilar::test

#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>

#include <utility>

#include "online/ftp_download.h"
#include "online/update_signature.h"
#include "support/unwritable_folder.h"

namespace ovilar::test {

// The league office's FTP account of these tests, on the local league-office server
// (LeagueServerPeer with it), which speaks plain FTP.
inline const QString kLeagueFtpUser = QStringLiteral("rwk");
inline const QString kLeagueFtpPassword = QStringLiteral("Ftp-Pw-9");
inline FtpServer LeagueFtpAccount(int port, const QString& password = kLeagueFtpPassword) {
    FtpServer server{QStringLiteral("127.0.0.1"), port, kLeagueFtpUser, password};
    server.plainTextAllowed = true;
    return server;
}

// Writes a ZIP archive with the given entries (name, content), as the league office's tools do.
inline void writeZip(const QString& path, const QList<std::pair<QString, QByteArray>>& entries) {
    QString script = QStringLiteral(
        "import base64, sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as f:\n");
    for (const auto& [name, content] : entries)
        script += QStringLiteral(
                      "    f.writestr(base64.b64decode('%1').decode(), "
                      "base64.b64decode('%2'))\n")
                      .arg(QString::fromLatin1(name.toUtf8().toBase64()),
                           QString::fromLatin1(content.toBase64()));
    ASSERT_EQ(
        QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path}),
        0);
}

// The signature file's text for `path` offered as `name`.
inline QByteArray signatureFor(const UpdateKeyPair& key, const QString& path, const QString& name) {
    const UpdateSigning signing = SignUpdatePackage(key.privateKey, path, name);
    EXPECT_TRUE(signing.error.isEmpty()) << signing.error.toStdString();
    return signing.signatureText.toLatin1();
}

}  // namespace ovilar::test

#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace ovilar::test {

// The FTP server that misbehaves as the file's name says (misbehaving_ftp_peer.py), for one
// account; `drip` names a file that is sent one byte at a time, slowly, whatever its name.
// Stopped when the object goes.
class MisbehavingFtpPeer {
public:
    MisbehavingFtpPeer(const QString& user, const QString& password, const QString& drip = {}) {
        QStringList arguments{QStringLiteral(MISBEHAVING_FTP_PEER),
                              QStringLiteral("--root"),
                              root.path(),
                              QStringLiteral("--user"),
                              user,
                              QStringLiteral("--password"),
                              password};
        if (!drip.isEmpty())
            arguments << QStringLiteral("--drip") << drip;
        process_.start(QStringLiteral("/usr/bin/python3"), arguments);
        QByteArray output;
        while (!output.contains("ready\n") && process_.waitForReadyRead(10000))
            output += process_.readAllStandardOutput();
        for (const QByteArray& line : output.split('\n'))
            if (line.startsWith("ftp "))
                port = line.split(' ').value(2).toInt();
    }
    ~MisbehavingFtpPeer() {
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished(5000);
    }
    MisbehavingFtpPeer(const MisbehavingFtpPeer&) = delete;
    MisbehavingFtpPeer& operator=(const MisbehavingFtpPeer&) = delete;

    bool put(const QString& name, const QByteArray& content) {
        QFile file(root.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    }

    QTemporaryDir root;
    int port = 0;

private:
    QProcess process_;
};

}  // namespace ovilar::test

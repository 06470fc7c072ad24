#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include "support/online_peers.h"

namespace ovilar::test {

// Debian's vsftpd, an FTP server that nobody here wrote, on a free port of 127.0.0.1 with its own
// configuration in a temporary folder: explicit TLS (AUTH TLS, required for the login and the
// data) with a certificate made for the test, passive and active data connections on loopback,
// the anonymous user shut in the served folder ("/" is root()). Stopped when the object goes.
//
// The shut-in login needs root (as CI runs); for anyone else `running()` stays false and
// `unavailable()` says why.
class VsftpdPeer {
public:
    VsftpdPeer();
    ~VsftpdPeer();
    VsftpdPeer(const VsftpdPeer&) = delete;
    VsftpdPeer& operator=(const VsftpdPeer&) = delete;

    // The login vsftpd accepts: the anonymous user with any password.
    static QString user() { return QStringLiteral("anonymous"); }

    bool running() const { return port_ > 0; }
    // Why it cannot run here (a reason to skip): empty when it runs, or when it should have and
    // did not (then `log` says why).
    QString unavailable() const { return unavailable_; }
    int port() const { return port_; }
    const TestCertificate& certificate() const { return certificate_; }
    QString root() const;
    // Writes a file below the served folder (folders made as needed), readable by the server's
    // anonymous user.
    void put(const QString& relativePath, const QByteArray& content);
    // What the server said when it would not start, and what it logged (commands and replies),
    // to explain a failure.
    QByteArray log() const;

private:
    bool startOn(int port);
    void stop();

    TestCertificate certificate_;
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
    QString unavailable_;
    QByteArray output_;
};

}  // namespace ovilar::test

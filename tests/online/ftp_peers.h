#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

#include "online/ftp_download.h"
#include "support/online_peers.h"
#include "support/vsftpd_peer.h"

namespace ovilar::test {

// The FTP servers the program's downloads run against: the league office's own
// (scripts/demo-league-server, its folder served as /www), plain or with AUTH TLS, and Debian's
// vsftpd with AUTH TLS, a server nobody here wrote (our own server shares our assumptions: FTP
// over TLS worked against it and stalled against vsftpd). A TLS server is trusted by its
// certificate file or by its public key.
enum class FtpPeerKind { OfficePlain, OfficeTls, Vsftpd };
enum class FtpTrust { CertificateFile, PublicKey };

class FtpPeer {
public:
    // The office's server takes the account; vsftpd takes its anonymous user with `password`.
    FtpPeer(FtpPeerKind kind, const QString& user, const QString& password)
        : kind_(kind), user_(user), password_(password) {
        if (kind == FtpPeerKind::Vsftpd) {
            vsftpd_ = std::make_unique<VsftpdPeer>();
            user_ = VsftpdPeer::user();
            return;
        }
        certificate_ = std::make_unique<TestCertificate>();
        if (kind == FtpPeerKind::OfficeTls)
            office_ = std::make_unique<LeagueServerPeer>(certificate_->certificate,
                                                         certificate_->key, user, password);
        else
            office_ = std::make_unique<LeagueServerPeer>(QString(), QString(), user, password);
    }

    bool running() const {
        return vsftpd_ ? vsftpd_->running() : certificate_->made && office_->ftpPort() > 0;
    }
    // Why the server cannot run on this machine (a reason to skip); empty where it should.
    QString unavailable() const { return vsftpd_ ? vsftpd_->unavailable() : QString(); }
    bool tls() const { return kind_ != FtpPeerKind::OfficePlain; }

    // Writes a file that the server offers as `ftpPath` ("/www/...").
    void put(const QString& ftpPath, const QByteArray& content) {
        if (vsftpd_)
            vsftpd_->put(ftpPath.mid(1), content);
        else
            office_->put(ftpPath.mid(QStringLiteral("/www/").size()), content);
    }

    // The server as the program's settings name it; the login only inside TLS where the server
    // speaks it.
    FtpServer server(FtpTrust trust = FtpTrust::CertificateFile, bool passive = true) const {
        const TestCertificate& certificate = vsftpd_ ? vsftpd_->certificate() : *certificate_;
        FtpServer server;
        server.host = QStringLiteral("127.0.0.1");
        server.port = vsftpd_ ? vsftpd_->port() : office_->ftpPort();
        server.user = user_;
        server.password = password_;
        server.passive = passive;
        if (tls())
            server.trust =
                trust == FtpTrust::CertificateFile ? certificate.certificate : certificate.pin;
        server.plainTextAllowed = !tls();
        return server;
    }

    // vsftpd's log of commands and replies, to explain a failure; it names an anonymous user's
    // password, which is masked here.
    QByteArray log() const {
        return vsftpd_ ? vsftpd_->log().replace(password_.toUtf8(), "****") : QByteArray();
    }

private:
    FtpPeerKind kind_;
    QString user_;
    QString password_;
    std::unique_ptr<TestCertificate> certificate_;
    std::unique_ptr<LeagueServerPeer> office_;
    std::unique_ptr<VsftpdPeer> vsftpd_;
};

}  // namespace ovilar::test

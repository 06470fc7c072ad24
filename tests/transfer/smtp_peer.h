#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace ovilar::test {

// A real mail server (fixtures/smtp_peer.py, aiosmtpd) on a free loopback port for the life of
// the object. Options as the script takes them: --account USER:PASSWORD, --mechanisms,
// --refuse-sender, --refuse-ehlo, --drop-in-data, --silent-at greeting|MAIL. Mails and attachments
// are saved in its own temporary folder.
class SmtpPeer {
public:
    explicit SmtpPeer(const QStringList& options = {});
    ~SmtpPeer();

    // fixtures/misbehaving_smtp_peer.py: fails at one step of the dialogue as `options` say.
    static std::unique_ptr<SmtpPeer> Misbehaving(const QStringList& options);

    int port() const { return port_; }
    // The mails accepted so far, waiting up to a few seconds until there are `atLeast`.
    QList<QJsonObject> mails(int atLeast = 1);
    // How often the server printed `line` (such as "CONNECTION") so far.
    int count(const QByteArray& line);

private:
    SmtpPeer(const QString& script, const QStringList& options, bool savesMails);
    void readLines();

    QTemporaryDir folder_;
    QProcess process_;
    QByteArray pending_;
    QList<QByteArray> lines_;
    QList<QJsonObject> mails_;
    int port_ = 0;
};

// A loopback port on which nothing listens: connecting is refused.
int UnusedPort();

}  // namespace ovilar::test

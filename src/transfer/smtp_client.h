#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

namespace ovilar {

class TdmINI;

// One configured mail server with its recipients and account.
struct MailServer {
    QString host;
    int port = 0;
    QString recipients;  // comma-separated
    QString user;
    QString password;
    // Trusted in place of the system's certificates: a CA certificate file, or a public key as
    // "sha256//<Base64>" (the league office's own certificate). Empty: the system's.
    QString trust;
    // The login may go in plain text when the server offers no STARTTLS (its own setting).
    bool plainTextAllowed = false;
};

// Server 1 (QuenrySMTP…) or 2 (QuenrySMTP…2) of Security.INI, each with its own certificate
// setting (QuenrySMTPZertifikat, QuenrySMTPZertifikat2) and plain-text setting
// (QuenrySMTPKlartext, QuenrySMTPKlartext2).
MailServer MailServerFromSettings(const TdmINI& ini, int number);

struct MailMessage {
    QDateTime date;  // the Date header
    QString from;
    QString subject;
    QString body;
    QString attachment;  // path of the file to attach; empty: a plain text/plain message
};

// The program's own limits: connecting (including greeting and EHLO) and waiting for a reply.
struct MailTimeouts {
    int connectSeconds = 30;
    int silenceSeconds = 60;
};

struct MailResult {
    enum class Outcome {
        Accepted,      // the server took the message
        NotConnected,  // no session: host, port, greeting, EHLO/HELO, or the message's preparation
        Refused,       // the session failed later: authentication, sender, recipient, message
    };
    Outcome outcome = Outcome::NotConnected;
    QString text;  // why, in the server's words where it gave any
};

// The addresses of a comma-separated list; blanks around an address and empty entries go.
QStringList SplitRecipients(const QString& list);

// The subject as a header value: ASCII as it is, anything else as UTF-8 encoded words.
QByteArray EncodeHeaderText(const QString& text);

// Sends one mail over SMTP with libcurl: greeting, EHLO (HELO when refused), STARTTLS when
// offered (with the peer's certificate checked; required before a login unless the server's
// setting allows plain text), AUTH LOGIN when offered and an account is set,
// MAIL FROM, RCPT TO per recipient, DATA, QUIT.
//
// The transfer runs on the calling thread, driven by its sockets and curl's timers
// (CurlMultiSocket); send waits for its end in a local event loop, so windows keep painting and
// timers keep running meanwhile; callers guard against re-entry. The protocol never sees the
// password or the base64 lines of AUTH.
class SmtpClient : public QObject {
    Q_OBJECT
public:
    explicit SmtpClient(QObject* parent = nullptr);

    MailTimeouts timeouts;

    MailResult send(const MailServer& server, const MailMessage& message);

signals:
    void connected();
    void disconnected();
    // A command sent or a reply received, secrets masked.
    void status(const QString& text);
    // Greeting and EHLO are done: the message is about to go out.
    void sessionReady();
    void transmissionBegins();
    void transmissionEnds();
    void bytesTransmitted(qint64 bytes);
};

}  // namespace ovilar

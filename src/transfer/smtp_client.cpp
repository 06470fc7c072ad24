#include "smtp_client.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QUrl>
#include <QUuid>

#include <curl/curl.h>

#include "curl_library.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>

#include "db/settings.h"
#include "transfer/curl_multi_socket.h"

namespace ovilar {

namespace {

// The silence check runs just after curl's own reply limit has passed.
constexpr std::chrono::milliseconds kSilenceMargin{100};
// After QUIT the mail's outcome is known: a server silent then is not waited for the whole
// reply limit (curl would, after a reply limit already spent on the end of the data). curl
// calls the progress function about once a second meanwhile.
constexpr qint64 kQuitGraceMs = 500;
// Encoded words stay below the 75 characters a header word may have.
constexpr int kEncodedWordBytes = 45;

// The three deleters let unique_ptr free curl's C objects on every way out, early returns and
// exceptions included.
struct EasyCleanup {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct MimeFree {
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
using CurlEasy = std::unique_ptr<CURL, EasyCleanup>;
using CurlList = std::unique_ptr<curl_slist, ListFree>;
using CurlMime = std::unique_ptr<curl_mime, MimeFree>;

// Adds a copy of the entry. curl returns the head of the list, which is the same pointer once the
// list has an entry, so the old owner must let go first: reset alone would free the list it is
// about to hold. When curl fails, the old list is still owned and intact.
void append(CurlList& list, const QByteArray& entry) {
    curl_slist* grown = curl_slist_append(list.get(), entry.constData());
    if (!grown)
        throw std::bad_alloc();
    (void)list.release();
    list.reset(grown);
}

// An address the commands and headers can carry without changing their meaning.
bool isPlainAddress(const QString& address) {
    // Rejects what could end a command, close the angle brackets or split the recipient list:
    // everything up to 0x20, which includes the space and line breaks, and '<', '>', ',' and 0x7F.
    // Only characters are checked, so text without an @ passes.
    return !address.isEmpty() && std::none_of(address.begin(), address.end(), [](QChar c) {
        return c.unicode() <= 0x20 || c == QLatin1Char('<') || c == QLatin1Char('>') ||
               c == QLatin1Char(',') || c.unicode() == 0x7F;
    });
}

// The name the program greets with: the machine's name where it is a plain host name.
QString greetingName() {
    // The name becomes the path of the server URL, so only ASCII letters, digits, '-' and '.' are
    // let through. An empty name or one like büro-pc gives localhost.
    const QString name = QSysInfo::machineHostName();
    const bool plain = !name.isEmpty() && std::all_of(name.begin(), name.end(), [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
               (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
               (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') ||
               c == QLatin1Char('.');
    });
    return plain ? name : QStringLiteral("localhost");
}

// What curl's callbacks learn about one attempt.
struct Dialogue : CurlDialogue {
    SmtpClient* client = nullptr;
    QByteArray message;  // a plain message, uploaded by onRead
    qsizetype uploaded = 0;
    bool sessionReady = false;  // AUTH or MAIL went out: the connect phase is over
    bool authSent = false;
    bool startTlsSent = false;
    bool maskingAuth = false;  // between "AUTH" and the server's last 334
    bool inData = false;
    bool dataEnded = false;
    bool quitting = false;
    QElapsedTimer quitSent;
    QByteArray lastReply;  // before QUIT: the answer that ended a failed dialogue
    curl_off_t lastUploaded = -1;

    void onConnected() override { emit client->connected(); }

    void serverLine(const QByteArray& line) override {
        // The server's answer to QUIT must not replace the reply that explains a failure.
        if (!quitting)
            lastReply = line;
        // A 334 asks for the next part of the login, so masking goes on; any other reply, such as
        // 235 or 535, ends it.
        if (maskingAuth && !line.startsWith("334"))
            maskingAuth = false;
        emit client->status(QStringLiteral("S: ") + QString::fromUtf8(line));
        // 354 asks for the mail's content, and the next different line is the server's verdict on
        // it. The dataEnded flag keeps later lines, such as the answer to QUIT, from announcing
        // the end again.
        if (line.startsWith("354")) {
            inData = true;
            emit client->transmissionBegins();
        } else if (inData && !dataEnded) {
            dataEnded = true;
            emit client->transmissionEnds();
        }
    }

    void clientLine(const QByteArray& line) override {
        const QByteArray upper = line.toUpper();
        const bool auth = upper.startsWith("AUTH ");
        if (!quitting && upper == "QUIT") {
            quitting = true;
            quitSent.start();
        }
        startTlsSent = startTlsSent || upper == "STARTTLS";
        if (auth && !startTlsSent)
            emit client->status(QStringLiteral(
                "Achtung: Die Anmeldung geht unverschlüsselt an den Mailserver, wie es die "
                "Einstellung für diesen Server erlaubt."));
        if (!sessionReady && (auth || upper.startsWith("MAIL "))) {
            sessionReady = true;
            emit client->sessionReady();
        }
        QByteArray shown = line;
        if (maskingAuth) {
            shown = "****";  // base64 of the user name or the password
        } else if (auth) {
            authSent = true;
            maskingAuth = true;
            const QList<QByteArray> words = line.split(' ');
            shown = words.mid(0, 2).join(' ') + (words.size() > 2 ? " ****" : "");
        }
        emit client->status(QStringLiteral("C: ") + QString::fromUtf8(shown));
    }
};

// Gives curl the next piece of a plain message, limited by the buffer and by what is left. For
// 1000 bytes and a buffer of 600, successive calls return 600, 400 and 0, and 0 means the end of
// the data.
size_t onRead(char* buffer, size_t size, size_t count, void* user) {
    Dialogue& dialogue = *static_cast<Dialogue*>(user);
    const qsizetype n =
        std::min<qsizetype>(qsizetype(size * count), dialogue.message.size() - dialogue.uploaded);
    std::memcpy(buffer, dialogue.message.constData() + dialogue.uploaded, size_t(n));
    dialogue.uploaded += n;
    return size_t(n);
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
    Dialogue& dialogue = *static_cast<Dialogue*>(user);
    if (dialogue.quitting && dialogue.quitSent.hasExpired(kQuitGraceMs))
        return 1;  // curl waits for the reply to QUIT in a loop that calls this
    if (uploaded > 0 && uploaded != dialogue.lastUploaded) {
        dialogue.lastUploaded = uploaded;
        emit dialogue.client->bytesTransmitted(qint64(uploaded));
    }
    return 0;
}

// What one attempt tells send. With loginNotOffered set, the result is only a placeholder that the
// second attempt replaces.
struct Attempt {
    MailResult result;
    bool loginNotOffered = false;  // the server offers AUTH, but not LOGIN
};

Attempt notConnected(const QString& text) {
    return {{MailResult::Outcome::NotConnected, text}, false};
}

QUrl serverUrl(const MailServer& server) {
    QUrl url;
    url.setScheme(QStringLiteral("smtp"));
    url.setHost(server.host.trimmed());
    url.setPort(server.port);
    // For SMTP, curl takes the path of the URL as the name it gives in its greeting.
    url.setPath(QLatin1Char('/') + greetingName());
    return url;
}

// Why the settings cannot lead to a session; empty when they can.
QString settingsProblem(const MailServer& server, const MailMessage& message) {
    // Returns the first problem found, before any curl object is made. Later steps build on these
    // checks: headerFields and setSession write the addresses without escaping them.
    const QString host = server.host.trimmed();
    if (host.isEmpty())
        return QStringLiteral("Es ist kein Mailserver eingestellt.");
    // 1 and 65535 pass; 0 and 65536 do not.
    if (server.port <= 0 || server.port > 65535)
        return QStringLiteral("Der Port %1 des Mailservers %2 ist ungültig.")
            .arg(QString::number(server.port), host);
    const QStringList recipients = SplitRecipients(server.recipients);
    if (recipients.isEmpty())
        return QStringLiteral("Es ist keine Empfängeradresse eingestellt.");
    // The sender's address goes into the envelope and the From field, so it is held to the same
    // rule as the recipients; an empty one fails too.
    const QStringList addresses = QStringList(recipients) << message.from;
    for (const QString& address : addresses)
        if (!isPlainAddress(address))
            return QStringLiteral("Die E-Mail-Adresse \"%1\" ist ungültig.").arg(address);
    if (!serverUrl(server).isValid())
        return QStringLiteral("Der Mailserver \"%1\" ist ungültig.").arg(host);
    return QString();
}

// The curl objects of one attempt and what their callbacks read and write; curl keeps
// pointers into it, so it stays where it was made.
struct Transfer {
    explicit Transfer(SmtpClient& client) : easy(curl_easy_init()) {
        if (!easy)
            throw std::bad_alloc();
        dialogue.client = &client;
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    Dialogue dialogue;
    char errorText[CURL_ERROR_SIZE] = {};
    CurlList recipients;
    CurlList headers;
    CurlMime mime;
    CurlEasy easy;  // last: it goes first, before what it points to
};

// Date, From, To, Message-ID and Subject, each ending in CR LF.
QByteArray headerFields(const MailMessage& message, const QStringList& recipients) {
    // Receiving servers' spam filters count a mail without a Message-ID against it; one
    // without a domain (a sender address without one) is no Message-ID to them either.
    QString domain = message.from.section(QLatin1Char('@'), 1);
    if (domain.isEmpty())
        domain = greetingName();
    const QStringList fields = {
        QStringLiteral("Date: ") + message.date.toString(Qt::RFC2822Date),
        QStringLiteral("From: ") + message.from,
        QStringLiteral("To: ") + recipients.join(QStringLiteral(", ")),
        QStringLiteral("Message-ID: <%1@%2>")
            .arg(QUuid::createUuid().toString(QUuid::WithoutBraces), domain),
    };
    QByteArray text;
    for (const QString& field : fields)
        text += field.toUtf8() + "\r\n";
    return text + "Subject: " + EncodeHeaderText(message.subject) + "\r\n";
}

// The message goes as plain UTF-8 text, or as MIME with the attachment in base64. Returns why
// it cannot be built; empty when it can.
QString setMessage(Transfer& transfer, const MailMessage& message, const QStringList& recipients) {
    CURL* e = transfer.easy.get();
    const QByteArray header = headerFields(message, recipients);
    const QByteArray body = message.body.toUtf8() + "\r\n";
    if (message.attachment.isEmpty()) {
        // The text is stored in the dialogue because onRead fetches it during the transfer, after
        // this function has returned.
        QByteArray& text = transfer.dialogue.message;
        text = header +
               "MIME-Version: 1.0\r\n"
               "Content-Type: text/plain; charset=utf-8\r\n"
               "Content-Transfer-Encoding: 8bit\r\n\r\n" +
               body;
        curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(e, CURLOPT_READFUNCTION, onRead);
        curl_easy_setopt(e, CURLOPT_READDATA, &transfer.dialogue);
        // Counted in bytes after the UTF-8 conversion, header included, as that is what onRead
        // delivers.
        curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE, curl_off_t(text.size()));
        return QString();
    }
    // curl wants list entries without line ends. Splitting at LF leaves a CR on each field, which
    // trimmed removes, and an empty last piece, which is skipped. This works because no field
    // spans several lines.
    for (const QByteArray& field : header.split('\n'))
        if (!field.trimmed().isEmpty())
            append(transfer.headers, field.trimmed());
    transfer.mime.reset(curl_mime_init(e));
    curl_mimepart* text = curl_mime_addpart(transfer.mime.get());
    // curl copies the body here, so the local array may end with this function.
    curl_mime_data(text, body.constData(), size_t(body.size()));
    curl_mime_type(text, "text/plain; charset=utf-8");
    curl_mimepart* package = curl_mime_addpart(transfer.mime.get());
    // curl notes the path now and reads the content during the transfer, so the file has to stay
    // in place until the attempt is over.
    if (curl_mime_filedata(package, QFile::encodeName(message.attachment).constData()) != CURLE_OK)
        return QStringLiteral("Die Datei %1 kann nicht angehängt werden.").arg(message.attachment);
    // The recipient gets the bare file name, without the local directory.
    curl_mime_filename(package, QFileInfo(message.attachment).fileName().toUtf8().constData());
    curl_mime_type(package, "application/zip");
    curl_mime_encoder(package, "base64");
    // curl does not copy the header list or the MIME structure; the Transfer owns both until the
    // handle is gone.
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, transfer.headers.get());
    curl_easy_setopt(e, CURLOPT_MIMEPOST, transfer.mime.get());
    return QString();
}

void setLimits(CURL* e, const MailTimeouts& timeouts) {
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, long(timeouts.connectSeconds));
    // The first limit covers waiting for a reply to a command. The two low-speed options cover the
    // data itself: less than 1 byte per second over silenceSeconds ends the transfer. The casts
    // are needed because curl_easy_setopt is variadic and reads these values as long.
    curl_easy_setopt(e, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(timeouts.silenceSeconds));
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, long(timeouts.silenceSeconds));
}

// The server, the envelope, the account and the callbacks that report the dialogue.
void setSession(Transfer& transfer, const MailServer& server, const QString& from,
                const QStringList& recipients, bool authenticate) {
    CURL* e = transfer.easy.get();
    // curl copies string options, so temporaries are fine here. The error buffer, the recipient
    // list and the callback data are only pointed to and therefore live in the Transfer.
    curl_easy_setopt(e, CURLOPT_URL, serverUrl(server).toEncoded().constData());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, transfer.errorText);
    // Keeps curl from using signals for its timeouts, as these would affect the whole process.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // curl reports the dialogue only in verbose mode. Without it sessionReady, authSent and
    // lastReply would keep their initial values, and resultOf would judge failures wrongly.
    curl_easy_setopt(e, CURLOPT_VERBOSE, 1L);
    WatchCurlDialogue(e, transfer.dialogue);
    // curl calls no progress function unless this is switched off.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &transfer.dialogue);
    // The connection ends with the mail, QUIT included, before the result is reported.
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(e, CURLOPT_MAIL_FROM, ('<' + from.toUtf8() + '>').constData());
    for (const QString& address : recipients)
        append(transfer.recipients, '<' + address.toUtf8() + '>');
    curl_easy_setopt(e, CURLOPT_MAIL_RCPT, transfer.recipients.get());
    // Without a user name, or on the second attempt, no account is set and curl goes on to MAIL
    // without AUTH. Otherwise only LOGIN is allowed, so a server that lacks it makes the attempt
    // fail before an AUTH line is sent.
    if (authenticate && !server.user.isEmpty()) {
        curl_easy_setopt(e, CURLOPT_USERNAME, server.user.toUtf8().constData());
        curl_easy_setopt(e, CURLOPT_PASSWORD, server.password.toUtf8().constData());
        curl_easy_setopt(e, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
    }
}

// Runs the transfer to its end. The local loop quits on that end only: sockets and curl's
// timers drive it, so windows keep painting meanwhile.
CURLcode runTransfer(CURL* easy, const MailTimeouts& timeouts) {
    CurlMultiSocket transfers;
    // With silenceSeconds at 30 the check is set to 30100 ms, so curl's own limit runs out first
    // and supplies the error.
    transfers.setSilenceCheck(std::chrono::seconds(timeouts.silenceSeconds) + kSilenceMargin);
    QEventLoop loop;
    std::optional<CURLcode> code;
    QObject::connect(&transfers, &CurlMultiSocket::finished, &loop, [&](CURL*, CURLcode result) {
        code = result;
        loop.quit();
    });
    transfers.add(easy);
    // The transfer may finish while add is still running. The quit then comes before the loop has
    // started, and exec would wait for a signal that has already been sent.
    if (!code)
        loop.exec();
    // The handle has to be taken out here, because the Transfer cleans it up after this function
    // has returned.
    transfers.remove(easy);
    return *code;
}

// A failure the server gave no reply for, in the user's language; curl's own English text is
// for the protocol only.
QString localFailure(CURLcode code, const char* errorText, const QString& host, int port) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
            return QStringLiteral("Der Mailserver %1 ist unbekannt.").arg(host);
        case CURLE_COULDNT_CONNECT:
            return QStringLiteral("Der Mailserver %1 ist an Port %2 nicht erreichbar.")
                .arg(host, QString::number(port));
        case CURLE_OPERATION_TIMEDOUT:
            return QStringLiteral("Der Mailserver %1 hat nicht rechtzeitig geantwortet.").arg(host);
        case CURLE_WEIRD_SERVER_REPLY:
            return QStringLiteral("Der Mailserver %1 antwortet unverständlich.").arg(host);
        case CURLE_RECV_ERROR:
            if (qstrncmp(errorText, "Too large", 9) == 0)
                return QStringLiteral("Die Antwort des Mailservers %1 ist zu lang.").arg(host);
            [[fallthrough]];
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_UPLOAD_FAILED:
            return QStringLiteral("Die Verbindung zum Mailserver %1 ist abgebrochen.").arg(host);
        default:
            return QStringLiteral(
                       "Die Email konnte über den Mailserver %1 nicht versendet werden "
                       "(Fehler %2).")
                .arg(host, QString::number(int(code)));
    }
}

// The outcome in the user's terms: who failed, and why in the server's words where it said so.
Attempt resultOf(CURLcode code, const Transfer& transfer, const QString& host, int port) {
    const Dialogue& dialogue = transfer.dialogue;
    const char* errorText = transfer.errorText;
    if (code == CURLE_OK)
        return {{MailResult::Outcome::Accepted, QString()}, false};
    if (code == CURLE_LOGIN_DENIED && !dialogue.authSent)
        return {{MailResult::Outcome::Refused, QString()}, true};
    if (code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_PINNEDPUBKEYNOTMATCH ||
        code == CURLE_SSL_CACERT_BADFILE)
        return notConnected(
            QStringLiteral("Das Zertifikat des Mailservers %1 konnte nicht geprüft werden (%2).")
                .arg(host, *errorText ? QString::fromUtf8(errorText)
                                      : QString::fromUtf8(curl_easy_strerror(code))));
    if (code == CURLE_USE_SSL_FAILED)
        return notConnected(
            QStringLiteral("Der Mailserver %1 bietet keine verschlüsselte Verbindung "
                           "(STARTTLS) an; die Anmeldung wird nicht unverschlüsselt gesendet.")
                .arg(host));
    const bool serverSaidNo =
        dialogue.lastReply.startsWith('4') || dialogue.lastReply.startsWith('5');
    const QString why = serverSaidNo ? QString::fromUtf8(dialogue.lastReply)
                                     : localFailure(code, errorText, host, port);
    return {
        {dialogue.sessionReady ? MailResult::Outcome::Refused : MailResult::Outcome::NotConnected,
         why},
        false};
}

Attempt runAttempt(SmtpClient& client, const MailServer& server, const MailMessage& message,
                   const MailTimeouts& timeouts, bool authenticate) {
    if (const QString problem = settingsProblem(server, message); !problem.isEmpty())
        return notConnected(problem);
    if (const QString problem = CurlProblem(); !problem.isEmpty())
        return notConnected(problem);
    const QStringList recipients = SplitRecipients(server.recipients);
    Transfer transfer(client);
    setSession(transfer, server, message.from, recipients, authenticate);
    SetCurlTrust(transfer.easy.get(), server.trust);
    RequireCurlTls(transfer.easy.get(),
                   server.plainTextAllowed || !authenticate || server.user.isEmpty());
    setLimits(transfer.easy.get(), timeouts);
    if (const QString problem = setMessage(transfer, message, recipients); !problem.isEmpty())
        return notConnected(problem);
    const CURLcode code = runTransfer(transfer.easy.get(), timeouts);
    if (code != CURLE_OK)
        emit client.status(QStringLiteral("curl %1: %2")
                               .arg(QString::number(int(code)),
                                    *transfer.errorText
                                        ? QString::fromUtf8(transfer.errorText)
                                        : QString::fromUtf8(curl_easy_strerror(code))));
    if (transfer.dialogue.connected)
        emit client.disconnected();
    return resultOf(code, transfer, server.host.trimmed(), server.port);
}

}  // namespace

MailServer MailServerFromSettings(const TdmINI& ini, int number) {
    if (number == 2)
        return {ini.QuenrySMTPServer2,       ini.QuenrySMTPPort2,     ini.QuenrySMTPTo2,
                ini.QuenrySMTPUsername2,     ini.QuenrySMTPPasswort2, ini.QuenrySMTPZertifikat2,
                ini.QuenrySMTPKlartext2 == 1};
    return {ini.QuenrySMTPServer,       ini.QuenrySMTPPort,     ini.QuenrySMTPTo,
            ini.QuenrySMTPUsername,     ini.QuenrySMTPPasswort, ini.QuenrySMTPZertifikat,
            ini.QuenrySMTPKlartext == 1};
}

// Entries are trimmed and empty ones dropped: "a, ,b" gives a and b, while an empty list or a lone
// comma gives none, which settingsProblem reports.
QStringList SplitRecipients(const QString& list) {
    QStringList addresses;
    for (const QString& entry : list.split(QLatin1Char(',')))
        if (!entry.trimmed().isEmpty())
            addresses.append(entry.trimmed());
    return addresses;
}

QByteArray EncodeHeaderText(const QString& text) {
    QString flat = text;
    // A line break would end the header field, so each CR and each LF becomes a space.
    flat.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const bool plain = std::all_of(flat.begin(), flat.end(), [](QChar c) {
        return c.unicode() >= 0x20 && c.unicode() < 0x7F;
    });
    if (plain)
        return flat.toLatin1();
    QByteArrayList words;
    QByteArray chunk;
    for (qsizetype i = 0; i < flat.size(); ++i) {
        // A surrogate pair is taken as one character, so its 4 UTF-8 bytes stay together in one
        // encoded word.
        const qsizetype length = flat.at(i).isHighSurrogate() && i + 1 < flat.size() ? 2 : 1;
        const QByteArray character = flat.mid(i, length).toUtf8();
        i += length - 1;
        // 45 bytes make 60 base64 characters, and 72 with the 12 around them. For 23 times ü, the
        // chunk holds 44 bytes after 22 of them; 44 + 2 is more than 45, so the last one starts a
        // second word.
        if (chunk.size() + character.size() > kEncodedWordBytes) {
            words.append("=?UTF-8?B?" + chunk.toBase64() + "?=");
            chunk.clear();
        }
        chunk += character;
    }
    if (!chunk.isEmpty())
        words.append("=?UTF-8?B?" + chunk.toBase64() + "?=");
    // Mail programs drop the space between neighbouring encoded words when decoding, so the text
    // joins up without a gap.
    return words.join(' ');
}

SmtpClient::SmtpClient(QObject* parent) : QObject(parent) {}

// Returns only after the mail is settled, but events are handled meanwhile, so other slots can run
// during the call. There are at most two attempts, and each emits its own signals, so connected
// and disconnected may come twice for one mail.
MailResult SmtpClient::send(const MailServer& server, const MailMessage& message) {
    Attempt attempt = runAttempt(*this, server, message, timeouts, true);
    if (attempt.loginNotOffered) {
        // Without LOGIN among the offered methods the mail goes out unauthenticated.
        emit status(
            QStringLiteral("Der Server bietet AUTH LOGIN nicht an: Versand ohne Anmeldung"));
        attempt = runAttempt(*this, server, message, timeouts, false);
    }
    return attempt.result;
}

}  // namespace ovilar

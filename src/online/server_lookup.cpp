#include "server_lookup.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QStringDecoder>
#include <QUrlQuery>

#include "common/cp1252.h"
#include "transfer/curl_library.h"

namespace ovilar {

HttpGet::HttpGet(NetworkLimits limits, QString trust, QObject* parent)
    : QObject(parent),
      limits_(limits),
      trust_(std::move(trust).trimmed()),
      easy_(nullptr, curl_easy_cleanup) {
    watchdog_.setSingleShot(true);
    connect(&watchdog_, &QTimer::timeout, this,
            [this] { fail(QStringLiteral("Der Server hat nicht rechtzeitig geantwortet.")); });
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] {
        fail(QStringLiteral("Die Antwort des Servers dauerte länger als %1 Sekunden.")
                 .arg(limits_.totalMs / 1000));
    });
    connect(&transfers_, &CurlMultiSocket::finished, this, [this](CURL* easy, CURLcode code) {
        if (easy != easy_.get())
            return;
        // A stop asked for by onWrite, or curl's own failure.
        watchdog_.stop();
        deadline_.stop();
        if (failure_.isEmpty() && code != CURLE_OK)
            failure_ = describe(code);
        certificateRefused_ = code == CURLE_SSL_PINNEDPUBKEYNOTMATCH ||
                              code == CURLE_PEER_FAILED_VERIFICATION ||
                              code == CURLE_SSL_CACERT_BADFILE;
        // Reported from the event loop: a receiver may delete this object, and curl's driver
        // is still on the stack here.
        endSoon(failure_);
    });
}

// The driver must let go of the handle before its deleter frees it. No finished signal is emitted
// for a request cut off this way.
HttpGet::~HttpGet() {
    if (easy_)
        transfers_.remove(easy_.get());
}

void HttpGet::start(const QUrl& url, QIODevice* sink, qint64 maxBytes,
                    const QByteArray& userAgent) {
    Q_ASSERT(!running_);
    running_ = true;
    ++run_;
    sink_ = sink;
    maxBytes_ = sink ? maxBytes : limits_.maxBodyBytes;
    received_ = 0;
    total_ = -1;
    body_.clear();
    failure_.clear();
    certificateRefused_ = false;
    errorText_[0] = '\0';

    if (const QString problem = CurlProblem(); !problem.isEmpty()) {
        failure_ = problem;
        endSoon(failure_);
        return;
    }
    easy_.reset(curl_easy_init());
    if (!easy_)
        throw std::bad_alloc();
    CURL* e = easy_.get();
    url_ = url.toEncoded();
    userAgent_ = userAgent;
    curl_easy_setopt(e, CURLOPT_URL, url_.constData());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed, but never from HTTPS to plain HTTP.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR,
                     url.scheme() == QLatin1String("https") ? "https" : "http,https");
    if (!userAgent_.isEmpty())
        curl_easy_setopt(e, CURLOPT_USERAGENT, userAgent_.constData());
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(limits_.connectMs));
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorText_);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onWrite);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    SetCurlTrust(e, trust_);
    // curl limits the connection; without a byte for silenceMs afterwards the watchdog ends it.
    watchdog_.start(limits_.connectMs + limits_.silenceMs);
    deadline_.start(limits_.totalMs);
    transfers_.add(e);
}

// Emits finished before it returns. Does nothing when no request runs or a failure is already
// recorded.
void HttpGet::abort() {
    fail(QStringLiteral("Abgebrochen."));
}

size_t HttpGet::onHeader(char*, size_t size, size_t count, void* self) {
    auto& get = *static_cast<HttpGet*>(self);
    // The first header line replaces the opening allowance, by default 30000 + 60000 ms, with
    // silenceMs alone.
    get.watchdog_.start(get.limits_.silenceMs);
    // Any other value would make curl break off the transfer.
    return size * count;
}

size_t HttpGet::onWrite(char* data, size_t size, size_t count, void* self) {
    // 0 stops the transfer; curl then ends it with a write error, and failure_ says why.
    return static_cast<HttpGet*>(self)->take(data, qint64(size * count)) ? size * count : 0;
}

bool HttpGet::take(const char* data, qint64 size) {
    watchdog_.start(limits_.silenceMs);
    // At the first block the headers are complete, so the announced length can be read; it is -1
    // when the server gave none. With the default limit of 4194304 bytes, an announced 5000000 is
    // refused before anything is stored.
    if (received_ == 0) {
        curl_off_t length = -1;
        curl_easy_getinfo(easy_.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        total_ = length;
        if (maxBytes_ > 0 && total_ > maxBytes_) {
            failure_ = QStringLiteral("Die Antwort des Servers ist zu groß (%1 Bytes).").arg(total_);
            return false;
        }
    }
    // Counted before storing, so the excess block reaches neither the body nor the sink. This also
    // covers answers without an announced length.
    received_ += size;
    if (maxBytes_ > 0 && received_ > maxBytes_) {
        failure_ = QStringLiteral("Die Antwort des Servers ist zu groß (mehr als %1 Bytes).")
                       .arg(maxBytes_);
        return false;
    }
    if (!sink_) {
        body_.append(data, size);
    } else if (sink_->write(data, size) != size) {
        failure_ = QStringLiteral("Die Datei konnte nicht geschrieben werden: %1")
                       .arg(sink_->errorString());
        return false;
    }
    // Receivers run inside curl's callback here, so they must not delete this object.
    emit progress(received_, total_);
    return true;
}

// Needs the handle for the HTTP status, so it must run before end drops it. The host is that of
// the address asked for, even after a redirect. curl's detailed text is preferred to the general
// one for the code.
QString HttpGet::describe(CURLcode code) const {
    const QString host = QUrl::fromEncoded(url_).host();
    const QString detail =
        QString::fromUtf8(*errorText_ ? errorText_ : curl_easy_strerror(code));
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
            return QStringLiteral("Der Server %1 ist unbekannt.").arg(host);
        case CURLE_COULDNT_CONNECT:
            return QStringLiteral("Der Server %1 ist nicht erreichbar.").arg(host);
        case CURLE_OPERATION_TIMEDOUT:
            return QStringLiteral("Der Server hat nicht rechtzeitig geantwortet.");
        case CURLE_HTTP_RETURNED_ERROR: {
            long status = 0;
            curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
            return QStringLiteral("Der Server %1 antwortet mit dem Status %2.")
                .arg(host, QString::number(status));
        }
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
            return QStringLiteral("Das Zertifikat des Servers passt nicht zum hinterlegten "
                                  "Schlüssel.");
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
            return QStringLiteral("Das Zertifikat des Servers %1 konnte nicht geprüft werden (%2).")
                .arg(host, detail);
        // A body shorter than announced counts as a broken connection, not as a short answer.
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
            return QStringLiteral("Die Verbindung zum Server %1 ist abgebrochen.").arg(host);
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_WEIRD_SERVER_REPLY:
            return QStringLiteral("Der Server %1 antwortet unverständlich (%2).").arg(host, detail);
        default:
            return QStringLiteral("Die Anfrage an den Server %1 ist gescheitert (%2).")
                .arg(host, detail);
    }
}

// The first failure wins. If curl has finished well but its ending is still queued, an abort gets
// through and the queued ending then finds nothing running.
void HttpGet::fail(const QString& errorText) {
    if (!running_ || !failure_.isEmpty())
        return;
    failure_ = errorText;
    end(failure_);
}

void HttpGet::endSoon(const QString& errorText) {
    // The run number is captured by value: an ending queued in run 3 does nothing once run 4 has
    // started. Qt drops the call if this object is deleted first.
    QMetaObject::invokeMethod(
        this,
        [this, run = run_, errorText] {
            if (running_ && run == run_)
                end(errorText);
        },
        Qt::QueuedConnection);
}

void HttpGet::end(const QString& errorText) {
    watchdog_.stop();
    deadline_.stop();
    if (easy_) {
        transfers_.remove(easy_.get());
        easy_.reset();
    }
    running_ = false;
    emit finished(errorText);
}

namespace {

// The first occurrence of a needle at or after a position, for positions that only grow: the
// text is searched once from left to right, however often it is asked.
class NextOccurrence {
public:
    // Keeps a reference, so the text must outlive this object.
    NextOccurrence(const QString& text, QLatin1StringView needle) : text_(text), needle_(needle) {}
    // -1 when there is none.
    qsizetype at(qsizetype from) {
        // A hit at 40 answers every question from 40 or below without a new search; asking from 41
        // searches on. After a miss no search is repeated, since later positions cannot find more.
        if (!searched_ || (found_ >= 0 && found_ < from)) {
            found_ = text_.indexOf(needle_, from);
            searched_ = true;
        }
        return found_;
    }

private:
    const QString& text_;
    QLatin1StringView needle_;
    bool searched_ = false;
    qsizetype found_ = -1;
};

}  // namespace

QStringList ParseLookupAnswer(const QString& answer) {
    // Read from left to right like the pattern <fl[^>]*>(.*?)</fl> without a line break in the
    // entry, but in linear time: a pattern search tries each opening tag up to the end of its
    // line, which takes hours on an answer of megabytes that opens many elements and closes none.
    NextOccurrence opening(answer, QLatin1StringView("<fl"));
    NextOccurrence tagEnd(answer, QLatin1StringView(">"));
    NextOccurrence closing(answer, QLatin1StringView("</fl>"));
    NextOccurrence lineBreak(answer, QLatin1StringView("\n"));
    QStringList entries;
    qsizetype from = 0;
    for (;;) {
        const qsizetype start = opening.at(from);
        if (start < 0)
            break;
        // In <fl a="1">x;y</fl> the tag opens at 0 and its ">" is at 9, so the text starts at 10.
        // When no ">" is left, -1 + 1 gives the 0 tested below.
        const qsizetype textStart = tagEnd.at(start + 3) + 1;
        if (textStart == 0)
            break;  // no opening tag is complete from here on
        const qsizetype end = closing.at(textStart);
        const qsizetype nextBreak = lineBreak.at(textStart);
        if (end >= 0 && (nextBreak < 0 || end < nextBreak)) {
            entries.append(answer.mid(textStart, end - textStart));
            from = end + 5;
        } else {
            // Only this opening tag is given up: a later one may still be complete. With a line
            // break after the first "a", <fl>a and then <fl>b</fl> yields "b".
            from = start + 1;
        }
    }
    return entries;
}

bool IsUtf8(const QByteArray& body) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(body);  // decodes only when it becomes a text
    return !utf8.hasError();
}

QString DecodeAnswer(const QByteArray& body) {
    return IsUtf8(body) ? QString::fromUtf8(body) : decodeCp1252(body);
}

ServerLookup::ServerLookup(NetworkLimits limits, QString trust, QObject* parent)
    : QObject(parent), get_(limits, std::move(trust)) {
    connect(&get_, &HttpGet::finished, this, [this](const QString& errorText) {
        if (!errorText.isEmpty()) {
            emit finished(true, {}, errorText);
            return;
        }
        // An answer without entries is a success with an empty list.
        emit finished(false, ParseLookupAnswer(DecodeAnswer(get_.body())), QString());
    });
}

void ServerLookup::start(const QUrl& url) {
    // Named, as browsers and the message download are: some servers refuse a request without.
    const QString version = QCoreApplication::applicationVersion();
    get_.start(url, nullptr, 0,
               QByteArrayLiteral("Ovilar") +
                   (version.isEmpty() ? QByteArray() : '/' + version.toLatin1()));
}

namespace {

// Values are encoded before QUrlQuery sees them, because it leaves "+" as it is and PHP reads that
// as a space: "A&B+C" becomes "A%26B%2BC". Keys are passed unencoded, and a query already in the
// address is replaced.
QUrl withQuery(const QString& address, const QList<std::pair<QString, QString>>& items) {
    QUrl url(address);
    QUrlQuery query;
    for (const auto& [key, value] : items)
        query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

}  // namespace

// The script name is appended directly, so the root must end in a slash.
QUrl MessageLookupUrl(const QString& dataHttpRoot) {
    return withQuery(dataHttpRoot + QStringLiteral("existnachricht.php"),
                     {{QStringLiteral("pfad"), QStringLiteral("Nachrichten")}});
}

// Version 12 asks for "DAT.12.zip". The root must end in a slash here as well.
QUrl DataUpdateLookupUrl(const QString& dataHttpRoot, const QString& saisonPfad, int datenVersion) {
    return withQuery(dataHttpRoot + QStringLiteral("existfile.php"),
                     {{QStringLiteral("pfad"), saisonPfad},
                      {QStringLiteral("datei"), QStringLiteral("DAT.%1.zip").arg(datenVersion)}});
}

QUrl ProgramUpdateLookupUrl(const QString& updateHttpServer, const QString& version) {
    QString server = updateHttpServer;
    // The path below brings its own slash, so the server may be given with or without one.
    while (server.endsWith(QLatin1Char('/')))
        server.chop(1);
    return withQuery(server + QStringLiteral("/downloads/existfile.php"),
                     {{QStringLiteral("pfad"), QStringLiteral("quenry")},
                      {QStringLiteral("datei"), version + QStringLiteral(".zip")}});
}

}  // namespace ovilar

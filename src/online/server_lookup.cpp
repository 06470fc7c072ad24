#include "server_lookup.h"

#include <QCryptographicHash>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslKey>
#include <QStringDecoder>
#include <QUrlQuery>

#include "common/cp1252.h"

namespace ovilar {

namespace {

constexpr char kPinPrefix[] = "sha256//";

QByteArray publicKeyPin(const QSslCertificate& certificate) {
    return kPinPrefix +
           QCryptographicHash::hash(certificate.publicKey().toDer(), QCryptographicHash::Sha256)
               .toBase64();
}

}  // namespace

HttpGet::HttpGet(QNetworkAccessManager& network, NetworkLimits limits, QString trust,
                 QObject* parent)
    : QObject(parent), network_(network), limits_(limits), trust_(std::move(trust).trimmed()) {
    watchdog_.setSingleShot(true);
    connect(&watchdog_, &QTimer::timeout, this,
            [this] { fail(QStringLiteral("Der Server hat nicht rechtzeitig geantwortet.")); });
}

HttpGet::~HttpGet() {
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
}

void HttpGet::start(const QUrl& url, QIODevice* sink, qint64 maxBytes,
                    const QByteArray& userAgent) {
    Q_ASSERT(!reply_);
    sink_ = sink;
    maxBytes_ = sink ? maxBytes : limits_.maxBodyBytes;
    received_ = 0;
    total_ = -1;
    body_.clear();
    failure_.clear();

    QNetworkRequest request(url);
    if (!userAgent.isEmpty())
        request.setHeader(QNetworkRequest::UserAgentHeader, userAgent);
    const bool pinned = trust_.startsWith(QLatin1String(kPinPrefix));
    if (!trust_.isEmpty() && !pinned) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(QSslCertificate::fromPath(trust_));
        request.setSslConfiguration(tls);
    }
    reply_ = network_.get(request);
    if (pinned) {
        // The pinned key stands in for the certificate chain, and is checked either way.
        const auto pinMatches = [this] {
            return reply_ &&
                   publicKeyPin(reply_->sslConfiguration().peerCertificate()) == trust_.toLatin1();
        };
        connect(reply_, &QNetworkReply::sslErrors, this, [this, pinMatches] {
            if (pinMatches())
                reply_->ignoreSslErrors();
        });
        connect(reply_, &QNetworkReply::encrypted, this, [this, pinMatches] {
            if (!pinMatches())
                fail(
                    QStringLiteral("Das Zertifikat des Servers passt nicht zum hinterlegten "
                                   "Schlüssel."));
        });
    }
    connect(reply_, &QNetworkReply::requestSent, this,
            [this] { watchdog_.start(limits_.silenceMs); });
    connect(reply_, &QNetworkReply::metaDataChanged, this, [this] {
        const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
        total_ = length.isValid() ? length.toLongLong() : -1;
        if (maxBytes_ > 0 && total_ > maxBytes_)
            fail(QStringLiteral("Die Antwort des Servers ist zu groß (%1 Bytes).").arg(total_));
    });
    connect(reply_, &QNetworkReply::readyRead, this, &HttpGet::onReadyRead);
    connect(reply_, &QNetworkReply::finished, this, &HttpGet::onFinished);
    watchdog_.start(limits_.connectMs);
}

void HttpGet::abort() {
    fail(QStringLiteral("Abgebrochen."));
}

void HttpGet::onReadyRead() {
    if (!reply_ || !failure_.isEmpty())
        return;
    watchdog_.start(limits_.silenceMs);
    const QByteArray data = reply_->readAll();
    if (data.isEmpty())
        return;
    received_ += data.size();
    if (maxBytes_ > 0 && received_ > maxBytes_) {
        fail(QStringLiteral("Die Antwort des Servers ist zu groß (mehr als %1 Bytes).")
                 .arg(maxBytes_));
        return;
    }
    if (!sink_) {
        body_.append(data);
    } else if (sink_->write(data) != data.size()) {
        fail(QStringLiteral("Die Datei konnte nicht geschrieben werden: %1")
                 .arg(sink_->errorString()));
        return;
    }
    emit progress(received_, total_);
}

void HttpGet::onFinished() {
    if (!reply_)
        return;
    if (failure_.isEmpty()) {
        onReadyRead();
    }
    if (failure_.isEmpty() && reply_->error() != QNetworkReply::NoError)
        failure_ = reply_->errorString();
    end(failure_);
}

void HttpGet::fail(const QString& errorText) {
    if (!reply_ || !failure_.isEmpty())
        return;
    failure_ = errorText;
    // Aborting reports the end through onFinished.
    reply_->abort();
}

void HttpGet::end(const QString& errorText) {
    watchdog_.stop();
    QNetworkReply* reply = reply_;
    reply_ = nullptr;
    reply->disconnect(this);
    reply->deleteLater();
    emit finished(errorText);
}

namespace {

// The first occurrence of a needle at or after a position, for positions that only grow: the
// text is searched once from left to right, however often it is asked.
class NextOccurrence {
public:
    NextOccurrence(const QString& text, QLatin1StringView needle) : text_(text), needle_(needle) {}
    // -1 when there is none.
    qsizetype at(qsizetype from) {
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
        const qsizetype textStart = tagEnd.at(start + 3) + 1;
        if (textStart == 0)
            break;  // no opening tag is complete from here on
        const qsizetype end = closing.at(textStart);
        const qsizetype nextBreak = lineBreak.at(textStart);
        if (end >= 0 && (nextBreak < 0 || end < nextBreak)) {
            entries.append(answer.mid(textStart, end - textStart));
            from = end + 5;
        } else {
            from = start + 1;
        }
    }
    return entries;
}

QString DecodeAnswer(const QByteArray& body) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(body);
    if (!utf8.hasError())
        return text;
    return decodeCp1252(body);
}

ServerLookup::ServerLookup(QNetworkAccessManager& network, NetworkLimits limits, QString trust,
                           QObject* parent)
    : QObject(parent), get_(network, limits, std::move(trust)) {
    connect(&get_, &HttpGet::finished, this, [this](const QString& errorText) {
        if (!errorText.isEmpty()) {
            emit finished(true, {}, errorText);
            return;
        }
        emit finished(false, ParseLookupAnswer(DecodeAnswer(get_.body())), QString());
    });
}

void ServerLookup::start(const QUrl& url) {
    get_.start(url);
}

namespace {

QUrl withQuery(const QString& address, const QList<std::pair<QString, QString>>& items) {
    QUrl url(address);
    QUrlQuery query;
    for (const auto& [key, value] : items)
        query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

}  // namespace

QUrl MessageLookupUrl(const QString& dataHttpRoot) {
    return withQuery(dataHttpRoot + QStringLiteral("existnachricht.php"),
                     {{QStringLiteral("pfad"), QStringLiteral("Nachrichten")}});
}

QUrl DataUpdateLookupUrl(const QString& dataHttpRoot, const QString& saisonPfad, int datenVersion) {
    return withQuery(dataHttpRoot + QStringLiteral("existfile.php"),
                     {{QStringLiteral("pfad"), saisonPfad},
                      {QStringLiteral("datei"), QStringLiteral("DAT.%1.zip").arg(datenVersion)}});
}

QUrl ProgramUpdateLookupUrl(const QString& updateHttpServer, const QString& version) {
    QString server = updateHttpServer;
    while (server.endsWith(QLatin1Char('/')))
        server.chop(1);
    return withQuery(server + QStringLiteral("/downloads/existfile.php"),
                     {{QStringLiteral("pfad"), QStringLiteral("quenry")},
                      {QStringLiteral("datei"), version + QStringLiteral(".zip")}});
}

}  // namespace ovilar

#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUrl>

class QIODevice;
class QNetworkAccessManager;

namespace ovilar {

// How long the league office's server may take. A stalled server would otherwise hold a poll
// or a download forever.
struct NetworkLimits {
    int connectMs = 30000;          // until the request is sent
    int silenceMs = 60000;          // without a byte afterwards
    qint64 maxBodyBytes = 4 << 20;  // of an answer kept in memory
};

// One HTTP(S) GET to the league office's server: the body is kept, or written to `sink`, which
// may hold at most `maxBytes`. TLS is verified against the system's certificates or, when
// `trust` is set, against that CA certificate file or "sha256//" and the Base64 SHA-256 of the
// server's public key. Reports the end once, by signal; the object may then be deleted.
class HttpGet : public QObject {
    Q_OBJECT
public:
    HttpGet(QNetworkAccessManager& network, NetworkLimits limits, QString trust,
            QObject* parent = nullptr);
    ~HttpGet() override;

    void start(const QUrl& url, QIODevice* sink = nullptr, qint64 maxBytes = 0,
               const QByteArray& userAgent = {});
    void abort();
    bool running() const { return reply_ != nullptr; }
    const QByteArray& body() const { return body_; }

signals:
    // `total` is -1 while the size is unknown.
    void progress(qint64 received, qint64 total);
    // `errorText` is empty on success: German, for the error log.
    void finished(const QString& errorText);

private:
    void onReadyRead();
    void onFinished();
    void fail(const QString& errorText);
    void end(const QString& errorText);

    QNetworkAccessManager& network_;
    NetworkLimits limits_;
    QString trust_;
    QPointer<QNetworkReply> reply_;
    QIODevice* sink_ = nullptr;
    qint64 maxBytes_ = 0;
    qint64 received_ = 0;
    qint64 total_ = -1;  // from the answer's length, -1 while unknown
    QByteArray body_;
    QString failure_;
    QTimer watchdog_;
};

// The entries of a lookup answer: the text of every element fl (with any attributes) up to the
// next closing fl tag, from left to right; case-sensitive, never across a line break.
QStringList ParseLookupAnswer(const QString& answer);

// The answer's text: UTF-8 when it is valid UTF-8, else Windows code page 1252.
QString DecodeAnswer(const QByteArray& body);

// ServerLookup: asks the league office's server which files it offers.
class ServerLookup : public QObject {
    Q_OBJECT
public:
    ServerLookup(QNetworkAccessManager& network, NetworkLimits limits, QString trust,
                 QObject* parent = nullptr);

    void start(const QUrl& url);
    bool running() const { return get_.running(); }

signals:
    // `error` for no connection, a status other than success, or an answer over the limit; the
    // entries are then empty.
    void finished(bool error, const QStringList& entries, const QString& errorText);

private:
    HttpGet get_;
};

// The lookups built on ServerLookup. Query values are percent-encoded.
// Which message files the server holds: DataHttpRoot and "existnachricht.php?pfad=Nachrichten".
QUrl MessageLookupUrl(const QString& dataHttpRoot);
// Whether pass-data package `datenVersion` of the season is waiting.
QUrl DataUpdateLookupUrl(const QString& dataHttpRoot, const QString& saisonPfad, int datenVersion);
// Whether an update of program version `version` is waiting, on the download server (scheme,
// host and port).
QUrl ProgramUpdateLookupUrl(const QString& updateHttpServer, const QString& version);

}  // namespace ovilar

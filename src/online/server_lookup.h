#pragma once

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <memory>

#include "transfer/curl_multi_socket.h"

class QIODevice;

namespace ovilar {

// How long the league office's server may take. A stalled server would otherwise hold a poll
// or a download forever.
struct NetworkLimits {
    int connectMs = 30000;          // until the request is sent
    int silenceMs = 60000;          // without a byte afterwards
    int totalMs = 10 * 60 * 1000;   // the whole answer: a server dripping bytes never falls silent
    qint64 maxBodyBytes = 4 << 20;  // of an answer kept in memory
};

// One HTTP(S) GET to the league office's server, with libcurl (CurlMultiSocket): the body is
// kept, or written to `sink`, which may hold at most `maxBytes`. TLS is verified against the
// system's certificates or, when `trust` is set, against that CA certificate file or "sha256//"
// and the Base64 SHA-256 of the server's public key (SetCurlTrust). Reports the end once, by
// signal from the event loop; the object may then be deleted.
class HttpGet : public QObject {
    Q_OBJECT
public:
    HttpGet(NetworkLimits limits, QString trust, QObject* parent = nullptr);
    ~HttpGet() override;

    void start(const QUrl& url, QIODevice* sink = nullptr, qint64 maxBytes = 0,
               const QByteArray& userAgent = {});
    void abort();
    bool running() const { return running_; }
    const QByteArray& body() const { return body_; }
    // The last run failed because the server's certificate did not verify against the trust.
    bool certificateRefused() const { return certificateRefused_; }

signals:
    // `total` is -1 while the size is unknown.
    void progress(qint64 received, qint64 total);
    // `errorText` is empty on success: German, for the error log.
    void finished(const QString& errorText);

private:
    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    static size_t onWrite(char* data, size_t size, size_t count, void* self);
    bool take(const char* data, qint64 size);
    QString describe(CURLcode code) const;
    void fail(const QString& errorText);
    void endSoon(const QString& errorText);
    void end(const QString& errorText);

    NetworkLimits limits_;
    QString trust_;
    CurlMultiSocket transfers_;
    std::unique_ptr<CURL, void (*)(CURL*)> easy_;
    bool running_ = false;
    quint64 run_ = 0;  // which start an ending that waits in the event loop belongs to
    QByteArray url_;
    QByteArray userAgent_;
    char errorText_[CURL_ERROR_SIZE] = {};
    QIODevice* sink_ = nullptr;
    qint64 maxBytes_ = 0;
    qint64 received_ = 0;
    qint64 total_ = -1;  // from the answer's length, -1 while unknown
    QByteArray body_;
    QString failure_;
    bool certificateRefused_ = false;
    QTimer watchdog_;
    QTimer deadline_;
};

// The entries of a lookup answer: the text of every element fl (with any attributes) up to the
// next closing fl tag, from left to right; case-sensitive, never across a line break.
QStringList ParseLookupAnswer(const QString& answer);

// The answer's text: UTF-8 when it is valid UTF-8, else Windows code page 1252.
QString DecodeAnswer(const QByteArray& body);
bool IsUtf8(const QByteArray& body);

// ServerLookup: asks the league office's server which files it offers.
class ServerLookup : public QObject {
    Q_OBJECT
public:
    ServerLookup(NetworkLimits limits, QString trust, QObject* parent = nullptr);

    void start(const QUrl& url);
    bool running() const { return get_.running(); }
    bool certificateRefused() const { return get_.certificateRefused(); }
    // Whether the last answer came in UTF-8 (else in Windows-1252).
    bool answerInUtf8() const { return IsUtf8(get_.body()); }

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

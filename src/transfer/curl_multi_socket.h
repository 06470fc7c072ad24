#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <curl/curl.h>

#include <chrono>

class QSocketNotifier;

namespace ovilar {

// What a server's certificate is checked against: `trust` is the league office's own
// certificate as a CA file, or its public key as "sha256//<Base64>" in place of a CA; empty: the
// system's CAs. Each server has its own value. A handshake that fails never goes on in plain
// text.
void SetCurlTrust(CURL* easy, const QString& trust);

// Mail and FTP: the session switches to TLS (STARTTLS, AUTH TLS) before the login, and a server
// that offers none ends the transfer with CURLE_USE_SSL_FAILED before anything secret is sent
// (someone on the way could strip the offer). `plainTextAllowed`, the league office's setting for
// a server without TLS, still uses TLS where the server offers it.
void RequireCurlTls(CURL* easy, bool plainTextAllowed);

// curl's multi interface driven by the event loop: curl names the sockets it waits on and the
// time of its next timeout; a read and a write QSocketNotifier per socket and one single-shot
// timer call it back. Nothing polls; the thread's windows and timers run in between. A socket
// that curl lets go of while its transfer runs stays watched for reading until it is closed or
// the transfer is removed (see `rest`).
class CurlMultiSocket : public QObject {
    Q_OBJECT
public:
    explicit CurlMultiSocket(QObject* parent = nullptr);
    ~CurlMultiSocket() override;

    // Starts a transfer; `finished` reports its end. The handle stays the caller's, who
    // removes it (at the latest before destroying it).
    void add(CURL* easy);
    void remove(CURL* easy);

    // curl checks the reply limit of FTP and SMTP (CURLOPT_SERVER_RESPONSE_TIMEOUT) only while
    // it runs a transfer, and nothing runs one whose server has fallen silent. After `silence`
    // without any traffic every transfer is run once more, so the limit ends it.
    void setSilenceCheck(std::chrono::milliseconds silence);

signals:
    void finished(CURL* easy, CURLcode code);

private:
    struct Watch {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
        CURL* owner = nullptr;  // the transfer that named the socket last
        // curl wants nothing of it now but keeps it open for `owner`.
        bool resting = false;
        quint64 identity = 0;  // tells it from a later socket under the same number
    };

    static int onSocket(CURL* easy, curl_socket_t socket, int what, void* self, void*);
    static int onTimer(CURLM* multi, long timeoutMs, void* self);
    void watch(curl_socket_t socket, int what, CURL* easy);
    void rest(curl_socket_t socket, CURL* easy);
    void unwatch(curl_socket_t socket);
    QSocketNotifier* notifier(curl_socket_t socket, bool forReading);
    void readable(curl_socket_t socket);
    void wake(curl_socket_t socket);
    void act(curl_socket_t socket, int events);
    void runAll();
    void listenAgain();
    void forgetClosed();
    void checkSilence();

    CURLM* multi_ = nullptr;
    QTimer timeout_;
    QTimer silence_;
    QHash<curl_socket_t, Watch> sockets_;
    QList<CURL*> transfers_;
};

// The dialogue of one transfer as libcurl's debug callback reports it: the moment the connection
// stands, and the protocol lines each way without their line ends; the payload and TLS records
// stay out.
class CurlDialogue {
public:
    virtual ~CurlDialogue() = default;
    virtual void serverLine(const QByteArray& line) = 0;
    virtual void clientLine(const QByteArray& line) = 0;
    virtual void onConnected() {}

    bool connected = false;
};

// Makes libcurl report the dialogue of `easy` to `dialogue`, which must outlive the transfer.
void WatchCurlDialogue(CURL* easy, CurlDialogue& dialogue);

}  // namespace ovilar

#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <functional>

namespace ovilar::test {

// The local league-office server (scripts/demo-league-server) on a free loopback port, serving
// a temporary folder; stopped when the object goes.
class LeagueServerPeer {
public:
    // With `certificate` and `key` it speaks HTTPS (and FTP offers AUTH TLS). With an FTP
    // account (`ftpUser` not empty) it serves FTP too, the folder as /www.
    explicit LeagueServerPeer(const QString& certificate = {}, const QString& key = {},
                              const QString& ftpUser = {}, const QString& ftpPassword = {});
    ~LeagueServerPeer();
    LeagueServerPeer(const LeagueServerPeer&) = delete;
    LeagueServerPeer& operator=(const LeagueServerPeer&) = delete;

    bool running() const { return port_ > 0; }
    // The server's root URL with "/", as DataHttpRoot names it.
    QString rootUrl() const;
    QString origin() const;
    // The FTP port; 0 without FTP.
    int ftpPort() const { return ftpPort_; }
    // Writes a file below the served folder (folders made as needed).
    void put(const QString& relativePath, const QByteArray& content);
    QString root() const { return root_.path(); }
    // The request lines the server logged so far.
    QStringList requests();

private:
    QTemporaryDir root_;
    QProcess process_;
    QString scheme_;
    int port_ = 0;
    int ftpPort_ = 0;
    QByteArray log_;
};

// A small HTTP peer on 127.0.0.1 that answers every request with what the test prepares: the
// raw bytes to send, or silence. It counts the requests it read.
class HttpPeer : public QObject {
public:
    struct Answer {
        QByteArray bytes;     // sent as they are (status line, headers, body)
        bool close = true;    // closes the connection after sending; else it stays in open()
        bool silent = false;  // reads the request and never answers
    };

    HttpPeer();
    QString rootUrl() const;
    // A complete answer with status and body.
    static Answer reply(int status, const QByteArray& body,
                        const QByteArray& contentType = "text/html");

    std::function<Answer(const QByteArray& requestLine)> answer;
    QList<QByteArray> requests;  // the request lines
    QList<QByteArray> heads;     // the whole request heads
    // Sends the rest of the answer on the last connection left open, and closes it.
    void finishOpen(const QByteArray& rest);
    // Sends more of the answer on the last connection left open, which stays open.
    void sendOpen(const QByteArray& more);

private:
    QTcpServer server_;
    QPointer<QTcpSocket> open_;
};

// A listening port whose backlog is full: connections to it are neither accepted nor refused,
// so a connect waits until the caller gives up.
class StalledPort {
public:
    StalledPort();
    ~StalledPort();
    int port() const { return port_; }

private:
    int listener_ = -1;
    QList<int> fillers_;
    int port_ = 0;
};

// A self-signed certificate for 127.0.0.1 made by openssl in a temporary folder.
struct TestCertificate {
    TestCertificate();
    QTemporaryDir dir;
    QString certificate;
    QString key;
    bool made = false;
    // "sha256//" and the Base64 SHA-256 of the public key.
    QString pin;
};

// A free loopback port that nothing listens on.
int ClosedPort();

}  // namespace ovilar::test

/*
 * Provides the far ends that online tests connect to: a league-office server run as a Python child
 * process, an HTTP peer inside the test process, a port that stalls, a port that is closed, and a
 * throwaway certificate. The child server's constructor blocks until the server has reported its
 * ports, so URLs and ports can be used right after it. The HTTP peer works through Qt signals
 * instead, so it answers only while its thread's event loop runs. The certificate's two file paths
 * fit the child server's first two parameters, which switch it to HTTPS.
 */
#include "support/online_peers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpSocket>
#include <QTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ovilar::test {

LeagueServerPeer::LeagueServerPeer(const QString& certificate, const QString& key,
                                   const QString& ftpUser, const QString& ftpPassword) {
    // Both ports are passed as 0, so the numbers the server really uses have to be read back from
    // its output below.
    QStringList arguments{QStringLiteral(LEAGUE_SERVER), QStringLiteral("--root"), root_.path(),
                          QStringLiteral("--port"), QStringLiteral("0")};
    if (!certificate.isEmpty())
        arguments << QStringLiteral("--tls-cert") << certificate << QStringLiteral("--tls-key")
                  << key;
    if (!ftpUser.isEmpty())
        arguments << QStringLiteral("--ftp-port") << QStringLiteral("0")
                  << QStringLiteral("--ftp-user") << ftpUser << QStringLiteral("--ftp-password")
                  << ftpPassword;
    process_.setReadChannel(QProcess::StandardOutput);
    // The server must not hold the test's open files: an inherited descriptor of the season
    // file keeps Firebird's lock on it, and the next login to that file fails.
    process_.setChildProcessModifier([] { ::close_range(3, ~0U, 0); });
    process_.start(QStringLiteral("/usr/bin/python3"), arguments);
    QByteArray output;
    // Output arrives in pieces, so it is gathered until the ready line is in. The 10 seconds apply
    // to each wait, not to the whole start. If the server exits or stays silent, the loop ends and
    // port_ keeps its 0, which running() reports as false.
    while (!output.contains("ready\n") && process_.waitForReadyRead(10000))
        output += process_.readAllStandardOutput();
    for (const QByteArray& line : output.split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        // The scheme is the first of three words and the port the third: a line "http x 8080" sets
        // scheme_ to "http" and port_ to 8080. Lines of another shape are passed over.
        if (words.size() == 3 && (words[0] == "http" || words[0] == "https")) {
            scheme_ = QString::fromLatin1(words[0]);
            port_ = words[2].toInt();
        }
        if (words.size() == 3 && words[0] == "ftp")
            ftpPort_ = words[2].toInt();
    }
}

LeagueServerPeer::~LeagueServerPeer() {
    // Ends the child before the members go, since root_ is the folder it serves. It gets 5 seconds
    // to end by itself, then it is killed and waited for again.
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished(5000);
    }
}

QString LeagueServerPeer::rootUrl() const {
    return origin() + QLatin1Char('/');
}

QString LeagueServerPeer::origin() const {
    return QStringLiteral("%1://127.0.0.1:%2").arg(scheme_).arg(port_);
}

void LeagueServerPeer::put(const QString& relativePath, const QByteArray& content) {
    const QString path = root_.filePath(relativePath);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

QStringList LeagueServerPeer::requests() {
    // Takes what has reached this process so far, without waiting for more. The whole log is kept
    // and parsed anew on each call, so a line that came in two pieces is complete the next time.
    log_ += process_.readAllStandardError();
    QStringList lines;
    for (const QByteArray& line : log_.split('\n')) {
        const qsizetype start = line.indexOf("\"GET ");
        // Cuts out what stands between the quotes: from "GET /a.txt HTTP/1.1" 200 it keeps GET
        // /a.txt HTTP/1.1.
        if (start >= 0)
            lines << QString::fromUtf8(
                line.mid(start + 1, line.indexOf('"', start + 1) - start - 1));
    }
    return lines;
}

HttpPeer::HttpPeer() {
    server_.listen(QHostAddress::LocalHost);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            socket->setParent(this);
            // Each connection has its own buffer, shared with the handler because a request may
            // need several readyRead signals to arrive.
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                *buffer += socket->readAll();
                // Nothing is answered before the blank line that ends the head. Body bytes that
                // came along with the head are dropped when the buffer is cleared.
                if (!buffer->contains("\r\n\r\n"))
                    return;
                const QByteArray requestLine = buffer->left(buffer->indexOf("\r\n"));
                heads << buffer->left(buffer->indexOf("\r\n\r\n") + 2);  // with its last CR LF
                buffer->clear();
                requests << requestLine;
                const Answer a = answer ? answer(requestLine) : reply(404, "");
                if (a.silent)
                    return;
                socket->write(a.bytes);
                // disconnectFromHost() first sends what is still waiting to be written, so the
                // answer is not cut off. A connection left open replaces any earlier one as the
                // target of sendOpen() and finishOpen().
                if (a.close)
                    socket->disconnectFromHost();
                else
                    open_ = socket;
            });
        }
    });
}

void HttpPeer::finishOpen(const QByteArray& rest) {
    if (!open_)
        return;
    open_->write(rest);
    open_->disconnectFromHost();
}

void HttpPeer::sendOpen(const QByteArray& more) {
    if (open_)
        open_->write(more);
}

QString HttpPeer::rootUrl() const {
    return QStringLiteral("http://127.0.0.1:%1/").arg(server_.serverPort());
}

HttpPeer::Answer HttpPeer::reply(int status, const QByteArray& body,
                                 const QByteArray& contentType) {
    return {"HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: " + contentType +
                "\r\nContent-Length: " + QByteArray::number(body.size()) +
                "\r\nConnection: close\r\n\r\n" + body,
            true, false};
}

StalledPort::StalledPort() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in the zeroed address is 0, so bind() picks a free one and getsockname() writes it
    // back into address, which the fillers then connect to. When a step fails, port() stays 0.
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 0) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    port_ = ntohs(address.sin_port);
    // Connections nobody accepts fill the queue; the next one's handshake is then ignored.
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, because a connect that finds the queue full would otherwise hang this
        // constructor.
        const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers_ << filler;
    }
    // Gives the fillers' handshakes time to finish, so the queue is full before a test connects.
    QTest::qWait(100);
}

StalledPort::~StalledPort() {
    for (int filler : std::as_const(fillers_))
        ::close(filler);
    if (listener_ >= 0)
        ::close(listener_);
}

TestCertificate::TestCertificate() {
    certificate = dir.filePath(QStringLiteral("server.pem"));
    key = dir.filePath(QStringLiteral("server.key"));
    QProcess openssl;
    // The key is written without a passphrase (-nodes), and the address is also given as
    // subjectAltName, where TLS clients look for it.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                   QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                   QStringLiteral("-keyout"), key, QStringLiteral("-out"), certificate});
    made = openssl.waitForFinished(60000) && openssl.exitCode() == 0;
    const QList<QSslCertificate> loaded = QSslCertificate::fromPath(certificate);
    // The pin stays empty unless openssl succeeded and the certificate loads. A SHA-256 hash has
    // 32 bytes, 44 characters in Base64, so a full pin is 8 + 44 = 52 characters long.
    if (made && !loaded.isEmpty())
        pin = QStringLiteral("sha256//") +
              QString::fromLatin1(QCryptographicHash::hash(loaded.first().publicKey().toDer(),
                                                           QCryptographicHash::Sha256)
                                      .toBase64());
}

int ClosedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();  // closed again when `probe` goes
}

}  // namespace ovilar::test

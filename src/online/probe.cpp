/*
 * Decides whether the machine is online by trying one TCP connection and judging how it fails.
 * ConnectivityProbe passes its address to ProbeTcpConnect, which randomises the target, starts a
 * non-blocking connect and lets awaitConnect bound the wait. POSIX errors are turned into Windows
 * Sockets numbers before they are judged or written to the error text, so both work on the same
 * numbers.
 */
#include "probe.h"

#include <QElapsedTimer>
#include <QStringList>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>

namespace ovilar {

namespace {

constexpr int kMaxErrorText = 255;

QString stepError(const char* step, int winsockError) {
    return (QLatin1String(step) + QStringLiteral(" - Error no.") + QString::number(winsockError))
        .left(kMaxErrorText);
}

// Closes the socket whatever way the probe ends.
class SocketGuard {
public:
    explicit SocketGuard(int fd) : fd_(fd) {}
    ~SocketGuard() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would close the same descriptor twice, and by then the number may belong to another
    // socket.
    SocketGuard(const SocketGuard&) = delete;
    SocketGuard& operator=(const SocketGuard&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// Waits for a non-blocking connect to end; the error number, or 0 when it stands.
int awaitConnect(int fd, int timeLimitMs) {
    QElapsedTimer elapsed;
    elapsed.start();
    for (;;) {
        // Recomputed each round, so signals that interrupt poll cannot stretch the limit. A limit
        // of 0 or less ends at once with EINTR.
        const qint64 left = timeLimitMs - elapsed.elapsed();
        if (left <= 0)
            return EINTR;  // the time limit cancels the attempt
        pollfd waiting{fd, POLLOUT, 0};
        const int ready = ::poll(&waiting, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return errno;
        if (ready == 0)
            return EINTR;
        // Poll also wakes when the connect has failed; SO_ERROR tells the two apart, with 0 for an
        // established connection.
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
            return errno;
        return error;
    }
}

}  // namespace

int WinsockError(int posixError) {
    switch (posixError) {
        case EINTR:
            return wsa::Interrupted;
        case EINVAL:
            return wsa::Invalid;
        case EADDRNOTAVAIL:
            return wsa::AddressNotAvailable;
        case ENETDOWN:
            return wsa::NetworkDown;
        case ENETUNREACH:
            return wsa::NetworkUnreachable;
        case ETIMEDOUT:
            return wsa::TimedOut;
        case ECONNREFUSED:
            return wsa::ConnectionRefused;
        case EHOSTUNREACH:
            return wsa::HostUnreachable;
        default:
            // For example, EACCES (13 on Linux) becomes 10013.
            return 10000 + posixError;
    }
}

bool ConnectErrorMeansReachable(int winsockError) {
    return winsockError == wsa::ConnectionRefused || winsockError == wsa::Interrupted ||
           winsockError == wsa::TimedOut;
}

QString ProbeTarget(const QString& address, int mode, QRandomGenerator& random) {
    if (mode < 1 || mode > 4)
        return address;
    QStringList numbers = address.split(QLatin1Char('.'));
    for (int i = mode - 1; i < 4; ++i) {
        // The upper bound is exclusive, so 255 is never drawn, nor is 0. With mode 3 the loop
        // starts at index 2: a.b.c.d becomes a.b.x.y.
        const QString number = QString::number(random.bounded(1, 255));
        if (i < numbers.size())
            numbers[i] = number;
        else
            numbers.append(number);
    }
    return numbers.join(QLatin1Char('.'));
}

bool ProbeTcpConnect(const QString& address, int port, int timeLimitMs, QString* errorText,
                     int mode) {
    QString ignored;
    QString& error = errorText ? *errorText : ignored;
    error.clear();

    // Non-blocking, so that connect returns at once and awaitConnect can enforce the time limit.
    const SocketGuard socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (socket.fd() < 0) {
        error = stepError("Socket", WinsockError(errno));
        return false;
    }
    // Zeroed address and port let the system choose both.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    if (::bind(socket.fd(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        error = stepError("Bind", WinsockError(errno));
        return false;
    }

    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(quint16(port));
    const QByteArray host = ProbeTarget(address, mode).toLatin1();
    // inet_pton takes only four dotted numbers; a host name or a shorter address ends here as
    // 10049, before anything is sent.
    if (::inet_pton(AF_INET, host.constData(), &target.sin_addr) != 1) {
        error = stepError("Connect", wsa::AddressNotAvailable);
        return false;
    }

    int failure = 0;
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0)
        failure = errno == EINPROGRESS ? awaitConnect(socket.fd(), timeLimitMs) : errno;
    if (failure != 0) {
        const int number = WinsockError(failure);
        // The text is set even when the result is true: a refusal gives "Connect - Error no.10061"
        // and still counts as reachable. A caller must therefore judge by the return value, not by
        // an empty text.
        error = stepError("Connect", number);
        return ConnectErrorMeansReachable(number);
    }
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(socket.fd(), reinterpret_cast<sockaddr*>(&peer), &length) != 0) {
        error = stepError("GetPeerName", WinsockError(errno));
        return false;
    }
    return true;
}

bool ConnectivityProbe::IsInternetReachable() {
    if (address_.trimmed().isEmpty()) {
        // Resets both fields, so no result of an earlier probe remains.
        lastResult_ = false;
        lastError_.clear();
        return false;
    }
    lastResult_ =
        ProbeTcpConnect(address_.trimmed(), kProbePort, kProbeTimeLimitMs, &lastError_, kProbeMode);
    return lastResult_;
}

}  // namespace ovilar

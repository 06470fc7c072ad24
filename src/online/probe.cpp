/*
 * Judges whether an IPv4 host can be reached by starting a non-blocking TCP connect and looking at
 * how it ends. ProbeTcpConnect sets up the socket and passes it to a PendingProbe, which waits in
 * the event loop for the connect to finish or the time limit to expire. The errno is translated to
 * a Winsock number, and that number decides reachability, so some failed connects still count as
 * reachable. ConnectivityProbe runs one such probe at a time and keeps its last result.
 */
#include "probe.h"

#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <utility>

namespace ovilar {

namespace {

constexpr int kMaxErrorText = 255;

QString stepError(const char* step, int winsockError) {
    return (QLatin1String(step) + QStringLiteral(" - Error no.") + QString::number(winsockError))
        .left(kMaxErrorText);
}

// One connection attempt: the socket, watched for the end of its connect, and the time limit.
// It reports once and deletes itself.
class PendingProbe : public QObject {
public:
    // Takes ownership of `fd`. The context is the parent: if it is destroyed first, the probe goes
    // with it and `done` is never called.
    PendingProbe(int fd, int timeLimitMs, QObject* context,
                 std::function<void(const ProbeResult&)> done)
        : QObject(context),
          fd_(fd),
          done_(std::move(done)),
          connected_(fd, QSocketNotifier::Write) {
        // Writable only means that the connect has ended; SO_ERROR tells whether it succeeded (0)
        // or why it failed.
        connect(&connected_, &QSocketNotifier::activated, this, [this] {
            int error = 0;
            socklen_t length = sizeof error;
            finish(::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) == 0 ? error : errno);
        });
        limit_.setSingleShot(true);
        connect(&limit_, &QTimer::timeout, this, [this] { finish(EINTR); });  // cancelled
        limit_.start(timeLimitMs);
    }
    ~PendingProbe() override { ::close(fd_); }

    // A connect decided at once (loopback) is told from the event loop all the same.
    void finishLater(int error) {
        // The socket may already be writable, so an enabled notifier could report as well.
        connected_.setEnabled(false);
        QTimer::singleShot(0, this, [this, error] { finish(error); });
    }

private:
    // Reports the end of a connect that failed (`error`) or stood (0).
    void finish(int error) {
        // The notifier, the time limit and finishLater can all end up here; only the first one
        // reports.
        if (std::exchange(finished_, true))
            return;
        connected_.setEnabled(false);
        limit_.stop();
        done_(resultOf(error));
        // Deferred because finish runs inside a signal of a member, which must not be destroyed
        // under its own call.
        deleteLater();
    }

    ProbeResult resultOf(int error) const {
        if (error != 0) {
            const int number = WinsockError(error);
            return {ConnectErrorMeansReachable(number), stepError("Connect", number)};
        }
        // Without a connect error, the socket must still name its peer before the host counts as
        // reachable.
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
            return {false, stepError("GetPeerName", WinsockError(errno))};
        return {true, QString()};
    }

    int fd_;
    std::function<void(const ProbeResult&)> done_;
    QSocketNotifier connected_;
    QTimer limit_;
    bool finished_ = false;
};

// Tells `done` a result known before any waiting, from the event loop as every other one.
void reportLater(QObject* context, std::function<void(const ProbeResult&)> done,
                 ProbeResult result) {
    QTimer::singleShot(0, context, [done = std::move(done), result] { done(result); });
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
            // Fits only where both systems share the low number, as EACCES 13 gives 10013.
            // ECONNREFUSED, 111 on Linux, would become 10111, hence the cases above.
            return 10000 + posixError;
    }
}

bool ConnectErrorMeansReachable(int winsockError) {
    // A refusal is itself an answer from the network. Interrupted is what PendingProbe reports at
    // its time limit, so a probe that runs out of time counts as reachable.
    return winsockError == wsa::ConnectionRefused || winsockError == wsa::Interrupted ||
           winsockError == wsa::TimedOut;
}

QString ProbeTarget(const QString& address, int mode, QRandomGenerator& random) {
    if (mode < 1 || mode > 4)
        return address;
    QStringList numbers = address.split(QLatin1Char('.'));
    for (int i = mode - 1; i < 4; ++i) {
        const QString number = QString::number(random.bounded(1, 255));
        if (i < numbers.size())
            numbers[i] = number;
        else
            numbers.append(number);
    }
    return numbers.join(QLatin1Char('.'));
}

void ProbeTcpConnect(const QString& address, int port, int timeLimitMs, int mode, QObject* context,
                     std::function<void(const ProbeResult&)> done) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return reportLater(context, std::move(done),
                           {false, stepError("Socket", WinsockError(errno))});
    // For failures before a PendingProbe owns the socket. It moves `done` away, so the caller must
    // return right after it.
    const auto failed = [&](const char* step, int winsockError) {
        ::close(fd);
        reportLater(context, std::move(done), {false, stepError(step, winsockError)});
    };
    sockaddr_in local{};
    local.sin_family = AF_INET;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        return failed("Bind", WinsockError(errno));

    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(quint16(port));
    const QByteArray host = ProbeTarget(address, mode).toLatin1();
    // Accepts dotted IPv4 only; a host name is not resolved and ends here as unreachable.
    if (::inet_pton(AF_INET, host.constData(), &target.sin_addr) != 1)
        return failed("Connect", wsa::AddressNotAvailable);

    const int error =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0 ? 0 : errno;
    auto* pending = new PendingProbe(fd, timeLimitMs, context, std::move(done));
    // EINPROGRESS leaves the report to the notifier or the time limit; success or another error is
    // already final.
    if (error != EINPROGRESS)
        pending->finishLater(error);
}

void ConnectivityProbe::check(QObject* context, const std::function<void(bool)>& done) {
    // A call during a running probe is dropped, and its `done` is never called.
    if (running_)
        return;
    // A blank address is answered before check returns, unlike a real probe.
    if (address_.trimmed().isEmpty()) {
        lastResult_ = false;
        lastError_.clear();
        done(false);
        return;
    }
    running_ = true;
    ProbeTcpConnect(address_.trimmed(), kProbePort, kProbeTimeLimitMs, kProbeMode, context,
                    [this, done](const ProbeResult& result) {
                        // Cleared before `done` runs, so the callback may start the next check.
                        running_ = false;
                        lastResult_ = result.reachable;
                        lastError_ = result.error;
                        done(result.reachable);
                    });
}

}  // namespace ovilar

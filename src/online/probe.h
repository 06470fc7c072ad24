#pragma once

#include <QObject>
#include <QRandomGenerator>
#include <QString>

#include <functional>

namespace ovilar {

// The probe that decides whether the program is online: a TCP connection towards a random host
// of the probe address's network on port 80, given up after one second.
inline constexpr int kProbePort = 80;
inline constexpr int kProbeTimeLimitMs = 1000;
// Keep the first two numbers of the probe address.
inline constexpr int kProbeMode = 3;

// Windows Sockets error numbers the probe reports (its error texts use them on every platform,
// as support knows them).
namespace wsa {
inline constexpr int Interrupted = 10004;
inline constexpr int Invalid = 10022;
inline constexpr int AddressNotAvailable = 10049;
inline constexpr int NetworkDown = 10050;
inline constexpr int NetworkUnreachable = 10051;
inline constexpr int TimedOut = 10060;
inline constexpr int ConnectionRefused = 10061;
inline constexpr int HostUnreachable = 10065;
}  // namespace wsa

// The Windows Sockets number of a POSIX error (10000 + the number where there is no match).
int WinsockError(int posixError);

// Whether a failed connection still shows that packets leave towards the network: the host
// refused, did not answer, or the time limit ran out.
bool ConnectErrorMeansReachable(int winsockError);

// The host a probe aims at: with mode 1 to 4 the first mode - 1 numbers of `address` stay and
// every following one becomes a random number from 1 to 254; any other mode keeps `address`.
QString ProbeTarget(const QString& address, int mode,
                    QRandomGenerator& random = *QRandomGenerator::global());

// What a probe found: whether packets leave towards the network, and on failure the failed step,
// " - Error no." and the Windows Sockets number (empty when the connection stood).
struct ProbeResult {
    bool reachable = false;
    QString error;
};

// Connects to ProbeTarget(address, mode) on `port` without waiting: `done` gets the result from
// the event loop once the connection stands or failed, or after `timeLimitMs`. Reachable when
// the connection stands, or failed with a refusal, a time-out or the time limit; not on any other
// error (no route, network down, ...). Deleting `context` ends the attempt without `done`.
void ProbeTcpConnect(const QString& address, int port, int timeLimitMs, int mode, QObject* context,
                     std::function<void(const ProbeResult&)> done);

// The probe of the main window: keeps the last result and error text for diagnosis. Without a
// probe address nothing is probed and the program counts as offline.
class ConnectivityProbe {
public:
    explicit ConnectivityProbe(QString address) : address_(std::move(address)) {}

    // Probes and tells `done` whether the network can be reached (see ProbeTcpConnect). A probe
    // still under way is not started again.
    void check(QObject* context, const std::function<void(bool)>& done);
    bool running() const { return running_; }

    bool lastResult() const { return lastResult_; }
    const QString& lastError() const { return lastError_; }

private:
    QString address_;
    bool running_ = false;
    bool lastResult_ = false;
    QString lastError_;
};

}  // namespace ovilar

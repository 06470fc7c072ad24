#pragma once

#include <QSqlDatabase>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace ovilar {

// The server a Firebird database name points at: "host:path", "host/port:path" (a port number
// or a service name), "[IPv6 address]/port:path".
struct ServerEndpoint {
    QString host;
    QString service = QStringLiteral("3050");
};

// The server of `databaseName`; nullopt for a file of this machine (a path, "C:\\...").
std::optional<ServerEndpoint> ServerEndpointOf(const QString& databaseName);

// Watches the calls to a database server. A server whose process is stopped keeps its
// connections open and its operating system still acknowledges every packet, so neither TCP
// keep-alive nor Firebird 3's client (whose ConnectionTimeout covers only the connect) ever
// notices: a call would wait for ever. When a watched call waits longer than the limit, the
// client side of the connection is closed (fb_cancel_operation with fb_cancel_abort); the call
// returns with an error, and `fired()` tells why. The server rolls back what was not committed.
class ServerWatch {
public:
    ServerWatch(const QSqlDatabase& connection, std::chrono::milliseconds limit);
    ~ServerWatch();
    ServerWatch(const ServerWatch&) = delete;
    ServerWatch& operator=(const ServerWatch&) = delete;

    // A call watched while it lives; `restart` gives the next call of a series the whole limit.
    class Scope {
    public:
        explicit Scope(ServerWatch* watch);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        void restart();

    private:
        ServerWatch* watch_;
    };

    // The connection was closed because the server did not answer.
    bool fired() const { return fired_; }
    std::chrono::milliseconds limit() const { return limit_; }

private:
    void run();
    void arm();
    void disarm();

    unsigned handle_ = 0;
    const std::chrono::milliseconds limit_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int depth_ = 0;
    std::chrono::steady_clock::time_point deadline_;
    bool stopping_ = false;
    std::atomic<bool> fired_ = false;
    std::thread thread_;
};

}  // namespace ovilar

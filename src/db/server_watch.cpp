/*
 * Splits a Firebird database name into host and service, and closes a connection whose server
 * leaves a call waiting too long. A Scope around a call arms the watch and disarms it at its end;
 * a thread of the watch sleeps until the deadline and then cancels the attachment. Both sides
 * share the depth and the deadline under one mutex and wake the thread through `changed_`.
 */
#include "server_watch.h"

#include <QSqlDriver>
#include <QVariant>

#include <ibase.h>

#include <algorithm>

namespace ovilar {

// "srv/3051:/data/a.fdb" gives host "srv" and service "3051"; "[::1]:/data/a.fdb" gives "::1" and
// the default service. The colon is sought after the "]", since an IPv6 address has colons of its
// own.
std::optional<ServerEndpoint> ServerEndpointOf(const QString& databaseName) {
    qsizetype hostEnd = 0;  // the host and the port end before the ":" of the path
    if (databaseName.startsWith(QLatin1Char('[')))
        hostEnd = databaseName.indexOf(QLatin1Char(']'));
    const qsizetype colon = databaseName.indexOf(QLatin1Char(':'), std::max<qsizetype>(hostEnd, 0));
    // A drive letter ("C:") is no server.
    if (hostEnd < 0 || colon <= 1)
        return std::nullopt;
    const QString server = databaseName.left(colon);
    const qsizetype slash = server.indexOf(QLatin1Char('/'), hostEnd);
    ServerEndpoint endpoint;
    endpoint.host = slash < 0 ? server : server.left(slash);
    if (endpoint.host.startsWith(QLatin1Char('[')) && endpoint.host.endsWith(QLatin1Char(']')))
        endpoint.host = endpoint.host.mid(1, endpoint.host.size() - 2);
    if (slash >= 0)
        endpoint.service = server.mid(slash + 1);
    if (endpoint.host.isEmpty() || endpoint.service.isEmpty())
        return std::nullopt;
    return endpoint;
}

ServerWatch::ServerWatch(const QSqlDatabase& connection, std::chrono::milliseconds limit)
    : limit_(limit) {
    // Qt's Firebird driver hands out the client's attachment handle.
    const QVariant handle = connection.driver() ? connection.driver()->handle() : QVariant();
    // The size is checked before the cast; with any other handle, `handle_` stays 0 and run()
    // cancels nothing.
    if (handle.isValid() && handle.metaType().sizeOf() == sizeof(isc_db_handle))
        handle_ = *static_cast<const isc_db_handle*>(handle.constData());
    // Started last, because run() reads the members set above.
    thread_ = std::thread([this] { run(); });
}

ServerWatch::~ServerWatch() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_one();
    thread_.join();
}

void ServerWatch::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || depth_ > 0; });
        if (stopping_)
            return;
        const auto deadline = deadline_;
        // A changed deadline also ends the wait. With a limit of 10 s, a restart after 8 s moves
        // the end to 18 s, and the loop waits anew.
        if (changed_.wait_until(lock, deadline,
                                [&] { return stopping_ || depth_ == 0 || deadline_ != deadline; }))
            continue;
        // The call still waits: its connection is closed, and the call returns.
        fired_ = true;
        // Prevents a second firing for the same call; the scopes still open then find 0 in
        // disarm().
        depth_ = 0;
        if (handle_ != 0) {
            ISC_STATUS_ARRAY status;
            isc_db_handle handle = handle_;
            fb_cancel_operation(status, &handle, fb_cancel_abort);
        }
    }
}

void ServerWatch::arm() {
    {
        std::lock_guard lock(mutex_);
        // Only the outermost scope sets the deadline; nested ones share it.
        if (depth_++ == 0)
            deadline_ = std::chrono::steady_clock::now() + limit_;
    }
    changed_.notify_one();
}

void ServerWatch::disarm() {
    {
        std::lock_guard lock(mutex_);
        if (depth_ > 0)
            --depth_;
    }
    changed_.notify_one();
}

ServerWatch::Scope::Scope(ServerWatch* watch) : watch_(watch) {
    if (watch_)
        watch_->arm();
}

ServerWatch::Scope::~Scope() {
    if (watch_)
        watch_->disarm();
}

void ServerWatch::Scope::restart() {
    if (!watch_)
        return;
    {
        std::lock_guard lock(watch_->mutex_);
        watch_->deadline_ = std::chrono::steady_clock::now() + watch_->limit_;
    }
    watch_->changed_.notify_one();
}

}  // namespace ovilar

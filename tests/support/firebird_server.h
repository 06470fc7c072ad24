#pragma once

#include <QLockFile>
#include <QProcess>
#include <QString>

namespace ovilar::test {

// A Firebird server of its own for one test: the SYSDBA password is set to a fresh random
// value in the server's security database, the server listens on a free loopback port and
// is stopped when the object goes away.
class FirebirdServer {
public:
    FirebirdServer();
    ~FirebirdServer();

    // Empty when the server started; else why it did not.
    QString error() const { return error_; }
    int port() const { return port_; }
    qint64 pid() const { return process_.processId(); }
    QString password() const { return password_; }
    // The database name a client opens for a file on this machine: 127.0.0.1/port:path
    QString databaseName(const QString& path) const;

private:
    // The account lives in the machine's one security database: servers of tests running in
    // parallel take turns.
    QLockFile machineLock_;
    QProcess process_;
    int port_ = 0;
    QString password_;
    QString error_;
};

}  // namespace ovilar::test

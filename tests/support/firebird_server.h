#pragma once

#include <QLockFile>
#include <QProcess>
#include <QString>

#include <chrono>
#include <thread>

namespace ovilar::test {

// How the program begins its message when the server died under its connection.
inline const QString kConnectionBrokenMessage = QStringLiteral(
    "Die Verbindung zum Datenbankserver ist abgebrochen. Was nicht gespeichert war, ist nicht "
    "gespeichert.\r\nSobald der Server wieder läuft, versuchen Sie es bitte noch einmal.\r");

// A Firebird server of its own for one test: the SYSDBA password is set to the tests' database
// password in the server's security database, the server listens on a free loopback port and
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

    // A power cut of the server's machine: the process ends at once by SIGKILL, without
    // closing its files or connections.
    void kill();
    // The same, `delay` from now, from a thread of its own: a call of the program that waits
    // for the server meanwhile is cut off in the middle.
    void killAfter(std::chrono::milliseconds delay);
    // Starts the server again on the same port with the same account, as after a reboot; false
    // with error() set when it does not answer.
    bool restart();

private:
    bool start();

    // The account lives in the machine's one security database: servers of tests running in
    // parallel take turns.
    QLockFile machineLock_;
    QProcess process_;
    std::thread killer_;
    int port_ = 0;
    QString password_;
    QString error_;
};

}  // namespace ovilar::test

/*
 * Sets the account's password with isql, starts a server process on a free loopback port and polls
 * that port until it accepts a connection. A failure on the way is kept as text in error_ instead
 * of being thrown. The machine-wide lock is taken before anything else and, as the first member,
 * released last, after the destructor has stopped the server.
 */
#include "support/firebird_server.h"

#include "support/test_passwords.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <signal.h>

namespace ovilar::test {

namespace {

// Port 0 lets the system choose; the probe closes on return and so frees the port. Returns 0 when
// listening fails.
int freeLoopbackPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

}  // namespace

FirebirdServer::FirebirdServer()
    : machineLock_(QDir::tempPath() + QStringLiteral("/ovilar-test-firebird-server.lock")) {
    // Switches off expiry by age; after Qt's default of 30 seconds a waiting test could take over
    // the lock of a longer one.
    machineLock_.setStaleLockTime(0);
    if (!machineLock_.lock()) {
        error_ = QStringLiteral("Die Sperre der Test-Server lässt sich nicht setzen.");
        return;
    }
    // Known to the secrets audit, which looks for it in everything the tests leave.
    password_ = kDatabasePassword;
    // The account lives in the server's security database; the embedded engine of isql may
    // change it without a password when run as the system administrator.
    QProcess isql;
    isql.start(QStringLiteral("isql-fb"),
               {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                QStringLiteral("security.db")});
    isql.write(
        QStringLiteral("create or alter user SYSDBA password '%1' using plugin Srp;\ncommit;\n")
            .arg(password_)
            .toUtf8());
    // isql ends at the end of its input; without this the wait below would time out.
    isql.closeWriteChannel();
    if (!isql.waitForFinished(30000) || isql.exitCode() != 0) {
        error_ = QStringLiteral("isql-fb konnte das Serverkonto nicht setzen: ") +
                 QString::fromLocal8Bit(isql.readAllStandardError());
        return;
    }

    port_ = freeLoopbackPort();
    start();
}

bool FirebirdServer::start() {
    error_.clear();
    process_.setProgram(QStringLiteral("/usr/sbin/firebird"));
    process_.setArguments({QStringLiteral("-p"), QString::number(port_)});
    process_.start();
    if (!process_.waitForStarted(10000)) {
        error_ = QStringLiteral("/usr/sbin/firebird startet nicht: ") + process_.errorString();
        return false;
    }
    const QDeadlineTimer deadline(15000);
    // A started process need not be listening yet, so connecting is retried for 15 seconds, or
    // until the process ends.
    while (!deadline.hasExpired()) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(port_));
        if (socket.waitForConnected(500))
            return true;
        if (process_.state() == QProcess::NotRunning)
            break;
        QThread::msleep(100);
    }
    error_ = QStringLiteral("Der Firebird-Server antwortet nicht auf Port %1: %2")
                 .arg(port_)
                 .arg(QString::fromLocal8Bit(process_.readAllStandardError()));
    return false;
}

void FirebirdServer::kill() {
    // The thread holds the old process id and must be done before a restart.
    if (killer_.joinable())
        killer_.join();
    if (process_.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(process_.processId()), SIGKILL);
    // Lets QProcess notice the end; it refuses to start while it counts as running.
    process_.waitForFinished(10000);
}

void FirebirdServer::killAfter(std::chrono::milliseconds delay) {
    // Assigning to a thread that is still joinable would end the program.
    if (killer_.joinable())
        killer_.join();
    killer_ = std::thread([pid = pid_t(process_.processId()), delay] {
        std::this_thread::sleep_for(delay);
        ::kill(pid, SIGKILL);
    });
}

bool FirebirdServer::restart() {
    kill();
    return start();
}

FirebirdServer::~FirebirdServer() {
    // Waits out a pending delay; destroying a joinable thread would end the program.
    if (killer_.joinable())
        killer_.join();
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

QString FirebirdServer::databaseName(const QString& path) const {
    return QStringLiteral("127.0.0.1/%1:%2").arg(port_).arg(path);
}

}  // namespace ovilar::test

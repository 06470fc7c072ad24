/*
 * Runs a mail server script as a child process and turns what it prints into test data. The
 * constructor waits for a first line that names the port; afterwards readLines() sorts each
 * complete line into mails (JSON objects) or plain event lines. Nothing is read in the background:
 * mails() and count() fetch the output themselves when called.
 */
#include "smtp_peer.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QTcpServer>

namespace ovilar::test {

SmtpPeer::SmtpPeer(const QStringList& options) : SmtpPeer(QStringLiteral(SMTP_PEER), options, true) {}

// Uses new because std::make_unique cannot reach the private constructor. No --save is passed to
// this script.
std::unique_ptr<SmtpPeer> SmtpPeer::Misbehaving(const QStringList& options) {
    return std::unique_ptr<SmtpPeer>(
        new SmtpPeer(QStringLiteral(MISBEHAVING_SMTP_PEER), options, false));
}

SmtpPeer::SmtpPeer(const QString& script, const QStringList& options, bool savesMails) {
    const QStringList saving = {QStringLiteral("--save"), folder_.path()};
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.setStandardErrorFile(QProcess::nullDevice());
    process_.start(QStringLiteral("/usr/bin/python3"),
                   QStringList{script} + (savesMails ? saving : QStringList()) + options);
    // Waits in short steps so that a script that ends early ends the loop too, without using up
    // the 15 seconds.
    QDeadlineTimer deadline(15000);
    while (!process_.canReadLine() && !deadline.hasExpired() &&
           process_.state() != QProcess::NotRunning)
        process_.waitForReadyRead(100);
    const QByteArray line = process_.readLine().trimmed();
    if (line.startsWith("PORT "))
        port_ = line.mid(5).toInt();
    EXPECT_GT(port_, 0) << "the mail server did not start: " << line.toStdString();
}

SmtpPeer::~SmtpPeer() {
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

void SmtpPeer::readLines() {
    // A read can end in the middle of a line; that rest stays in pending_ until its newline
    // arrives.
    pending_ += process_.readAllStandardOutput();
    qsizetype end;
    while ((end = pending_.indexOf('\n')) >= 0) {
        const QByteArray line = pending_.left(end);
        if (line.startsWith('{'))
            mails_.append(QJsonDocument::fromJson(line).object());
        else
            lines_.append(line);
        pending_.remove(0, end + 1);
    }
}

QList<QJsonObject> SmtpPeer::mails(int atLeast) {
    QDeadlineTimer deadline(5000);
    for (;;) {
        readLines();
        // mails(0) returns at once with what has been printed. After five seconds the list may be
        // shorter than asked for, so callers check its size.
        if (mails_.size() >= atLeast || deadline.hasExpired())
            return mails_;
        process_.waitForReadyRead(100);
    }
}

int SmtpPeer::count(const QByteArray& line) {
    // The server prints before it answers, so what the client met has been printed: take what
    // has come until the pipe stays quiet.
    do
        readLines();
    while (process_.waitForReadyRead(100));
    return int(lines_.count(line));
}

int UnusedPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

}  // namespace ovilar::test

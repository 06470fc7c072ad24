#include "smtp_peer.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QTcpServer>

namespace ovilar::test {

SmtpPeer::SmtpPeer(const QStringList& options) {
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.setStandardErrorFile(QProcess::nullDevice());
    process_.start(
        QStringLiteral("/usr/bin/python3"),
        QStringList{QStringLiteral(SMTP_PEER), QStringLiteral("--save"), folder_.path()} + options);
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

QList<QJsonObject> SmtpPeer::mails(int atLeast) {
    QDeadlineTimer deadline(5000);
    for (;;) {
        pending_ += process_.readAllStandardOutput();
        qsizetype end;
        while ((end = pending_.indexOf('\n')) >= 0) {
            mails_.append(QJsonDocument::fromJson(pending_.left(end)).object());
            pending_.remove(0, end + 1);
        }
        if (mails_.size() >= atLeast || deadline.hasExpired())
            return mails_;
        process_.waitForReadyRead(100);
    }
}

int UnusedPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

}  // namespace ovilar::test

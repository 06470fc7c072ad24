#include "support/vsftpd_peer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QThread>

#include <sys/types.h>
#include <unistd.h>
#include <csignal>

namespace ovilar::test {

namespace {

const QString kVsftpd = QStringLiteral("/usr/sbin/vsftpd");

constexpr QFile::Permissions kReadable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                         QFile::WriteUser | QFile::ReadGroup | QFile::ReadOther;
constexpr QFile::Permissions kEnterable =
    kReadable | QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther;

}  // namespace

VsftpdPeer::VsftpdPeer() {
    if (!QFileInfo(kVsftpd).isExecutable()) {
        output_ = kVsftpd.toUtf8() + " is missing: scripts/bootstrap installs it\n";
        return;
    }
    if (::geteuid() != 0) {
        unavailable_ = QStringLiteral("vsftpd shuts its anonymous user in the folder only as root");
        return;
    }
    if (!certificate_.made || !dir_.isValid())
        return;
    // The session drops to the system's ftp user: it must be able to enter the served folder.
    QFile::setPermissions(dir_.path(), kEnterable);
    for (const QString& folder : {root(), dir_.filePath(QStringLiteral("empty"))}) {
        QDir().mkpath(folder);
        QFile::setPermissions(folder, kEnterable);
    }
    // A port found free may be taken again before vsftpd binds it: then another one.
    for (int attempt = 0; attempt < 3 && !running(); ++attempt)
        startOn(ClosedPort());
}

VsftpdPeer::~VsftpdPeer() {
    stop();
}

QString VsftpdPeer::root() const {
    return dir_.filePath(QStringLiteral("root"));
}

bool VsftpdPeer::startOn(int port) {
    const QString config = dir_.filePath(QStringLiteral("vsftpd.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QStringList lines{
        QStringLiteral("listen=YES"),
        QStringLiteral("listen_ipv6=NO"),
        QStringLiteral("listen_address=127.0.0.1"),
        QStringLiteral("listen_port=%1").arg(port),
        QStringLiteral("background=NO"),
        QStringLiteral("anonymous_enable=YES"),
        QStringLiteral("anon_root=") + root(),
        QStringLiteral("local_enable=NO"),
        QStringLiteral("write_enable=NO"),
        QStringLiteral("dirmessage_enable=NO"),
        QStringLiteral("secure_chroot_dir=") + dir_.filePath(QStringLiteral("empty")),
        QStringLiteral("pasv_enable=YES"),
        QStringLiteral("pasv_address=127.0.0.1"),
        QStringLiteral("port_enable=YES"),
        QStringLiteral("connect_from_port_20=NO"),
        QStringLiteral("ssl_enable=YES"),
        QStringLiteral("allow_anon_ssl=YES"),
        QStringLiteral("force_anon_logins_ssl=YES"),
        QStringLiteral("force_anon_data_ssl=YES"),
        QStringLiteral("rsa_cert_file=") + certificate_.certificate,
        QStringLiteral("rsa_private_key_file=") + certificate_.key,
        QStringLiteral("xferlog_enable=YES"),
        QStringLiteral("log_ftp_protocol=YES"),
        QStringLiteral("vsftpd_log_file=") + dir_.filePath(QStringLiteral("vsftpd.log")),
    };
    file.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
    file.close();

    // Its own process group, so that stopping it ends the sessions it forked too; it must not
    // hold the test's open files (a season file's descriptor keeps Firebird's lock).
    process_.setChildProcessModifier([] {
        ::close_range(3, ~0U, 0);
        ::setpgid(0, 0);
    });
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(kVsftpd, {config});
    if (!process_.waitForStarted(10000))
        return false;
    // It says nothing when it listens: it does once a connection is taken.
    const QDeadlineTimer deadline(10000);
    while (process_.state() == QProcess::Running && !deadline.hasExpired()) {
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
        if (probe.waitForConnected(1000)) {
            probe.abort();
            port_ = port;
            return true;
        }
        QThread::msleep(20);
    }
    stop();
    return false;
}

void VsftpdPeer::stop() {
    output_ += process_.readAll();  // "500 OOPS: ..." when it would not start
    if (process_.state() == QProcess::NotRunning)
        return;
    // The whole group, the sessions it forked with it, while the server itself is not yet
    // reaped (so the group's number is still its own).
    if (const auto group = pid_t(process_.processId()); group > 0)
        ::kill(-group, SIGKILL);
    process_.waitForFinished(5000);
}

void VsftpdPeer::put(const QString& relativePath, const QByteArray& content) {
    const QString path = QDir(root()).filePath(relativePath);
    const QString folder = QFileInfo(path).path();
    QDir().mkpath(folder);
    for (QString up = folder; up.startsWith(root()) && up.size() >= root().size();
         up = QFileInfo(up).path())
        QFile::setPermissions(up, kEnterable);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
    file.close();
    file.setPermissions(kReadable);
}

QByteArray VsftpdPeer::log() const {
    QFile file(dir_.filePath(QStringLiteral("vsftpd.log")));
    return output_ + (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
}

}  // namespace ovilar::test

#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <unistd.h>

namespace ovilar::test {

// A small tmpfs (64 KB unless told) mounted for one test, so that a full disk can be had
// without filling the machine's. Mounting takes root; without it mounted() is false and the
// test skips.
class SmallDisk {
public:
    explicit SmallDisk(const QString& size = QStringLiteral("64k")) {
        mounted_ = geteuid() == 0 &&
                   run(QStringLiteral("mount"),
                       {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                        QStringLiteral("size=") + size, QStringLiteral("tmpfs"), dir_.path()});
    }
    ~SmallDisk() {
        if (mounted_)
            run(QStringLiteral("umount"), {dir_.path()});
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }

    // Fills the disk to its last byte with the file "voll" (never the machine's own disk).
    void fill() const {
        if (!mounted_)
            return;
        QFile filler(filePath(QStringLiteral("voll")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return;
        const QByteArray block(512, 'x');
        while (filler.write(block) == block.size()) {
        }
        const QByteArray byte(1, 'x');
        while (filler.write(byte) == 1) {
        }
    }

    // The names in the disk's folder but the filler.
    QStringList entries() const {
        QStringList names = QDir(path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        names.removeAll(QStringLiteral("voll"));
        return names;
    }

private:
    static bool run(const QString& program, const QStringList& arguments) {
        QProcess process;
        process.start(program, arguments);
        return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }

    QTemporaryDir dir_;
    bool mounted_ = false;
};

}  // namespace ovilar::test

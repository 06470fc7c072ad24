#pragma once

#include <QFile>
#include <QProcess>
#include <QString>

#include <unistd.h>

#include <utility>

namespace ovilar::test {

// A folder that refuses new files while the object lives, for root too (the immutable
// attribute); `active` is false where the file system cannot do it, and for no folder.
class UnwritableFolder {
public:
    explicit UnwritableFolder(QString folder) : folder_(std::move(folder)) {
        active =
            geteuid() == 0
                ? QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), folder_}) == 0
                : QFile::setPermissions(folder_, QFile::ReadOwner | QFile::ExeOwner);
    }
    ~UnwritableFolder() {
        if (!active)
            return;
        if (geteuid() == 0)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), folder_});
        else
            QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;

    bool active = false;

private:
    QString folder_;
};

}  // namespace ovilar::test

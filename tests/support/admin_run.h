#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace ovilar::test {

// One run of ovilar-admin (OVILAR_ADMIN, the path the build gives the test) with its exit
// status (-1 when it crashed or took over two minutes) and its output; `input` is its standard
// input.
struct AdminRun {
    int status;
    QString out;
    QString err;
};

inline AdminRun admin(const QStringList& arguments, const QByteArray& input = {}) {
    QProcess process;
    process.start(QStringLiteral(OVILAR_ADMIN), arguments);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(120000))
        return {-1, QString(), QStringLiteral("timeout")};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

}  // namespace ovilar::test

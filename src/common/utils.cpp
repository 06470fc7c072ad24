#include "utils.h"

#include <QCoreApplication>
#include <QDir>

namespace ovilar {

QString ProgramDir() {
    const QString home = qEnvironmentVariable("OVILAR_HOME");
    QString dir = home.isEmpty() ? QCoreApplication::applicationDirPath() : home;
    dir = QDir::cleanPath(QDir(dir).absolutePath());
    return dir;
}

}  // namespace ovilar

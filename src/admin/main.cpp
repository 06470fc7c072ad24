#include <QCoreApplication>

#include "admin_commands.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ovilar-admin"));
    QCoreApplication::setApplicationVersion(QStringLiteral(OVILAR_VERSION));
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    return ovilar::admin::RunCommand(arguments);
}

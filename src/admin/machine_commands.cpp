#include "admin_support.h"

namespace ovilar::admin {

int RunSimulate(const QStringList&) {
    printError(QStringLiteral("Dieser Befehl steht in dieser Programmversion noch nicht zur Verfügung."));
    return Failure;
}

int RunMonitor(const QStringList&) {
    printError(QStringLiteral("Dieser Befehl steht in dieser Programmversion noch nicht zur Verfügung."));
    return Failure;
}

}  // namespace ovilar::admin

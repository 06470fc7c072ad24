#include "admin_support.h"

namespace ovilar::admin {

int RunPrint(const QStringList&) {
    printError(QStringLiteral("Dieser Befehl steht in dieser Programmversion noch nicht zur Verfügung."));
    return Failure;
}

}  // namespace ovilar::admin

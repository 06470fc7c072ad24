#include "messages.h"

#include "common/platform.h"

namespace ovilar {

QString MessageFolder() {
    return ProgramDir() + QStringLiteral("/Nachrichten");
}

}  // namespace ovilar

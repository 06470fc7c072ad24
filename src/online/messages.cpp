#include "messages.h"

#include "common/utils.h"

namespace ovilar {

QString MessageFolder() {
    return ProgramDir() + QStringLiteral("/Nachrichten");
}

}  // namespace ovilar

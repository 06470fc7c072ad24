/*
 * Keeps the lines of the mail dialogue in order, changes the list before announcing each change,
 * and encodes all lines into one block for saving.
 */
#include "send_protocol.h"

#include "common/cp1252.h"
#include "common/utils.h"

namespace ovilar {

void SendProtocol::append(const QString& line) {
    lines_.append(line);
    emit lineAppended(line);
}

void SendProtocol::clear() {
    lines_.clear();
    emit cleared();
}

bool SendProtocol::save(const QString& fileName) const {
    QByteArray bytes;
    for (const QString& line : lines_)
        bytes += encodeCp1252(line + QStringLiteral("\r\n"));
    return WriteWholeFile(fileName, bytes).isEmpty();
}

}  // namespace ovilar

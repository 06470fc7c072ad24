#include "send_protocol.h"

#include <QSaveFile>

#include "common/cp1252.h"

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
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const QString& line : lines_)
        file.write(encodeCp1252(line + QStringLiteral("\r\n")));
    return file.commit();
}

}  // namespace ovilar

#include "program_info.h"

#include <QFile>
#include <QFileInfo>

#include "common/platform.h"
#include "common/utils.h"

namespace ovilar {

QString ProgramVersion() {
    return QStringLiteral(OVILAR_VERSION);
}

QString ProgramFileDateText(const QString& programFile) {
    return FormatDateTime(GetFileDate(programFile));
}

QString HistoryFile() {
    return ProgramDir() + QStringLiteral("/History.rtf");
}

ProgramHistory LoadProgramHistory(const QString& file, const QString& converter) {
    QFile input(file);
    if (!QFileInfo(file).isFile() || !input.open(QIODevice::ReadOnly))
        return {QString(), QStringLiteral("Keine Programmhistorie vorhanden (History.rtf fehlt).")};
    const QByteArray rtf = input.readAll();
    input.close();
    if (std::optional<QString> html = RtfToHtml(rtf, converter))
        return {*html, QString()};
    return {QString(),
            QStringLiteral("Die Programmhistorie (History.rtf) kann nicht angezeigt werden.")};
}

}  // namespace ovilar

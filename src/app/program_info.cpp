/*
 * Supplies what an info window shows about the program: the compiled-in version, the date of the
 * program file and its history, where a history that cannot be read or converted comes back as a
 * German note instead of an error.
 */
#include "program_info.h"

#include <QFile>
#include <QFileInfo>

#include "common/data_folder.h"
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
    // A history in the data folder wins; an installed program shows the one it came with.
    const QString own = ProgramDir() + QStringLiteral("/History.rtf");
    const QString shipped = SharedDataFolder() + QStringLiteral("/History.rtf");
    // With neither file present this is still the data folder's path, and LoadProgramHistory turns
    // it into the note.
    return QFileInfo::exists(own) || !QFileInfo::exists(shipped) ? own : shipped;
}

ProgramHistory LoadProgramHistory(const QString& file, const QString& converter) {
    QFile input(file);
    // The isFile test also turns away a folder of that name.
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

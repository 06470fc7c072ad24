/*
 * Checks the size before appending, so the last entry may carry a log past the limit.
 */
#include "error_log.h"

#include <QFile>
#include <QFileInfo>

#include "common/utils.h"

namespace ovilar {

void AppendErrorLog(const QString& logFile, const QString& text, const QDateTime& now) {
    if (QFileInfo(logFile).size() >= kMaxErrorLogSize) {
        const QString rotated = logFile + QStringLiteral(".1");
        // QFile::rename() does not overwrite an existing file.
        QFile::remove(rotated);
        QFile::rename(logFile, rotated);
    }
    AppendLogLine(logFile, text, now);
}

}  // namespace ovilar

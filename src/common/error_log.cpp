/*
 * Keeps an error log within bounds by rotating it before an append, and turns control characters
 * into visible text; AppendErrorLog does no escaping itself.
 */
#include "error_log.h"

#include <QFile>
#include <QFileInfo>

#include "common/utils.h"

namespace ovilar {

void AppendErrorLog(const QString& logFile, const QString& text, const QDateTime& now) {
    if (QFileInfo(logFile).size() >= kMaxErrorLogSize) {
        const QString rotated = logFile + QStringLiteral(".1");
        // QFile::rename() does not overwrite an existing file, so the older ".1" file has to go
        // first.
        QFile::remove(rotated);
        QFile::rename(logFile, rotated);
    }
    AppendLogLine(logFile, text, now);
}

QString EscapeControlCharacters(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            escaped += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            escaped += c;
    }
    return escaped;
}

}  // namespace ovilar

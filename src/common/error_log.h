#pragma once

#include <QDateTime>
#include <QString>

namespace ovilar {

// An error log that reached this size becomes its ".1" file before the next entry, so that a
// peer sending garbage cannot fill the disk.
inline constexpr qint64 kMaxErrorLogSize = 1024 * 1024;

// Appends an entry to an error log in the data folder's form ("dd.MM.yyyy hh:mm:ss text", CR
// LF), first moving a log of kMaxErrorLogSize or more to its ".1" file (replacing the one
// before).
void AppendErrorLog(const QString& logFile, const QString& text, const QDateTime& now);

// Text that carries what a peer sent, for one log entry: control characters (CR, LF, ESC…)
// become "\xNN", so a server can neither forge log lines nor send escapes to a terminal that
// shows the log.
QString EscapeControlCharacters(const QString& text);

}  // namespace ovilar

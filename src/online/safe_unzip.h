#pragma once

#include <QList>
#include <QString>

#include <functional>

namespace ovilar {

// What one package may hold: more is refused before anything is written.
struct UnzipLimits {
    qint64 maxEntryBytes = 64 * 1024 * 1024;   // uncompressed, per entry
    qint64 maxTotalBytes = 256 * 1024 * 1024;  // uncompressed, all entries together
    qint64 maxEntries = 10000;
};

struct UnzippedEntry {
    QString name;  // as the archive names it, "/" between folders
    QString path;  // where it was written
    qint64 size = 0;
    bool folder = false;
};

struct UnzipResult {
    bool ok = false;
    QString error;                 // German, for the user
    QList<UnzippedEntry> entries;  // in archive order; empty unless ok
};

// Extracts a downloaded package into `targetFolder`, keeping folder names and replacing files
// of the same name. All or nothing: every entry is checked before anything is written (a name
// that is absolute, has a drive, ".." or a backslash path, a symbolic link or other special
// file, an entry larger than the limit, too many entries), then every entry is inflated to a
// temporary name beside its place (stopping at the limit whatever the header said), and only
// when all are complete do they get their names. A damaged archive reports libzip's text. Nothing
// is ever written outside `targetFolder`, and no temporary file is left.
//
// `beforeCommit`, when given, runs once every entry is inflated and before any gets its name;
// a non-empty German text it returns refuses the package as above.
using UnzipCommitCheck = std::function<QString(const QList<UnzippedEntry>& entries)>;
UnzipResult SafeUnzip(const QString& archive, const QString& targetFolder,
                      const UnzipLimits& limits = {}, const UnzipCommitCheck& beforeCommit = {});

// SafeUnzip on a thread of its own while the calling thread's event loop runs, so its windows
// keep painting; `beforeCommit` runs on that thread too. Returns when it is done.
UnzipResult SafeUnzipWhileTheWindowsRun(const QString& archive, const QString& targetFolder,
                                        const UnzipLimits& limits = {},
                                        const UnzipCommitCheck& beforeCommit = {});

}  // namespace ovilar

// A downloaded package from arbitrary bytes, unpacked into a fresh folder: nothing is ever
// written outside that folder, a refused package leaves it empty, and an accepted one holds
// exactly the entries reported, each of its size.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

#include "online/safe_unzip.h"

namespace {

using namespace ovilar;

void check(bool condition) {
    if (!condition)
        std::abort();
}

// Every file and folder below `folder`, hidden ones and links included, as relative paths.
QSet<QString> contentOf(const QString& folder) {
    QSet<QString> content;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        content.insert(QDir(folder).relativeFilePath(it.next()));
    return content;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QTemporaryDir outer;
    const QString archive = outer.filePath(QStringLiteral("DAT.1.zip"));
    {
        QFile file(archive);
        check(file.open(QIODevice::WriteOnly) &&
              file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size));
    }
    const QString target = outer.filePath(QStringLiteral("Daten"));
    check(QDir().mkpath(target));

    UnzipLimits limits;
    limits.maxEntryBytes = 1 << 20;
    limits.maxEntries = 200;
    const UnzipResult result = SafeUnzip(archive, target, limits);

    // Outside the target nothing but the package itself.
    const QSet<QString> outside = contentOf(outer.path());
    for (const QString& path : outside)
        check(path == QLatin1String("DAT.1.zip") || path == QLatin1String("Daten") ||
              path.startsWith(QLatin1String("Daten/")));

    const QSet<QString> inside = contentOf(target);
    if (!result.ok) {
        check(inside.isEmpty() && result.entries.isEmpty() && !result.error.isEmpty());
        return 0;
    }
    const QString root = QFileInfo(target).canonicalFilePath() + QLatin1Char('/');
    QSet<QString> reported;
    for (const UnzippedEntry& entry : result.entries) {
        const QFileInfo info(entry.path);
        check(!info.isSymLink() && info.canonicalFilePath().startsWith(root));
        check(entry.folder ? info.isDir() : info.isFile() && info.size() == entry.size);
        check(entry.size <= limits.maxEntryBytes);
        for (QString path = QDir(target).relativeFilePath(entry.path); !path.isEmpty();
             path = path.section(QLatin1Char('/'), 0, -2))
            reported.insert(path);
    }
    // Nothing unpacked that was not reported (folders that lead to an entry count as reported).
    check(inside == reported);
    return 0;
}

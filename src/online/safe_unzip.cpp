#include "safe_unzip.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryFile>
#include <QThread>

#include <zip.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <system_error>

namespace ovilar {

namespace {

// Discarding closes the archive without writing anything back, which suits one opened for reading.
struct ZipClose {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileClose {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

constexpr qint64 kBlock = 64 * 1024;

// The folders of a name below the target; nothing when the name could lead elsewhere: absolute
// ("/x", "\x"), with a drive or stream (":"), with "..", or empty. A backslash separates folders
// as on Windows, where such archives are made.
std::optional<QStringList> partsOf(const QString& name) {
    // The colon is refused at any position, so "notes:1.txt" fails as well as "C:\x". A NUL would
    // end the path early for the system calls.
    if (name.isEmpty() || name.contains(QLatin1Char(':')) || name.contains(QChar(0)))
        return std::nullopt;
    QString flat = name;
    flat.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (flat.startsWith(QLatin1Char('/')))
        return std::nullopt;
    QStringList parts;
    // Empty and "." parts are dropped: "a\.\b//c.txt" gives a, b, c.txt. A trailing separator is
    // lost here too, so the caller has to look at the original name to recognise a folder.
    for (const QString& part : flat.split(QLatin1Char('/'))) {
        if (part == QLatin1String(".."))
            return std::nullopt;
        if (!part.isEmpty() && part != QLatin1String("."))
            parts.append(part);
    }
    // Reached by names such as "./", which would mean the target folder itself.
    if (parts.isEmpty())
        return std::nullopt;
    return parts;
}

// Both paths must be canonical. The added slash keeps a neighbour out: "/srv/data2" is not inside
// "/srv/data". An empty path, which Qt gives for something that does not exist, is not inside
// either.
bool isInside(const QString& canonicalRoot, const QString& canonicalPath) {
    return canonicalPath == canonicalRoot ||
           canonicalPath.startsWith(canonicalRoot + QLatin1Char('/'));
}

// The nearest existing folder of `path` lies inside the target, links resolved: a folder that
// is a link to elsewhere does not carry entries out.
bool staysInside(const QString& canonicalRoot, const QString& path) {
    QFileInfo info(path);
    // exists() follows links, so a dangling link looks missing. Stopping at it leaves an empty
    // canonical path, which is refused, instead of climbing past it to a harmless parent.
    while (!info.exists() && !info.isSymLink()) {
        const QString parent = info.path();
        // At the top a path is its own parent; without this the loop would not end.
        if (parent == info.filePath())
            return false;
        info = QFileInfo(parent);
    }
    return isInside(canonicalRoot, info.canonicalFilePath());
}

// What the first pass hands to the second: the index reopens the entry in the archive, and the
// entry's size stays 0 until the data has been inflated.
struct Planned {
    zip_uint64_t index = 0;
    UnzippedEntry entry;
    bool executable = false;
};

struct Written {
    QString temporary;
    QString final;
};

}  // namespace

UnzipResult SafeUnzip(const QString& archive, const QString& targetFolder,
                      const UnzipLimits& limits, const UnzipCommitCheck& beforeCommit) {
    UnzipResult result;
    const QString shown = QFileInfo(archive).fileName();
    const auto fail = [&](const QString& text) {
        result.ok = false;
        result.error = text;
        result.entries.clear();
        return result;
    };

    int code = 0;
    std::unique_ptr<zip_t, ZipClose> zip(
        zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &code));
    if (!zip) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QString text = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        return fail(QStringLiteral("Das Archiv %1 kann nicht gelesen werden: %2").arg(shown, text));
    }
    const QString root = QFileInfo(targetFolder).canonicalFilePath();
    if (root.isEmpty())
        return fail(QStringLiteral("Der Ordner %1 fehlt.").arg(targetFolder));

    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    if (count < 0 || count > limits.maxEntries)
        return fail(QStringLiteral("Das Archiv %1 enthält %2 Einträge, mehr als die erlaubten %3.")
                        .arg(shown, QString::number(count), QString::number(limits.maxEntries)));

    // First every entry is checked: a single bad one refuses the package before a byte is
    // written.
    QList<Planned> plan;
    zip_uint64_t announced = 0;  // what the headers say all entries inflate to
    const QString tooLarge =
        QStringLiteral("Das Archiv %1 ist entpackt größer als die erlaubten %2 Bytes.")
            .arg(shown, QString::number(limits.maxTotalBytes));
    for (zip_uint64_t i = 0; i < zip_uint64_t(count); ++i) {
        const char* raw = zip_get_name(zip.get(), i, ZIP_FL_ENC_GUESS);
        const QString name = raw ? QString::fromUtf8(raw) : QString();
        const auto parts = partsOf(name);
        if (!parts)
            return fail(QStringLiteral("Das Archiv %1 enthält den unzulässigen Eintrag \"%2\".")
                            .arg(shown, name));
        Planned planned;
        planned.index = i;
        planned.entry.name = parts->join(QLatin1Char('/'));
        planned.entry.path = root + QLatin1Char('/') + planned.entry.name;
        planned.entry.folder = name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\'));

        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(zip.get(), i, 0, &system, &attributes) == 0 &&
            system == ZIP_OPSYS_UNIX) {
            const mode_t mode = mode_t(attributes >> 16);
            const mode_t type = mode & S_IFMT;
            if (type == S_IFLNK)
                return fail(
                    QStringLiteral("Das Archiv %1 enthält die symbolische Verknüpfung \"%2\".")
                        .arg(shown, name));
            if (type != 0 && type != S_IFREG && type != S_IFDIR)
                return fail(QStringLiteral("Das Archiv %1 enthält den Sondereintrag \"%2\".")
                                .arg(shown, name));
            planned.entry.folder = planned.entry.folder || type == S_IFDIR;
            planned.executable = (mode & S_IXUSR) != 0;
        }

        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(zip.get(), i, 0, &stat) != 0)
            return fail(QStringLiteral("Das Archiv %1 kann nicht gelesen werden: %2")
                            .arg(shown, QString::fromUtf8(zip_strerror(zip.get()))));
        if ((stat.valid & ZIP_STAT_SIZE) && stat.size > zip_uint64_t(limits.maxEntryBytes))
            return fail(QStringLiteral("Der Eintrag \"%1\" des Archivs %2 ist größer als %3 Bytes.")
                            .arg(name, shown, QString::number(limits.maxEntryBytes)));
        if (stat.valid & ZIP_STAT_SIZE) {
            announced += stat.size;
            if (announced > zip_uint64_t(limits.maxTotalBytes))
                return fail(tooLarge);
        }
        if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
            return fail(QStringLiteral("Der Eintrag \"%1\" des Archivs %2 ist verschlüsselt.")
                            .arg(name, shown));
        const QFileInfo existing(planned.entry.path);
        if (!staysInside(root, planned.entry.path) || existing.isSymLink() ||
            (!planned.entry.folder && existing.isDir()))
            return fail(
                QStringLiteral("Der Eintrag \"%1\" des Archivs %2 kann nicht in den Ordner %3.")
                    .arg(name, shown, QDir::toNativeSeparators(root)));
        plan.append(planned);
    }

    // Then every file is inflated under a temporary name beside its place.
    QList<Written> written;
    QStringList madeFolders;
    qint64 inflated = 0;
    const auto undo = [&] {
        for (const Written& file : std::as_const(written))
            QFile::remove(file.temporary);
        for (auto folder = madeFolders.crbegin(); folder != madeFolders.crend(); ++folder)
            QDir().rmdir(*folder);
    };
    const auto makeFolder = [&](const QString& path) {
        QStringList missing;
        for (QFileInfo info(path); !info.exists(); info = QFileInfo(info.path()))
            missing.prepend(info.filePath());
        if (!QDir().mkpath(path))
            return false;
        madeFolders += missing;
        return isInside(root, QFileInfo(path).canonicalFilePath());
    };
    for (Planned& planned : plan) {
        UnzippedEntry& entry = planned.entry;
        const QString folder = entry.folder ? entry.path : QFileInfo(entry.path).path();
        if (!makeFolder(folder)) {
            undo();
            return fail(QStringLiteral("Der Ordner %1 kann nicht angelegt werden.")
                            .arg(QDir::toNativeSeparators(folder)));
        }
        if (entry.folder)
            continue;
        QTemporaryFile temporary(folder + QStringLiteral("/.") + QFileInfo(entry.path).fileName() +
                                 QStringLiteral(".XXXXXX"));
        temporary.setAutoRemove(false);
        const QString cannotWrite = QStringLiteral("Die Datei %1 kann nicht geschrieben werden.")
                                        .arg(QDir::toNativeSeparators(entry.path));
        if (!temporary.open()) {
            undo();
            return fail(cannotWrite);
        }
        written.append({temporary.fileName(), entry.path});
        std::unique_ptr<zip_file_t, ZipFileClose> file(
            zip_fopen_index(zip.get(), planned.index, 0));
        if (!file) {
            undo();
            return fail(QStringLiteral("Der Eintrag \"%1\" des Archivs %2 kann nicht gelesen "
                                       "werden: %3")
                            .arg(entry.name, shown, QString::fromUtf8(zip_strerror(zip.get()))));
        }
        QByteArray block(kBlock, Qt::Uninitialized);
        qint64 total = 0;
        for (;;) {
            const zip_int64_t n = zip_fread(file.get(), block.data(), zip_uint64_t(block.size()));
            if (n < 0) {
                const QString text = QString::fromUtf8(zip_file_strerror(file.get()));
                undo();
                return fail(QStringLiteral("Der Eintrag \"%1\" des Archivs %2 kann nicht gelesen "
                                           "werden: %3")
                                .arg(entry.name, shown, text));
            }
            if (n == 0)
                break;
            total += n;
            inflated += n;
            // The header may understate what the data inflates to.
            if (total > limits.maxEntryBytes) {
                undo();
                return fail(
                    QStringLiteral("Der Eintrag \"%1\" des Archivs %2 ist größer als %3 Bytes.")
                        .arg(entry.name, shown, QString::number(limits.maxEntryBytes)));
            }
            if (inflated > limits.maxTotalBytes) {
                undo();
                return fail(tooLarge);
            }
            if (temporary.write(block.constData(), n) != n) {
                undo();
                return fail(cannotWrite);
            }
        }
        QFile::Permissions permissions =
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
        if (planned.executable)
            permissions |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
        if (!temporary.flush() || !temporary.setPermissions(permissions)) {
            undo();
            return fail(cannotWrite);
        }
        temporary.close();
        entry.size = total;
    }

    if (beforeCommit) {
        QList<UnzippedEntry> entries;
        for (const Planned& planned : std::as_const(plan))
            entries.append(planned.entry);
        if (const QString refused = beforeCommit(entries); !refused.isEmpty()) {
            undo();
            return fail(refused);
        }
    }

    // All are complete: each gets its name, replacing an older file.
    for (qsizetype i = 0; i < written.size(); ++i) {
        std::error_code failure;
        std::filesystem::rename(QFile::encodeName(written[i].temporary).toStdString(),
                                QFile::encodeName(written[i].final).toStdString(), failure);
        if (failure) {
            for (qsizetype j = i; j < written.size(); ++j)
                QFile::remove(written[j].temporary);
            return fail(QStringLiteral("Die Datei %1 kann nicht geschrieben werden.")
                            .arg(QDir::toNativeSeparators(written[i].final)));
        }
    }
    result.ok = true;
    for (const Planned& planned : std::as_const(plan))
        result.entries.append(planned.entry);
    return result;
}

UnzipResult SafeUnzipWhileTheWindowsRun(const QString& archive, const QString& targetFolder,
                                        const UnzipLimits& limits,
                                        const UnzipCommitCheck& beforeCommit) {
    UnzipResult result;
    QEventLoop loop;
    QThread* worker = QThread::create([&] {
        try {
            result = SafeUnzip(archive, targetFolder, limits, beforeCommit);
        } catch (const std::bad_alloc&) {
            result = {};
            result.error = QStringLiteral("Für das Entpacken von %1 reicht der Speicher nicht.")
                               .arg(QDir::toNativeSeparators(archive));
        }
    });
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    worker->wait();
    delete worker;
    return result;
}

}  // namespace ovilar

/*
 * Reads a zip archive through libzip into a map from stored name to compression method and
 * uncompressed bytes, going through the entries by index.
 */
#include "zip_entries.h"

#include <QFile>

#include <zip.h>

namespace ovilar::test {

QMap<QString, ZipEntry> ReadZipEntries(const QString& path) {
    QMap<QString, ZipEntry> entries;
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &stat) != 0)
            continue;
        ZipEntry entry;
        entry.method = stat.comp_method;
        entry.bytes.resize(qsizetype(stat.size));
        if (zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0)) {
            zip_fread(file, entry.bytes.data(), stat.size);
            zip_fclose(file);
        }
        // insert replaces an earlier value, so of two entries with the same stored name the later
        // index stays.
        entries.insert(QString::fromUtf8(stat.name), entry);
    }
    zip_discard(archive);
    return entries;
}

}  // namespace ovilar::test

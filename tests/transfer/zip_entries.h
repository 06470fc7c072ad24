#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

namespace ovilar::test {

struct ZipEntry {
    QByteArray bytes;
    int method = -1;  // ZIP_CM_…
};

// Every entry of the archive by its stored name; empty when it cannot be opened.
QMap<QString, ZipEntry> ReadZipEntries(const QString& path);

}  // namespace ovilar::test

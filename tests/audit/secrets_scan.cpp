/*
 * Searches files for passwords, both as UTF-8 text and inside Base64. FindSecrets walks the given
 * files and folders, scanFile reads one file whole, and SecretForms supplies the byte patterns to
 * look for. A finding stands for one form of one password in one file, however often it occurs
 * there.
 */
#include "secrets_scan.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace ovilar::test {

namespace {

constexpr qsizetype kShortestBase64Form = 6;

void scanFile(const QString& path, const QStringList& passwords, QList<SecretFinding>& findings) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray text = file.readAll();
    for (const QString& password : passwords)
        for (const QByteArray& form : SecretForms(password))
            if (text.contains(form))
                findings.append({path, password, form});
}

}  // namespace

QList<QByteArray> SecretForms(const QString& password) {
    const QByteArray clear = password.toUtf8();
    QList<QByteArray> forms{clear};
    for (qsizetype aligned = 0; aligned < 3; ++aligned) {
        const QByteArray encoded = (QByteArray(aligned, '\0') + clear).toBase64();
        // Characters that carry bits of the leading filler or of what follows are left out.
        const qsizetype first = (8 * aligned + 5) / 6;
        // Rounding down drops a last character that shares bits with what follows. With one filler
        // byte, a password of 6 bytes has first = 13 / 6 = 2 and end = 56 / 6 = 9, so characters 2
        // to 8 are kept.
        const qsizetype end = 8 * (aligned + clear.size()) / 6;
        if (end - first >= kShortestBase64Form)
            forms.append(encoded.mid(first, end - first));
    }
    return forms;
}

QList<SecretFinding> FindSecrets(const QStringList& paths, const QStringList& passwords) {
    QList<SecretFinding> findings;
    for (const QString& path : paths) {
        if (QFileInfo(path).isFile()) {
            scanFile(path, passwords, findings);
            continue;
        }
        QDirIterator files(path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext())
            scanFile(files.next(), passwords, findings);
    }
    return findings;
}

}  // namespace ovilar::test

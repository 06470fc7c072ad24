#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace ovilar::test {

// A password as it can show in text: in clear, or inside Base64 at any of the three byte
// alignments (only the characters that depend on the password alone, at least six of them).
QList<QByteArray> SecretForms(const QString& password);

struct SecretFinding {
    QString file;
    QString password;
    QByteArray form;
};

// Every form of every password found in the files below `paths` (files or folders).
QList<SecretFinding> FindSecrets(const QStringList& paths, const QStringList& passwords);

}  // namespace ovilar::test

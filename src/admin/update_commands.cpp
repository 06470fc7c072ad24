/*
 * Creates the key pair for program updates and signs update packages with its private half. Both
 * keys are stored as Base64 text in files of their own, which are never overwritten. Signing reads
 * the private key file back, signs the package under its bare file name and writes the result next
 * to it as a .sig file, replacing an earlier one.
 */
#include "admin_support.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "online/update_signature.h"

namespace ovilar::admin {

namespace {

// Writes a new file that only its owner may read; an existing file is never replaced.
bool writeNewFile(const QString& path, const QByteArray& content, QFile::Permissions permissions) {
    QFile file(path);
    // Made with its permissions: a private key is never readable by others, not even empty.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, permissions)) {
        // NewOnly makes opening fail when the file exists. That case gets its own wording, since a
        // plain system error would not tell the user to choose another name.
        printError(QStringLiteral("%1 kann nicht neu angelegt werden: %2")
                       .arg(path, QFileInfo::exists(path)
                                      ? QStringLiteral("Die Datei gibt es schon.")
                                      : file.errorString()));
        return false;
    }
    // A write may end up in the buffer only; the flush brings out errors such as a full disk while
    // they can still be reported.
    if (file.write(content) != content.size() || !file.flush()) {
        printError(
            QStringLiteral("%1 kann nicht geschrieben werden: %2").arg(path, file.errorString()));
        // Removes the incomplete file. It can only be one made by this call, because opening would
        // have failed on an existing file.
        file.remove();
        return false;
    }
    return true;
}

}  // namespace

// keygen: the league office's key pair for signing program updates.
int RunKeygen(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("out"),
                      QStringLiteral("Datei des privaten Schlüssels; der öffentliche kommt nach "
                                     "DATEI.pub."),
                      QStringLiteral("datei")});
    int status = Success;
    if (!parse(parser, arguments,
               QStringLiteral("Erzeugt das Ed25519-Schlüsselpaar der Ligaleitung, mit dem "
                              "Programmupdates unterschrieben werden. Der private Schlüssel "
                              "bleibt bei der Ligaleitung; der öffentliche gehört in "
                              "Security.INI (DatenUpdate, UpdatePublicKey)."),
               QString(), 0, false, status))
        return status;
    const QString out = parser.value(QStringLiteral("out"));
    if (out.isEmpty()) {
        printError(QStringLiteral("--out braucht den Namen der Schlüsseldatei."));
        return UsageError;
    }
    const UpdateKeyPair pair = GenerateUpdateKeyPair();
    // The line break belongs to the text, so it ends both the .pub file and the line printed
    // below.
    const QByteArray publicText = pair.publicKey.toBase64() + '\n';
    if (!writeNewFile(out, pair.privateKey.toBase64() + '\n', QFile::ReadOwner | QFile::WriteOwner))
        return Failure;
    if (!writeNewFile(out + QStringLiteral(".pub"), publicText,
                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther)) {
        // A private key without its public file would be half a pair and would also block the next
        // run with the same --out, as existing files are not replaced. This happens, for example,
        // when only DATEI.pub is left from before.
        QFile::remove(out);
        return Failure;
    }
    // Printed as a complete line that can be copied into the settings file.
    printOut(QStringLiteral("UpdatePublicKey=") + QString::fromLatin1(publicText));
    return Success;
}

// sign-update: the signature file a program-update package is offered with.
int RunSignUpdate(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("key"), QStringLiteral("Datei des privaten Schlüssels."),
                      QStringLiteral("datei")});
    int status = Success;
    if (!parse(parser, arguments,
               QStringLiteral("Unterschreibt ein Programmupdate-Paket (VERSION.zip) mit dem "
                              "privaten Schlüssel der Ligaleitung und schreibt die Unterschrift "
                              "nach PAKET.sig, die neben das Paket auf den Server gehört. Die "
                              "Unterschrift gilt nur für diesen Dateinamen."),
               QStringLiteral("PAKET"), 1, false, status))
        return status;
    const QString keyFile = parser.value(QStringLiteral("key"));
    if (keyFile.isEmpty()) {
        printError(QStringLiteral("--key braucht die Datei des privaten Schlüssels."));
        return UsageError;
    }
    QFile key(keyFile);
    if (!key.open(QIODevice::ReadOnly)) {
        printError(
            QStringLiteral("%1 kann nicht gelesen werden: %2").arg(keyFile, key.errorString()));
        return Failure;
    }
    // A key in Base64 takes far less than 1024 bytes; the limit keeps a large file named by
    // mistake from being loaded whole.
    const auto privateKey = DecodeUpdateKey(QString::fromLatin1(key.read(1024)));
    if (!privateKey) {
        printError(QStringLiteral("%1 enthält keinen privaten Schlüssel.").arg(keyFile));
        return Failure;
    }
    const QString package = parser.positionalArguments().constFirst();
    // The name is signed without its folder: for updates/2.0.zip it is 2.0.zip. The package can
    // move between folders, but renaming it means signing it again.
    const UpdateSigning signing =
        SignUpdatePackage(*privateKey, package, QFileInfo(package).fileName());
    if (!signing.error.isEmpty()) {
        printError(signing.error);
        return Failure;
    }
    const QString signatureFile = package + QStringLiteral(".sig");
    QSaveFile out(signatureFile);
    // QSaveFile writes to a temporary file and puts it in place at commit. If a step fails, an
    // earlier signature file stays as it was.
    if (!out.open(QIODevice::WriteOnly) || out.write(signing.signatureText.toLatin1()) < 0 ||
        !out.commit()) {
        printError(QStringLiteral("%1 kann nicht geschrieben werden: %2")
                       .arg(signatureFile, out.errorString()));
        return Failure;
    }
    printOut(signatureFile + QLatin1Char('\n'));
    return Success;
}

}  // namespace ovilar::admin

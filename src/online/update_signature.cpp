/*
 * Makes and checks Ed25519 signatures of update packages with the Nettle library. Signing and
 * verifying both build their message through signedMessage, so a change to its layout makes
 * signatures issued before it fail. Keys and signatures arrive as Base64 text and are decoded
 * strictly. Nettle takes bare pointers, so SignUpdatePackage and VerifyUpdatePackage check the
 * lengths first.
 */
#include "update_signature.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>

#include <nettle/eddsa.h>

namespace ovilar {

namespace {

std::optional<QByteArray> signedMessage(const QString& path, const QString& packageName) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha512);
    // The hash reads the file in blocks, so a large package is not held in memory; a read error
    // gives nothing rather than the hash of a part.
    if (!hash.addData(&file))
        return std::nullopt;
    // For "1.2.zip" the message has 94 bytes: 22 of context with its newline, 7 of name, 1 newline
    // and the 64 raw bytes of the hash.
    return QByteArrayLiteral("Ovilar-Programmupdate\n") + packageName.toUtf8() + '\n' +
           hash.result();
}

const uint8_t* bytes(const QByteArray& data) {
    return reinterpret_cast<const uint8_t*>(data.constData());
}

}  // namespace

UpdateKeyPair GenerateUpdateKeyPair() {
    UpdateKeyPair pair;
    pair.privateKey.resize(kUpdateKeyBytes);
    // The system generator draws from the operating system's cryptographic source.
    QRandomGenerator::system()->generate(pair.privateKey.begin(), pair.privateKey.end());
    pair.publicKey = UpdatePublicKeyOf(pair.privateKey);
    return pair;
}

QByteArray UpdatePublicKeyOf(const QByteArray& privateKey) {
    QByteArray publicKey(kUpdateKeyBytes, Qt::Uninitialized);
    // Reads 32 bytes from privateKey without looking at its size, so the caller must have checked
    // it.
    ed25519_sha512_public_key(reinterpret_cast<uint8_t*>(publicKey.data()), bytes(privateKey));
    return publicKey;
}

std::optional<QByteArray> DecodeUpdateKey(const QString& text) {
    // Characters outside Latin-1 turn into '?', which is not Base64, so they are refused too.
    const auto decoded = QByteArray::fromBase64Encoding(text.trimmed().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != kUpdateKeyBytes)
        return std::nullopt;
    return decoded.decoded;
}

QString UpdateSignatureName(const QString& packageName) {
    return packageName + QStringLiteral(".sig");
}

UpdateSigning SignUpdatePackage(const QByteArray& privateKey, const QString& path,
                                const QString& packageName) {
    if (privateKey.size() != kUpdateKeyBytes)
        return {{}, QStringLiteral("Der private Schlüssel hat nicht 32 Bytes.")};
    const auto message = signedMessage(path, packageName);
    if (!message)
        return {{}, QStringLiteral("%1 kann nicht gelesen werden.").arg(path)};
    QByteArray signature(kUpdateSignatureBytes, Qt::Uninitialized);
    const QByteArray publicKey = UpdatePublicKeyOf(privateKey);
    ed25519_sha512_sign(bytes(publicKey), bytes(privateKey), size_t(message->size()),
                        bytes(*message), reinterpret_cast<uint8_t*>(signature.data()));
    // 64 bytes make 88 Base64 characters; VerifyUpdatePackage trims the newline off again.
    return {QString::fromLatin1(signature.toBase64()) + QLatin1Char('\n'), {}};
}

QString VerifyUpdatePackage(const QByteArray& publicKey, const QString& path,
                            const QString& packageName, const QByteArray& signatureText) {
    const auto signature = QByteArray::fromBase64Encoding(signatureText.trimmed(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
    const QString refused =
        QStringLiteral(
            "Das Update %1 trägt keine gültige Unterschrift der Ligaleitung und wird "
            "nicht installiert.")
            .arg(packageName);
    // A malformed key or signature gets the same text as a wrong signature; only an unreadable
    // package is reported differently.
    if (publicKey.size() != kUpdateKeyBytes || !signature ||
        signature.decoded.size() != kUpdateSignatureBytes)
        return refused;
    const auto message = signedMessage(path, packageName);
    if (!message)
        return QStringLiteral("%1 kann nicht gelesen werden.").arg(path);
    // The name must be spelled as it was when signing: a signature for "1.2.zip" does not fit
    // "1.2.ZIP".
    if (!ed25519_sha512_verify(bytes(publicKey), size_t(message->size()), bytes(*message),
                               bytes(signature.decoded)))
        return refused;
    return {};
}

}  // namespace ovilar

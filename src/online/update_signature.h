#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace ovilar {

// A program update runs with the club's rights, so a package is taken only when the league
// office's Ed25519 key signed it. The program holds just the public key (Security.INI,
// DatenUpdate/UpdatePublicKey); the private key stays with the league office (ovilar-admin
// keygen, sign-update).
//
// What is signed: a fixed context, the package's file name and the SHA-512 of its bytes. So a
// signature fits neither another file nor the same file offered under another version's name
// (an older package cannot pass for the update of a newer program). The signature lies beside
// the package as "<package>.sig": its 64 bytes in Base64 on one line.

inline constexpr qsizetype kUpdateKeyBytes = 32;
inline constexpr qsizetype kUpdateSignatureBytes = 64;

struct UpdateKeyPair {
    QByteArray privateKey;  // the 32-byte seed
    QByteArray publicKey;
};
// A new pair, its seed from the operating system's cryptographic source.
UpdateKeyPair GenerateUpdateKeyPair();
// The public key of a private one.
QByteArray UpdatePublicKeyOf(const QByteArray& privateKey);

// A key as Base64 text (blanks around it ignored); nothing unless it is 32 bytes.
std::optional<QByteArray> DecodeUpdateKey(const QString& text);

// The name of a package's signature file.
QString UpdateSignatureName(const QString& packageName);

// The text of the signature file for `package` (the file at `path`), or the German reason.
struct UpdateSigning {
    QString signatureText;
    QString error;
};
UpdateSigning SignUpdatePackage(const QByteArray& privateKey, const QString& path,
                                const QString& packageName);

// Empty when `signatureText` is the league office's signature of the file at `path` offered as
// `packageName`; otherwise the German reason, for the user.
QString VerifyUpdatePackage(const QByteArray& publicKey, const QString& path,
                            const QString& packageName, const QByteArray& signatureText);

}  // namespace ovilar

#pragma once

#include <QStringList>

namespace ovilar::test {

// The passwords the tests give the mail and FTP code. None of them may show in a log,
// a trace, a protocol or a message the program writes; the secrets audit (tests/audit) looks for
// each, in clear and in Base64, in everything the tests leave behind.
inline const QString kSmtpPassword = QStringLiteral("demo-smtp");
inline const QString kFtpPassword = QStringLiteral("Pw-7Kq!zR4");
inline const QString kOnlineFtpPassword = QStringLiteral("geheim-ftp");

inline QStringList TestPasswords() {
    return {kSmtpPassword, kFtpPassword, kOnlineFtpPassword};
}

}  // namespace ovilar::test

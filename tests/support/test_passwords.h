#pragma once

#include <QStringList>

namespace ovilar::test {

// The passwords the tests give the mail, FTP and database code. None of them may show in a log,
// a trace, a protocol or a message the program writes; the secrets audit (tests/audit) looks for
// each, in clear and in Base64, in everything the tests leave behind.
inline const QString kSmtpPassword = QStringLiteral("demo-smtp");
inline const QString kFtpPassword = QStringLiteral("Pw-7Kq!zR4");
inline const QString kOnlineFtpPassword = QStringLiteral("geheim-ftp");

// The SYSDBA password of the tests' own Firebird servers (tests/support/firebird_server.h).
inline const QString kDatabasePassword = QStringLiteral("Fb-Test-4wZ8");

inline QStringList TestPasswords() {
    return {kSmtpPassword, kFtpPassword, kOnlineFtpPassword, kDatabasePassword};
}

}  // namespace ovilar::test

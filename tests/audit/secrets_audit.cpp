// Looks for the tests' passwords in the files and folders named on the command line: what the
// tests left behind and the log of the test run. Exits 1 and names each finding when one shows.
#include <QCoreApplication>
#include <QTextStream>

#include "secrets_scan.h"
#include "support/test_passwords.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList paths = app.arguments().mid(1);
    const QList<ovilar::test::SecretFinding> findings =
        ovilar::test::FindSecrets(paths, ovilar::test::TestPasswords());
    QTextStream out(stdout);
    out << "Durchsucht: " << paths.join(QStringLiteral(", ")) << '\n';
    for (const ovilar::test::SecretFinding& finding : findings)
        out << finding.file << ": ein Passwort der Tests"
            << (finding.form == finding.password.toUtf8() ? " im Klartext" : " in Base64") << '\n';
    return findings.isEmpty() ? 0 : 1;
}

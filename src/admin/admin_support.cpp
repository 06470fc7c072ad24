#include "admin_support.h"

#include <cstdio>

#include "common/interaction.h"
#include "db/database_account.h"

namespace ovilar::admin {

void printOut(const QString& text) {
    std::fputs(text.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

void printError(const QString& text) {
    interaction().showError(text);
}

// Sets up a parser with the account options and parses `arguments` (command name first).
// Returns false when the caller must stop; `status` then holds the exit status.
bool parse(QCommandLineParser& parser, const QStringList& arguments, const QString& description,
           const QString& positional, int positionalCount, bool withAccount, int& status) {
    parser.setApplicationDescription(description);
    parser.addHelpOption();
    if (withAccount) {
        parser.addOption({QStringLiteral("user"), QStringLiteral("Benutzername der Datenbank."),
                          QStringLiteral("name")});
        parser.addOption({QStringLiteral("password"), QStringLiteral("Passwort der Datenbank."),
                          QStringLiteral("passwort")});
    }
    if (!positional.isEmpty())
        parser.addPositionalArgument(positional, QString());
    if (!parser.parse(arguments)) {
        printError(parser.errorText());
        status = UsageError;
        return false;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        printOut(parser.helpText());
        status = Success;
        return false;
    }
    if (parser.positionalArguments().size() != positionalCount) {
        printError(QStringLiteral("Falsche Zahl von Argumenten.\n") + parser.helpText());
        status = UsageError;
        return false;
    }
    return true;
}

DatabaseAccount accountFrom(const QCommandLineParser& parser) {
    DatabaseAccount account = ConfiguredDatabaseAccount();
    if (parser.isSet(QStringLiteral("user")))
        account.user = parser.value(QStringLiteral("user"));
    if (parser.isSet(QStringLiteral("password")))
        account.password = parser.value(QStringLiteral("password"));
    return account;
}

}  // namespace ovilar::admin

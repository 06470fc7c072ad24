/*
 * Gives the commands their common front end: text output, option parsing and the database login. A
 * command calls parse() first, which either lets it go on or supplies its exit status, and later
 * hands the same parser to accountFrom(). The order matters, because the account options are known
 * to the parser only after parse() ran with withAccount set.
 */
#include "admin_support.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "common/interaction.h"
#include "db/database_account.h"

namespace ovilar::admin {

// Flushed at once, since standard output is buffered in blocks when it goes to a pipe and a
// program reading single lines would wait for them.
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
        parser.addOption({QStringLiteral("password-stdin"),
                          QStringLiteral("Passwort der Datenbank aus der ersten Zeile der "
                                         "Standardeingabe lesen (am Terminal unsichtbar).")});
        // Refused with a hint: every user of the machine reads the process list.
        QCommandLineOption onTheCommandLine(QStringLiteral("password"), QString(),
                                            QStringLiteral("passwort"));
        onTheCommandLine.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(onTheCommandLine);
    }
    if (!positional.isEmpty())
        parser.addPositionalArgument(positional, QString());
    // parse() and not process(), which would end the program itself on an error or on --help.
    if (!parser.parse(arguments)) {
        printError(parser.errorText());
        status = UsageError;
        return false;
    }
    // Tested before the argument count, so that --help works without the file name.
    if (parser.isSet(QStringLiteral("help"))) {
        printOut(parser.helpText());
        status = Success;
        return false;
    }
    if (withAccount && parser.isSet(QStringLiteral("password"))) {
        printError(QStringLiteral("Ein Passwort auf der Befehlszeile kann jeder Benutzer dieses "
                                  "Rechners in der Prozessliste lesen. Bitte --password-stdin "
                                  "oder ISC_PASSWORD verwenden."));
        status = UsageError;
        return false;
    }
    if (parser.positionalArguments().size() != positionalCount) {
        printError(QStringLiteral("Falsche Zahl von Argumenten.\n") + parser.helpText());
        status = UsageError;
        return false;
    }
    return true;
}

namespace {

// The first line of standard input; typed at a terminal, it is not shown.
QString readPasswordLine() {
    termios shown{};
    const bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &shown) == 0;
    if (terminal) {
        // The prompt goes to standard error and leaves standard output to the results of the
        // command.
        std::fputs("Passwort: ", stderr);
        termios hidden = shown;
        hidden.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden);
    }
    std::string line;
    std::getline(std::cin, line);
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &shown);
        std::fputs("\n", stderr);
    }
    // getline() removes only the line feed; a piped "abc" ending in CR LF would keep the CR as
    // part of the password.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

}  // namespace

DatabaseAccount accountFrom(const QCommandLineParser& parser) {
    // The configured account is the base and each option replaces just its own field, so --user
    // alone keeps the configured password.
    DatabaseAccount account = ConfiguredDatabaseAccount();
    if (parser.isSet(QStringLiteral("user")))
        account.user = parser.value(QStringLiteral("user"));
    if (parser.isSet(QStringLiteral("password-stdin")))
        account.password = readPasswordLine();
    return account;
}

}  // namespace ovilar::admin

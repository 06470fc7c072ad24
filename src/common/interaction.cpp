/*
 * Routes the program's notices and questions to one replaceable port, falling back to the console
 * when none is installed. The free functions look the port up through interaction() at each call,
 * so a change made by setInteraction() takes effect with the next notice. RunGuarded() reports
 * exceptions from an action through that same port.
 */
#include "interaction.h"

#include <cstdio>
#include <exception>

namespace ovilar {

namespace {

ConsoleInteraction& consolePort() {
    static ConsoleInteraction port;
    return port;
}

Interaction* currentPort = nullptr;

// The console shows a "\r" line break as a real one.
QByteArray forConsole(const QString& text) {
    QString lines = text;
    // CR LF pairs go first: the other way round, "a\r\nb" would end up with two line breaks
    // instead of one.
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return lines.toUtf8() + '\n';
}

}  // namespace

Interaction& interaction() {
    return currentPort ? *currentPort : consolePort();
}

Interaction* setInteraction(Interaction* port) {
    Interaction* previous = currentPort;
    currentPort = port;
    return previous;
}

void ConsoleInteraction::showInfo(const QString& text) {
    std::fputs(forConsole(text).constData(), stdout);
    std::fflush(stdout);
}

void ConsoleInteraction::showMessage(const QString& text) {
    showInfo(text);
}

void ConsoleInteraction::showError(const QString& text) {
    std::fputs(forConsole(text).constData(), stderr);
    std::fflush(stderr);
}

Interaction::Answer ConsoleInteraction::ask(const QString& text, Buttons, Answer defaultAnswer) {
    showInfo(text);
    return defaultAnswer;
}

// Leaves the caller's number untouched; Cancel tells that none was entered.
Interaction::Answer ConsoleInteraction::inputNumber(const QString&, const QString&, int&) {
    return Answer::Cancel;
}

void Interaction::showWithDetails(Notice kind, const QString& text, const QString& details) {
    // The "\r" puts the details on their own line; with empty details no trailing break is added.
    const QString all = details.isEmpty() ? text : text + QLatin1Char('\r') + details;
    if (kind == Notice::Info)
        showInfo(all);
    else
        showError(all);
}

void ShowError(const ErrorWithDetails& error) {
    interaction().showWithDetails(Interaction::Notice::Error, error.summary(), error.details());
}

void ShowInfo(const ErrorWithDetails& error) {
    interaction().showWithDetails(Interaction::Notice::Info, error.summary(), error.details());
}

// ErrorWithDetails derives from std::exception, so its handler must stay first or the details
// would never be shown apart. Anything thrown that is not a std::exception passes through.
void RunGuarded(const std::function<void()>& action) {
    try {
        action();
    } catch (const ErrorWithDetails& error) {
        ShowError(error);
    } catch (const std::exception& error) {
        interaction().showError(QString::fromUtf8(error.what()));
    }
}

void ShowInfo(const QString& text) {
    interaction().showInfo(text);
}

void ShowMessage(const QString& text) {
    interaction().showMessage(text);
}

}  // namespace ovilar

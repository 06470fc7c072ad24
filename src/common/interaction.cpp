/*
 * Routes messages and questions to one exchangeable port, falling back to the console while none
 * is set. The console cannot wait for an answer, so it takes the default or cancels.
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

// Not owned: whoever sets a port must keep it alive until it is replaced.
Interaction* currentPort = nullptr;

// The console shows a "\r" line break as a real one.
QByteArray forConsole(const QString& text) {
    QString lines = text;
    // The pair goes first; otherwise "a\r\nb" would end up with two line breaks.
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return lines.toUtf8() + '\n';
}

}  // namespace

Interaction& interaction() {
    return currentPort ? *currentPort : consolePort();
}

// Returns the previous port, null for the console, so that a caller can put it back.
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

Interaction::Answer ConsoleInteraction::inputNumber(const QString&, const QString&, int&) {
    return Answer::Cancel;
}

// Exceptions not derived from std::exception pass through to the caller.
void RunGuarded(const std::function<void()>& action) {
    try {
        action();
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

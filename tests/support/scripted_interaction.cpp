/*
 * Stands in for the user in tests: the constructor installs the object as the current interaction
 * port, and the destructor puts back the one before it, so nested objects must go in reverse
 * order. Every text passes through record() before any answer is chosen.
 */
#include "support/scripted_interaction.h"

#include "support/test_artifacts.h"

namespace ovilar::test {

ScriptedInteraction::ScriptedInteraction() : previous_(setInteraction(this)) {}

ScriptedInteraction::~ScriptedInteraction() {
    setInteraction(previous_);
}

void ScriptedInteraction::showInfo(const QString& text) {
    record("info", text);
}

void ScriptedInteraction::showMessage(const QString& text) {
    record("message", text);
}

void ScriptedInteraction::showError(const QString& text) {
    record("error", text);
}

void ScriptedInteraction::showStatus(const QString& text) {
    record("status", text);
}

Interaction::Answer ScriptedInteraction::ask(const QString& text, Buttons, Answer defaultAnswer) {
    record("ask", text);
    // Queued answers come first, then answerer, then the question's own default.
    if (!answers.isEmpty())
        return answers.takeFirst();
    return answerer ? answerer(text, defaultAnswer) : defaultAnswer;
}

Interaction::Answer ScriptedInteraction::inputNumber(const QString& title, const QString&,
                                                     int& value) {
    record("input", title);
    // With no number queued, value keeps what the caller put in. The answer comes from the same
    // queue ask() uses, but answerer is not consulted: with numbers {5} and no answers, value
    // becomes 5 and the result is Ok.
    if (!numbers.isEmpty())
        value = numbers.takeFirst();
    return answers.isEmpty() ? Answer::Ok : answers.takeFirst();
}

void ScriptedInteraction::record(const QString& kind, const QString& text) {
    entries.append({kind, text});
    KeepLineForAudit(QStringLiteral("Meldungen.txt"), kind + QStringLiteral(": ") + text);
}

QStringList ScriptedInteraction::texts(const QString& kind) const {
    QStringList result;
    for (const Entry& e : entries)
        if (e.kind == kind)
            result << e.text;
    return result;
}

QStringList ScriptedInteraction::allTexts() const {
    QStringList result;
    for (const Entry& e : entries)
        result << e.text;
    return result;
}

}  // namespace ovilar::test

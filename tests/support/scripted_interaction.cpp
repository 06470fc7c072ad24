#include "support/scripted_interaction.h"

namespace ovilar::test {

ScriptedInteraction::ScriptedInteraction() : previous_(setInteraction(this)) {}

ScriptedInteraction::~ScriptedInteraction() {
    setInteraction(previous_);
}

void ScriptedInteraction::showInfo(const QString& text) {
    entries.append({"info", text});
}

void ScriptedInteraction::showMessage(const QString& text) {
    entries.append({"message", text});
}

void ScriptedInteraction::showError(const QString& text) {
    entries.append({"error", text});
}

void ScriptedInteraction::showStatus(const QString& text) {
    entries.append({"status", text});
}

Interaction::Answer ScriptedInteraction::ask(const QString& text, Buttons, Answer defaultAnswer) {
    entries.append({"ask", text});
    return answers.isEmpty() ? defaultAnswer : answers.takeFirst();
}

Interaction::Answer ScriptedInteraction::inputNumber(const QString& title, const QString&,
                                                     int& value) {
    entries.append({"input", title});
    if (!numbers.isEmpty())
        value = numbers.takeFirst();
    return answers.isEmpty() ? Answer::Ok : answers.takeFirst();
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

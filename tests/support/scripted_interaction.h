#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "common/interaction.h"
#include "support/qt_printers.h"

namespace ovilar::test {

// An interaction port for tests: records every text shown and answers questions from a queue
// of prepared answers (the question's default when the queue is empty). Installs itself for
// its lifetime.
class ScriptedInteraction : public Interaction {
public:
    struct Entry {
        QString kind;  // "info", "message", "error", "ask", "input", "status"
        QString text;
    };

    ScriptedInteraction();
    ~ScriptedInteraction() override;

    void showInfo(const QString& text) override;
    void showMessage(const QString& text) override;
    void showError(const QString& text) override;
    Answer ask(const QString& text, Buttons buttons, Answer defaultAnswer) override;
    Answer inputNumber(const QString& title, const QString& prompt, int& value) override;
    void beep() override { ++beeps; }
    void showStatus(const QString& text) override;

    // Texts of one kind, in the order shown.
    QStringList texts(const QString& kind) const;
    // Every text shown, of any kind.
    QStringList allTexts() const;

    QList<Entry> entries;
    QList<Answer> answers;
    // Answers a question when `answers` is empty (a random walk's user); unset: the default.
    std::function<Answer(const QString& text, Answer defaultAnswer)> answerer;
    QList<int> numbers;  // values the number dialog "types", consumed in order
    int beeps = 0;

private:
    // Every text is also kept for the secrets audit: tests clear `entries` as they go.
    void record(const QString& kind, const QString& text);

    Interaction* previous_;
};

}  // namespace ovilar::test

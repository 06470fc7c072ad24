#pragma once

#include "common/interaction.h"

namespace ovilar::fuzz {

// Answers every question with its default and shows nothing: a fuzz run has nobody to ask.
class QuietInteraction : public Interaction {
public:
    void showInfo(const QString&) override {}
    void showMessage(const QString&) override {}
    void showError(const QString&) override {}
    Answer ask(const QString&, Buttons, Answer defaultAnswer) override { return defaultAnswer; }
    Answer inputNumber(const QString&, const QString&, int&) override { return Answer::Cancel; }
    void beep() override {}
};

// Installs a QuietInteraction for the rest of the run.
inline void BeQuiet() {
    static QuietInteraction quiet;
    setInteraction(&quiet);
}

}  // namespace ovilar::fuzz

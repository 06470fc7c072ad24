#pragma once

#include <QString>
#include <exception>
#include <functional>

namespace ovilar {

// Every notice and question of the program goes through this port: windows answer it with
// message boxes, the command-line tool with standard output, tests with prepared answers.
class Interaction {
public:
    enum class Answer { Yes, No, Ok, Cancel };
    enum class Buttons { YesNo, OkCancel };

    virtual ~Interaction() = default;

    // Information sound, then a plain modal message with OK.
    virtual void showInfo(const QString& text) = 0;
    // A plain message without sound.
    virtual void showMessage(const QString& text) = 0;
    // The general error display for errors that reach an action boundary.
    virtual void showError(const QString& text) = 0;
    // A notice (showInfo) or an error (showError) explained by `text`, with another system's own
    // lines (the database engine's, often in English) apart as `details`; ports without a place
    // for them show both.
    enum class Notice { Info, Error };
    virtual void showWithDetails(Notice kind, const QString& text, const QString& details);
    virtual Answer ask(const QString& text, Buttons buttons, Answer defaultAnswer) = 0;
    // Shows the number dialog; `value` is copied back whatever the user chose.
    virtual Answer inputNumber(const QString& title, const QString& prompt, int& value) = 0;
    // The error beep.
    virtual void beep() = 0;
    // Progress and state texts meant for a status line.
    virtual void showStatus(const QString& text) { (void)text; }
};

// An error whose message is the program's explanation followed by another system's own lines:
// the explanation is shown, the lines are offered as details.
class ErrorWithDetails : public std::exception {
public:
    virtual QString summary() const = 0;
    virtual QString details() const = 0;  // empty when the message is all explanation
};

// Shows `error` through the general error display, or as a notice (ShowInfo).
void ShowError(const ErrorWithDetails& error);
void ShowInfo(const ErrorWithDetails& error);

// The port in use; a console port until the program or a test installs another.
Interaction& interaction();
// Installs `port` (not owned) and returns the previous one; nullptr restores the console port.
Interaction* setInteraction(Interaction* port);

// Writes notices to standard output and errors to standard error; questions take their
// default answer. Used by ovilar-admin and before any window exists.
class ConsoleInteraction : public Interaction {
public:
    void showInfo(const QString& text) override;
    void showMessage(const QString& text) override;
    void showError(const QString& text) override;
    Answer ask(const QString& text, Buttons buttons, Answer defaultAnswer) override;
    Answer inputNumber(const QString& title, const QString& prompt, int& value) override;
    void beep() override {}
};

// The boundary of a user action: any error that reaches it is shown by the general error
// display instead of leaving the event handler. Steps that refused have shown their message
// already and simply return.
void RunGuarded(const std::function<void()>& action);

// Shorthands used all over the program.
void ShowInfo(const QString& text);
void ShowMessage(const QString& text);

}  // namespace ovilar

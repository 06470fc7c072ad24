#pragma once

#include <QPointer>
#include <QWidget>

#include "common/interaction.h"

namespace ovilar {

// The interaction port of the windows: message boxes captioned "Ovilar", the number dialog and
// the system beep.
class MessageBoxInteraction : public Interaction {
public:
    // `parent` (may be null) owns the boxes so that they appear over it.
    explicit MessageBoxInteraction(QWidget* parent = nullptr);

    void setParent(QWidget* parent) { parent_ = parent; }

    void showInfo(const QString& text) override;
    void showMessage(const QString& text) override;
    void showError(const QString& text) override;
    // The details behind the box's "Details einblenden…" button.
    void showWithDetails(Notice kind, const QString& text, const QString& details) override;
    Answer ask(const QString& text, Buttons buttons, Answer defaultAnswer) override;
    Answer inputNumber(const QString& title, const QString& prompt, int& value) override;
    void beep() override;

    static QString caption();

private:
    QPointer<QWidget> parent_;
};

// Lets BusyCursorScope show the wait cursor (QApplication's override cursor).
void InstallBusyCursor();

}  // namespace ovilar

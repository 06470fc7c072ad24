/*
 * Answers the interaction port with modal Qt message boxes. Notices and questions all go through
 * showBox(), which builds a box for the one call, puts German texts on its buttons and returns the
 * standard button clicked; ask() turns that back into an Answer. The parent is kept in a QPointer,
 * so after that widget is destroyed the boxes simply open without one. InstallBusyCursor()
 * separately ties the wait cursor to the busy scopes.
 */
#include "messagebox_interaction.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "common/inputnumberdlg.h"
#include "common/platform.h"

namespace ovilar {

namespace {

// German button texts regardless of which Qt translations are installed.
void germanButtonTexts(QMessageBox& box) {
    const std::pair<QMessageBox::StandardButton, const char*> texts[] = {
        {QMessageBox::Ok, "OK"},
        {QMessageBox::Cancel, "Abbrechen"},
        {QMessageBox::Yes, "Ja"},
        {QMessageBox::No, "Nein"}};
    // button() gives null for a button the box does not have, so one table serves every
    // combination.
    for (const auto& [button, text] : texts)
        if (QAbstractButton* b = box.button(button))
            b->setText(QString::fromUtf8(text));
}

QMessageBox::StandardButton showBox(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                    QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton defaultButton,
                                    const QString& details = {}) {
    QMessageBox box(icon, MessageBoxInteraction::caption(), text, buttons, parent);
    box.setDefaultButton(defaultButton);
    // The text is copied because replace() works in place. Details separated by "\r" get real line
    // breaks here.
    if (!details.isEmpty())
        box.setDetailedText(QString(details).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    germanButtonTexts(box);
    box.exec();
    // Gives NoButton when no standard button was clicked, so callers must not expect one of the
    // buttons they passed.
    return box.standardButton(box.clickedButton());
}

}  // namespace

MessageBoxInteraction::MessageBoxInteraction(QWidget* parent) : parent_(parent) {}

QString MessageBoxInteraction::caption() {
    return QStringLiteral("Ovilar");
}

void MessageBoxInteraction::showInfo(const QString& text) {
    QApplication::beep();
    showMessage(text);
}

void MessageBoxInteraction::showMessage(const QString& text) {
    showBox(parent_, QMessageBox::NoIcon, text, QMessageBox::Ok, QMessageBox::Ok);
}

void MessageBoxInteraction::showError(const QString& text) {
    showBox(parent_, QMessageBox::Critical, text, QMessageBox::Ok, QMessageBox::Ok);
}

void MessageBoxInteraction::showWithDetails(Notice kind, const QString& text,
                                            const QString& details) {
    if (kind == Notice::Info)
        QApplication::beep();
    // Goes to showBox() directly, as showInfo() and showError() have no way to pass details on;
    // hence the beep of showInfo() is repeated above.
    showBox(parent_, kind == Notice::Info ? QMessageBox::NoIcon : QMessageBox::Critical, text,
            QMessageBox::Ok, QMessageBox::Ok, details);
}

Interaction::Answer MessageBoxInteraction::ask(const QString& text, Buttons buttons,
                                               Answer defaultAnswer) {
    const bool yesNo = buttons == Buttons::YesNo;
    const QMessageBox::StandardButton positive = yesNo ? QMessageBox::Yes : QMessageBox::Ok;
    const QMessageBox::StandardButton negative = yesNo ? QMessageBox::No : QMessageBox::Cancel;
    // Only the positive or negative sense of the default counts, so it need not match the button
    // pair: Answer::Ok with Buttons::YesNo preselects Yes, Answer::Cancel preselects No.
    const bool defaultPositive = defaultAnswer == Answer::Yes || defaultAnswer == Answer::Ok;
    const QMessageBox::StandardButton clicked =
        showBox(parent_, QMessageBox::Question, text, positive | negative,
                defaultPositive ? positive : negative);
    // Closing the box without a button counts as the negative answer.
    if (clicked == positive)
        return yesNo ? Answer::Yes : Answer::Ok;
    return yesNo ? Answer::No : Answer::Cancel;
}

Interaction::Answer MessageBoxInteraction::inputNumber(const QString& title, const QString& prompt,
                                                       int& value) {
    // The number is written back even on Cancel, so the caller must check the answer before using
    // it.
    return TfrInputNumberDlg::run(title, prompt, value, parent_) ? Answer::Ok : Answer::Cancel;
}

void MessageBoxInteraction::beep() {
    QApplication::beep();
}

void InstallBusyCursor() {
    // Qt stacks override cursors, so each set needs exactly one restore. BusyCursorScope calls the
    // hook with true when it begins and false when it ends; with two nested scopes the wait cursor
    // stays until the outer one ends.
    SetBusyCursorHook([](bool busy) {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    });
}

}  // namespace ovilar

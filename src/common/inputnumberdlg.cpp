/*
 * Builds a small modal dialog in code and asks for one integer with it. The static run() is the
 * usual path: it makes the dialog on the stack, fills it, waits for the user and copies the field
 * back to the caller. The return value alone tells OK from Cancel.
 */
#include "inputnumberdlg.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

#include <limits>

namespace ovilar {

TfrInputNumberDlg::TfrInputNumberDlg(QWidget* parent)
    : QDialog(parent),
      laPrompt(new QLabel(this)),
      seValue(new QSpinBox(this)),
      btOK(new QPushButton(QStringLiteral("OK"), this)),
      btCancel(new QPushButton(QStringLiteral("Abbrechen"), this)) {
    setObjectName(QStringLiteral("frInputNumberDlg"));
    laPrompt->setObjectName(QStringLiteral("laPrompt"));
    seValue->setObjectName(QStringLiteral("seValue"));
    btOK->setObjectName(QStringLiteral("btOK"));
    btCancel->setObjectName(QStringLiteral("btCancel"));

    // The heading: white, underlined, across the whole dialog.
    laPrompt->setAutoFillBackground(true);
    QPalette palette = laPrompt->palette();
    palette.setColor(QPalette::Window, Qt::white);
    laPrompt->setPalette(palette);
    QFont font = laPrompt->font();
    font.setUnderline(true);
    laPrompt->setFont(font);
    laPrompt->setWordWrap(true);
    laPrompt->setMargin(4);
    laPrompt->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    // A QSpinBox starts with 0 to 99 and would clamp a value set outside that range.
    seValue->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());

    btOK->setDefault(true);
    connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 0, 8, 8);
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);

    auto* layout = new QVBoxLayout(this);
    // No outer margin, so the white heading reaches the edges; the rows below bring their own 8
    // pixels.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(laPrompt);
    auto* field = new QHBoxLayout;
    field->setContentsMargins(8, 0, 8, 0);
    field->addWidget(seValue);
    layout->addLayout(field);
    layout->addStretch(1);
    layout->addLayout(buttons);

    setFixedSize(260, 130);
    seValue->setFocus();
}

bool TfrInputNumberDlg::run(const QString& title, const QString& prompt, int& value,
                            QWidget* parent) {
    TfrInputNumberDlg dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setPrompt(prompt);
    dialog.setValue(value);
    // Subtracting the dialog's own centre turns a centre point into a top left corner: on a free
    // area of 1920 x 1040 at 0,0 it is (959,519) - (129,64) = (830,455).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        dialog.move(screen->availableGeometry().center() - dialog.rect().center());
    const bool ok = dialog.exec() == QDialog::Accepted;
    value = dialog.value();
    return ok;
}

void TfrInputNumberDlg::setPrompt(const QString& prompt) {
    laPrompt->setText(prompt);
}

void TfrInputNumberDlg::setValue(int value) {
    seValue->setValue(value);
}

int TfrInputNumberDlg::value() const {
    // Typed text is turned into the value first. The method can be const because only the pointer
    // is const here, not the spin box.
    seValue->interpretText();
    return seValue->value();
}

}  // namespace ovilar

/*
 * Builds the modal settings dialog for the target and moves its values between the controls and
 * the shared TdmINI object. ShowTargetSettings reads the settings, the constructor copies them
 * into the controls, and only an accepted dialog has Apply copy them back and write them. Until
 * then the choices live in the widgets alone, the colours as a dynamic property on their buttons.
 * Leaving with "Beenden" therefore changes nothing beyond the initial read.
 */
#include "scheiben_einstellungen.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSlider>
#include <QToolBar>
#include <QVBoxLayout>

#include "common/numedit.h"
#include "common/theme_icon.h"
#include "db/dataset_model.h"
#include "db/settings.h"

namespace ovilar {

namespace {

// Key shared by SetColour and ColourOf; both must use the same one, or the chosen colour is lost
// on reading.
constexpr const char* kColourProperty = "windowsColour";

// Packs red into the lowest byte, then green, then blue: red 255, green 128, blue 0 gives 255 +
// 128 * 256 = 33023. Alpha is dropped, which is why opacity has its own slider.
int ToWindowsColour(const QColor& colour) {
    return colour.red() | colour.green() << 8 | colour.blue() << 16;
}

QPushButton* ColourButton(QWidget* parent) {
    auto* button = new QPushButton(QStringLiteral("■■■■■■"), parent);
    QObject::connect(button, &QPushButton::clicked, button, [button] {
        // The picker starts from the button's present colour. Cancelling returns an invalid
        // QColor, so the button then keeps what it had.
        const QColor chosen = QColorDialog::getColor(WindowsColour(ColourOf(button)), button);
        if (chosen.isValid())
            SetColour(button, ToWindowsColour(chosen));
    });
    return button;
}

QSlider* OpacityBar(QWidget* parent) {
    auto* bar = new QSlider(Qt::Horizontal, parent);
    // One byte of opacity. QSlider clamps setValue to this range, so a stored 300 would show, and
    // be applied, as 255.
    bar->setRange(0, 255);
    bar->setToolTip(QStringLiteral("Ablaufgeschwindigkeit"));
    return bar;
}

}  // namespace

// A button that never went through SetColour has no such property and yields 0, which is black.
int ColourOf(const QPushButton* button) {
    return button->property(kColourProperty).toInt();
}

// A group box whose check mark folds its controls away and back.
QGroupBox* CollapsibleGroup(const QString& title, QWidget* parent) {
    auto* group = new QGroupBox(title, parent);
    group->setCheckable(true);
    group->setChecked(true);
    // The children are looked up at each toggle, so controls added after this call fold too. Only
    // direct children are switched; what lies inside them follows its parent, and its own
    // visibility flags stay untouched. Folding is purely visual: Apply reads the controls of a
    // folded group as well.
    QObject::connect(group, &QGroupBox::toggled, group, [group](bool open) {
        for (QWidget* child : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            child->setVisible(open);
    });
    return group;
}

// Keeps the number and the visible text colour in step; setting the property alone would leave the
// blocks on the button in the old colour.
void SetColour(QPushButton* button, int windowsColour) {
    button->setProperty(kColourProperty, windowsColour);
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; }").arg(WindowsColour(windowsColour).name()));
}

TfrScheibenEinstellungen::TfrScheibenEinstellungen(TdmINI& settings, QWidget* parent)
    : QDialog(parent), settings_(settings) {
    setObjectName(QStringLiteral("frScheibenEinstellungen"));
    setWindowTitle(QStringLiteral("frScheibenEinstellungen"));
    resize(438, 580);

    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QAction* beenden =
        MakeAction(this, QStringLiteral("acBeenden"), QStringLiteral("Beenden"), QString(),
                   ThemeIcon("application-exit", QStyle::SP_DialogCloseButton));
    QAction* uebernehmen =
        MakeAction(this, QStringLiteral("acUebernehmen"), QStringLiteral("Übernehmen"), QString(),
                   ThemeIcon("dialog-ok-apply", QStyle::SP_DialogApplyButton));
    bar->addAction(beenden);
    bar->addAction(uebernehmen);
    connect(beenden, &QAction::triggered, this, &QDialog::reject);
    connect(uebernehmen, &QAction::triggered, this, &QDialog::accept);
    layout->addWidget(bar);

    auto* port = CollapsibleGroup(QStringLiteral("Com-Port für Ringlesemaschinen"), this);
    auto* portForm = new QFormLayout(port);
    edComPort = new TNumEdit(port);
    cbAutoConnect = new QCheckBox(QStringLiteral("Ringlesemaschine automatisch anmelden"), port);
    portForm->addRow(QStringLiteral("Com-Port"), edComPort);
    portForm->addRow(cbAutoConnect);
    layout->addWidget(port);

    // Creates the three controls of one shot style and stores their pointers in it. It has to run
    // for all three styles before the loop below fills them.
    const auto styleGroup = [this, layout](const QString& title, ShotStyle& style) {
        auto* group = CollapsibleGroup(title, this);
        auto* form = new QFormLayout(group);
        style.fill = ColourButton(group);
        style.opacity = OpacityBar(group);
        style.outline = ColourButton(group);
        auto* fillRow = new QHBoxLayout;
        fillRow->addWidget(style.fill);
        fillRow->addWidget(style.opacity, 1);
        form->addRow(QStringLiteral("Füllfarbe"), fillRow);
        form->addRow(QStringLiteral("Konturfarbe"), style.outline);
        layout->addWidget(group);
    };
    styleGroup(QStringLiteral("Aktiver Schuss"), active);
    styleGroup(QStringLiteral("Nicht aktiver Schuss"), inactive);
    styleGroup(QStringLiteral("Schuss wurde verschoben"), moved);
    layout->addStretch(1);

    edComPort->setNumber(settings_.ComPort);
    // Any value other than 1 shows as unticked, and Apply then stores it as 0.
    cbAutoConnect->setChecked(settings_.AutoConnect == 1);
    for (const auto& [style, fill, opacity, outline] :
         {std::tuple{&active, settings_.ActiveBrushColor, settings_.ActiveBrushTrans,
                     settings_.ActivePenColor},
          std::tuple{&inactive, settings_.InActiveBrushColor, settings_.InActiveBrushTrans,
                     settings_.InActivePenColor},
          std::tuple{&moved, settings_.MovedBrushColor, settings_.MovedBrushTrans,
                     settings_.MovedPenColor}}) {
        SetColour(style->fill, fill);
        style->opacity->setValue(opacity);
        SetColour(style->outline, outline);
    }
}

// Every field is assigned before the single write at the end, so that the write sees the complete
// new set.
void TfrScheibenEinstellungen::Apply() {
    settings_.ActiveBrushColor = ColourOf(active.fill);
    settings_.ActiveBrushTrans = active.opacity->value();
    settings_.ActivePenColor = ColourOf(active.outline);
    settings_.InActiveBrushColor = ColourOf(inactive.fill);
    settings_.InActiveBrushTrans = inactive.opacity->value();
    settings_.InActivePenColor = ColourOf(inactive.outline);
    settings_.MovedBrushColor = ColourOf(moved.fill);
    settings_.MovedBrushTrans = moved.opacity->value();
    settings_.MovedPenColor = ColourOf(moved.outline);
    settings_.ComPort = edComPort->number();
    settings_.AutoConnect = cbAutoConnect->isChecked() ? 1 : 0;
    settings_.ReadWriteSettings(TdmINI::Write);
}

bool ShowTargetSettings(QWidget* parent, TdmINI& settings) {
    // Must come before the dialog is built, since the constructor takes its starting values from
    // these fields.
    settings.ReadWriteSettings(TdmINI::Read);
    TfrScheibenEinstellungen dialog(settings, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The dialog is closed by now but still exists on the stack, so its controls can be read. The
    // return value true tells the caller that settings were applied.
    dialog.Apply();
    return true;
}

}  // namespace ovilar

/*
 * Lets the user edit, save and apply configuration sets in a modal dialog. The controls are the
 * only working copy of a set: setValues() fills them, values() reads them, and both saving and
 * building the setup string start from values(). Picking another name in the combo box loads that
 * set over the controls without asking. The names live in names_, whose order is that of the combo
 * box, and reach the file when the dialog closes, whereas a set's values are written as soon as
 * the save action runs.
 */
#include "disag_rm_config_dialog.h"

#include <QCheckBox>
#include <QCollator>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

#include "common/interaction.h"
#include "common/theme_icon.h"

namespace ovilar {

namespace {

// Rows are added in table order and must stay so, because the row number is what gets stored and
// what selects the item for the setup string.
template <std::size_t N>
QListWidget* choiceList(const std::array<ConfigChoice, N>& choices, const char* name) {
    auto* list = new QListWidget;
    list->setObjectName(QLatin1String(name));
    for (const ConfigChoice& c : choices)
        list->addItem(QString::fromUtf8(c.caption));
    return list;
}

QSpinBox* spin(const SpinRange& range) {
    auto* box = new QSpinBox;
    box->setObjectName(QLatin1String(range.key));
    // The range has to come before the value: a new QSpinBox ends at 99 and would cut the default
    // of 250 for seTeilergrenze.
    box->setRange(range.minimum, range.maximum);
    box->setValue(range.defaultValue);
    return box;
}

// A group box whose title folds its content away.
QGroupBox* collapsible(const QString& caption, QWidget* content) {
    auto* group = new QGroupBox(caption);
    group->setCheckable(true);
    group->setChecked(true);
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(content);
    // An unchecked group box only disables its content, this connection hides it too. Folding does
    // not switch a setting off, since values() reads the controls whether they are visible or not.
    QObject::connect(group, &QGroupBox::toggled, content, &QWidget::setVisible);
    return group;
}

int currentRow(const QListWidget* list) {
    return list->currentRow();
}

// The row may come straight from the file, so one outside the list is treated as no selection.
// Current row and selection are separate states in Qt's views, hence the extra clearSelection().
void setRow(QListWidget* list, int row) {
    list->setCurrentRow(row >= 0 && row < list->count() ? row : -1);
    if (row < 0 || row >= list->count())
        list->clearSelection();
}

}  // namespace

TfrDisagRMConfig::TfrDisagRMConfig(QString configFile, QWidget* parent)
    : QDialog(parent), store_(std::move(configFile)) {
    setObjectName(QStringLiteral("TfrDisagRMConfig"));
    setWindowTitle(QStringLiteral("frDisagRMConfig"));
    // A replaceable member, so that a name can be supplied without showing the input box. The ok
    // flag keeps a cancelled box apart from one confirmed with empty text.
    askName = [this](const QString& title, const QString& prompt) -> std::optional<QString> {
        bool ok = false;
        const QString name =
            QInputDialog::getText(this, title, prompt, QLineEdit::Normal, QString(), &ok);
        return ok ? std::optional<QString>(name) : std::nullopt;
    };

    auto* toolbar = new QToolBar;
    acBeenden = MakeAction(this, QStringLiteral("acBeenden"), QStringLiteral("Beenden"), {},
                           ThemeIcon("application-exit", QStyle::SP_DialogCloseButton));
    acUebernehmen = MakeAction(this, QStringLiteral("acUebernehmen"), QStringLiteral("Übernehmen"),
                               {}, ThemeIcon("dialog-ok-apply", QStyle::SP_DialogApplyButton));
    acStandart = MakeAction(this, QStringLiteral("acStandart"), QStringLiteral("Standart"),
                            QStringLiteral("Standart wiederherstellen"),
                            ThemeIcon("edit-undo", QStyle::SP_DialogResetButton));
    acAddSet =
        MakeAction(this, QStringLiteral("acAddSet"), QStringLiteral("Neue Konfiguration anlegen"),
                   {}, ThemeIcon("list-add", QStyle::SP_FileDialogNewFolder));
    acDeleteSet = MakeAction(this, QStringLiteral("acDeleteSet"),
                             QStringLiteral("Aktuelle Konfiguration löschen"), {},
                             ThemeIcon("list-remove", QStyle::SP_TrashIcon));
    acSaveConfig = MakeAction(this, QStringLiteral("acSaveConfig"), QStringLiteral("Speichern"), {},
                              ThemeIcon("document-save", QStyle::SP_DialogSaveButton));
    cbConfigSets = new QComboBox;
    cbConfigSets->setObjectName(QStringLiteral("cbConfigSets"));
    cbConfigSets->setMinimumContentsLength(20);
    toolbar->addAction(acBeenden);
    toolbar->addAction(acUebernehmen);
    toolbar->addAction(acStandart);
    toolbar->addSeparator();
    toolbar->addWidget(new QLabel(QStringLiteral("Konfigurationen")));
    toolbar->addWidget(cbConfigSets);
    toolbar->addAction(acAddSet);
    toolbar->addAction(acDeleteSet);
    toolbar->addAction(acSaveConfig);

    lbScheibentyp = choiceList(kScheibentypen, "lbScheibentyp");
    lbRingauswertung = choiceList(kRingauswertungen, "lbRingauswertung");
    lbRingberechnung = choiceList(kRingberechnungen, "lbRingberechnung");
    lbTeilerauswertung = choiceList(kTeilerauswertungen, "lbTeilerauswertung");
    seTeilergrenze = spin(kTeilergrenze);
    seSchusszahlScheibe = spin(kSchusszahlScheibe);
    seSchusszahlGesamt = spin(kSchusszahlGesamt);
    seSchusszahlZS = spin(kSchusszahlZS);
    cbScheibendruck = new QCheckBox;
    cbScheibendruck->setObjectName(QStringLiteral("cbScheibendruck"));
    cbTeilerNurMarkieren = new QCheckBox(QStringLiteral("nur Markieren"));
    cbTeilerNurMarkieren->setObjectName(QStringLiteral("cbTeilerNurMarkieren"));
    edText = new QLineEdit;
    edText->setObjectName(QStringLiteral("edText"));
    // The limit also applies to setText(), so a longer text from the file is cut to ten characters
    // when a set is loaded.
    edText->setMaxLength(kFreeTextLength);
    lbKaliber = new QListWidget;
    lbKaliber->setObjectName(QStringLiteral("lbKaliber"));
    for (const char* kaliber : kKaliber)
        lbKaliber->addItem(QString::fromLatin1(kaliber));

    auto* groups = new QGridLayout;
    const std::pair<const char*, QWidget*> content[] = {
        {"-1- Scheibentyp", lbScheibentyp},
        {"-2- Ringauswertung", lbRingauswertung},
        {"-3- Ringeberechnung", lbRingberechnung},
        {"-4- Teilerauswertung", lbTeilerauswertung},
        {"-5- Teilergrenze", seTeilergrenze},
        {"-6- Schußzahl / Scheibe", seSchusszahlScheibe},
        {"-7- Schußzahl Gesamt", seSchusszahlGesamt},
        {"-8- Schußzahl pro Zwischensumme", seSchusszahlZS},
        {"-9- Scheibenaufdruck", cbScheibendruck},
        {"-10- Teiler auf der Scheine", cbTeilerNurMarkieren},
        {"-11- Freier Text", edText},
        {"-12- Kalibereinstellung", lbKaliber},
    };
    // Position in the array decides the place in the grid, three groups to a row: lbKaliber has
    // index 11 and lands in row 3, column 2, counted from 0.
    int index = 0;
    for (const auto& [caption, widget] : content) {
        QGroupBox* group = collapsible(QString::fromUtf8(caption), widget);
        groups->addWidget(group, index / 3, index % 3);
        // UpdateCalibreVisibility() dereferences gbKaliber, so this loop must have run before
        // anything calls it or setValues().
        if (widget == lbKaliber)
            gbKaliber = group;
        ++index;
    }
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(toolbar);
    layout->addLayout(groups);

    connect(acUebernehmen, &QAction::triggered, this,
            [this] { RunGuarded([this] { acUebernehmenExecute(); }); });
    connect(acStandart, &QAction::triggered, this,
            [this] { RunGuarded([this] { acStandartExecute(); }); });
    connect(acAddSet, &QAction::triggered, this,
            [this] { RunGuarded([this] { acAddSetExecute(); }); });
    connect(acDeleteSet, &QAction::triggered, this,
            [this] { RunGuarded([this] { acDeleteSetExecute(); }); });
    connect(acSaveConfig, &QAction::triggered, this,
            [this] { RunGuarded([this] { acSaveConfigExecute(); }); });
    connect(cbConfigSets, &QComboBox::currentIndexChanged, this, [this] { cbConfigSetsChange(); });
    connect(cbScheibendruck, &QCheckBox::toggled, this, [this] { cbScheibendruckChange(); });
    connect(cbTeilerNurMarkieren, &QCheckBox::toggled, this, [this] { cbScheibendruckChange(); });
    connect(lbScheibentyp, &QListWidget::currentRowChanged, this,
            [this] { UpdateCalibreVisibility(); });

    // Opening: the names, the defaults, then the active set.
    names_ = store_.LoadNames();
    UpdateCalibreVisibility();
    acStandartExecute();
    showNames(store_.ActivePosition());
    // showNames() blocks the combo box signal, so the active set has to be loaded explicitly. With
    // no active set this returns at once and the standard values set above stay in the controls.
    LoadConfigSet();
}

// A list without a selection is passed on as row -1, which can be saved and loaded again like any
// other row.
DisagRMConfigSet TfrDisagRMConfig::values() const {
    DisagRMConfigSet set;
    set.lbScheibentyp = currentRow(lbScheibentyp);
    set.lbRingauswertung = currentRow(lbRingauswertung);
    set.lbRingberechnung = currentRow(lbRingberechnung);
    set.lbTeilerauswertung = currentRow(lbTeilerauswertung);
    set.seTeilergrenze = seTeilergrenze->value();
    set.seSchusszahlScheibe = seSchusszahlScheibe->value();
    set.seSchusszahlGesamt = seSchusszahlGesamt->value();
    set.seSchusszahlZS = seSchusszahlZS->value();
    set.cbScheibendruck = cbScheibendruck->isChecked();
    set.cbTeilerNurMarkieren = cbTeilerNurMarkieren->isChecked();
    set.edText = edText->text();
    set.lbKaliber = currentRow(lbKaliber);
    return set;
}

// Out-of-range values are corrected by the controls: a stored seSchusszahlGesamt of 5000 becomes
// 999, and a row beyond the end of its list becomes no selection.
void TfrDisagRMConfig::setValues(const DisagRMConfigSet& set) {
    setRow(lbScheibentyp, set.lbScheibentyp);
    setRow(lbRingauswertung, set.lbRingauswertung);
    setRow(lbRingberechnung, set.lbRingberechnung);
    setRow(lbTeilerauswertung, set.lbTeilerauswertung);
    seTeilergrenze->setValue(set.seTeilergrenze);
    seSchusszahlScheibe->setValue(set.seSchusszahlScheibe);
    seSchusszahlGesamt->setValue(set.seSchusszahlGesamt);
    seSchusszahlZS->setValue(set.seSchusszahlZS);
    cbScheibendruck->setChecked(set.cbScheibendruck);
    cbTeilerNurMarkieren->setChecked(set.cbTeilerNurMarkieren);
    edText->setText(set.edText);
    setRow(lbKaliber, set.lbKaliber);
    // Qt signals a change only when the state really changes. On the new, unchecked box
    // setChecked(false) emits nothing and its label would stay empty, so label and calibre group
    // are refreshed here in any case.
    cbScheibendruckChange();
    UpdateCalibreVisibility();
}

void TfrDisagRMConfig::LoadConfigSet() {
    const int position = cbConfigSets->currentIndex();
    // Without a selected set, for example after a deletion, the controls keep what they show.
    if (position < 0)
        return;
    setValues(store_.LoadConfigSet(position));
}

// Saving also makes the set the active one, but leaves the stored setup string alone;
// acUebernehmenExecute() is what replaces that.
void TfrDisagRMConfig::SaveConfigSet() {
    const int position = cbConfigSets->currentIndex();
    if (position < 0)
        return;
    // A file that cannot be written has said so; the position would not be kept either.
    if (store_.SaveConfigSet(position, values()))
        static_cast<void>(store_.SetActivePosition(position));
}

// Hiding the group keeps its selected row. The row still stays out of the setup string, because
// ovilar::BuildSetupString() applies the same NeedsCalibre() test.
void TfrDisagRMConfig::UpdateCalibreVisibility() {
    gbKaliber->setVisible(NeedsCalibre(lbScheibentyp->currentRow()));
}

// The string is built from the controls, so edits that were not saved to the set are applied as
// well. The position is -1 when no set is selected. The dialog is accepted whether or not the file
// could be written, so RunDisagRMConfig() returns the string in both cases.
void TfrDisagRMConfig::acUebernehmenExecute() {
    if (store_.SetSetupString(BuildSetupString()))
        static_cast<void>(store_.SetActivePosition(cbConfigSets->currentIndex()));
    accept();
}

// Changes the controls only; the selected set in the file stays as it is until it is saved.
void TfrDisagRMConfig::acStandartExecute() {
    setValues(DisagRMConfigSet::Standart());
}

void TfrDisagRMConfig::acAddSetExecute() {
    const std::optional<QString> name =
        askName(QStringLiteral("Neue Kofiguration"),
                QStringLiteral("Geben Sie den Namen der Konfiguration ein"));
    // An empty name must not enter the list, because LoadNames() takes a blank entry for its end.
    // The duplicate test is case-sensitive, so "Luft" and "luft" can both exist.
    if (!name || name->isEmpty() || names_.contains(*name))
        return;
    names_ << *name;
    // German collation places Ä beside A, where a comparison by code unit would put it behind Z.
    QCollator collator(QLocale(QLocale::German, QLocale::Germany));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(names_.begin(), names_.end(), collator);
    // The index is looked up after sorting, since the name was appended at the end and may have
    // moved.
    showNames(int(names_.indexOf(*name)));  // the controls keep their values
}

void TfrDisagRMConfig::acDeleteSetExecute() {
    const int position = cbConfigSets->currentIndex();
    if (interaction().ask(QStringLiteral("Wollen Sie wirklich die aktuelle Kofiguration löschen?"),
                          Interaction::Buttons::YesNo,
                          Interaction::Answer::No) != Interaction::Answer::Yes ||
        position < 0)
        return;
    // The index is valid here, as -1 has returned above. The name leaves the list in memory now
    // and the file when the dialog closes. Afterwards no set is selected, while the controls keep
    // their values.
    names_.removeAt(position);
    showNames(-1);
}

void TfrDisagRMConfig::cbScheibendruckChange() {
    cbScheibendruck->setText(cbScheibendruck->isChecked()
                                 ? QStringLiteral("Mit Scheibenaufdruck")
                                 : QStringLiteral("Ohne Scheibenaufdruck"));
}

// Accepting, rejecting and closing the window all pass through done(), so added and deleted names
// are kept even when no setup string was applied.
void TfrDisagRMConfig::done(int result) {
    static_cast<void>(store_.SaveNames(names_));  // a failure has been told by the file
    QDialog::done(result);
}

void TfrDisagRMConfig::showNames(int selected) {
    // Clearing, filling and selecting can each change the current index. Unblocked, that would run
    // cbConfigSetsChange() and overwrite the controls, so a caller that wants the values must call
    // LoadConfigSet() itself.
    const QSignalBlocker blocker(cbConfigSets);
    cbConfigSets->clear();
    cbConfigSets->addItems(names_);
    // Filling an empty combo box selects its first entry, so no selection has to be set
    // explicitly. A stored position of 5 with three names also ends up as -1.
    cbConfigSets->setCurrentIndex(selected >= 0 && selected < names_.size() ? selected : -1);
}

// The controls outlive the closing of the dialog, so the string can still be built from them after
// exec() returns.
QString RunDisagRMConfig(const QString& configFile, QWidget* parent) {
    TfrDisagRMConfig dialog(configFile, parent);
    return dialog.exec() == QDialog::Accepted ? dialog.BuildSetupString() : QString();
}

}  // namespace ovilar

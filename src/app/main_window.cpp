/*
 * Builds the main window for entering match reports and connects its fields, grids and actions to
 * one ResultReport. Typed values go into the report's datasets, whose signals bring the stored
 * values back to the screen; loading_ and typingIn_ keep this circle from feeding itself or
 * overwriting the user. After construction FormCreate has to run, because it logs in, opens the
 * season and restores the settings. Evaluation, sending, export, statistics, the target window, a
 * new login and closing store pending edits first and stop if that fails. Online checks start when
 * the window is first shown.
 */
#include "main_window.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTextCursor>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

#include "app/auswahl_dialog.h"
#include "app/info_dialog.h"
#include "app/program_info.h"
#include "app/report_printing.h"
#include "app/statistik_window.h"
#include "app/suchen_dialog.h"
#include "app/zugang_dialog.h"
#include "common/error_log.h"
#include "common/interaction.h"
#include "common/theme_icon.h"
#include "db/records.h"
#include "db/results_csv.h"
#include "db/settings.h"
#include "manual/manuelle_auswertung_dialog.h"
#include "online/message_notification.h"
#include "online/nachrichten_window.h"
#include "online/update_signature.h"
#include "online/update_window.h"
#include "target/scheibe_window.h"
#include "transfer/senden_dialog.h"
#include "transfer/sendeprotokoll.h"

namespace ovilar {

namespace {

// Created without a parent; the layout it is added to gives it one and with that an owner.
QLineEdit* readOnlyField(const QString& name) {
    auto* field = new QLineEdit;
    field->setObjectName(name);
    field->setReadOnly(true);
    return field;
}

// An invalid colour, such as QColor(), brings back the application's normal field background, so
// one call both sets and clears a marking.
void setBackground(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base,
                     colour.isValid() ? colour : QApplication::palette().color(QPalette::Base));
    widget->setPalette(palette);
}

const QColor kLightBlue = WindowsColour(16758639);

// The match day field: its earliest date stands for no match day and shows blank. Typing into
// the blank field or stepping it starts from today, as a date is filled in on paper.
class MatchDayEdit : public QDateEdit {
public:
    explicit MatchDayEdit(const Clock& clock) : clock_(clock) {
        // The earliest date stands for no match day: the field shows blank.
        setSpecialValueText(QStringLiteral(" "));
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const int key = event->key();
        const bool digit = key >= Qt::Key_0 && key <= Qt::Key_9;
        const bool step = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp ||
                          key == Qt::Key_PageDown;
        // With the blank field, typing 5 first sets today and selects the day, and then the 5 goes
        // on to QDateEdit as input for the day. An arrow or page key only sets today.
        if (date() == minimumDate() && (digit || step)) {
            setDate(clock_.today());
            // The digit that follows has to land in the day, whichever section was selected
            // before.
            setSelectedSection(QDateTimeEdit::DaySection);
            if (step)
                return;  // today is the first step
        }
        QDateEdit::keyPressEvent(event);
    }

private:
    // Held by reference, so the clock has to outlive the field.
    const Clock& clock_;
};

// The navigator and update buttons show their image only; actions beside them image and text.
void addWithText(QToolBar* bar, QAction* action) {
    bar->addAction(action);
    // The bar creates the button while the action is added, so it can only be looked up
    // afterwards.
    if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action)))
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

}  // namespace

// The order of the steps matters. The actions have to exist before the team groups, which put
// search and evaluation into their bars, and the status bar before the online services, which
// write to its labels. The data module, settings and clock are kept as references and have to
// outlive the window.
TfrErgebnismeldung::TfrErgebnismeldung(Tdm1& dm, TdmINI& ini, const Clock& clock, QWidget* parent)
    : QMainWindow(parent), dm_(dm), ini_(ini), clock_(clock), report_(dm, clock) {
    setObjectName(QStringLiteral("TfrErgebnismeldung"));
    resize(680, 726);
    // The dialogs are reached through function members, filled here with the real ones. The
    // handlers below call the members and not the Show functions, so a dialog can be replaced
    // without touching a handler.
    loginDialog = [this](QWidget* owner, Tdm1& session, int& vereinNr, int& mannschaftNr,
                         QString& kurzname) {
        return ShowZugang(owner, session, vereinNr, mannschaftNr, kurzname, &ini_);
    };
    selectionDialog = [this](QWidget* owner, Tdm1& session, int vereinNr, int mannschaftNr,
                             const QString& kurzname) {
        return ShowAuswahl(owner, session, vereinNr, mannschaftNr, kurzname, clock_.today());
    };
    // ShowSuchen reports a choice by its return value and the number through passNr. Both are
    // joined into one optional, so a search left without a choice cannot be taken for pass number
    // 0.
    searchDialog = [](QWidget* owner, Tdm1& session, int vereinsNr) -> std::optional<int> {
        int passNr = 0;
        if (ShowSuchen(owner, session, vereinsNr, passNr))
            return passNr;
        return std::nullopt;
    };
    infoDialog = [](QWidget* owner) { ShowInfoWindow(owner); };
    manualEvaluation = [](QWidget* owner, Tdm1& session, const QString& schuetze, int id,
                          bool zehntel) {
        return RunManualEvaluation(owner, session, schuetze, id, zehntel);
    };
    // A widget may have no screen of its own yet; the primary screen stands in. The available
    // geometry leaves out task bars and panels.
    screenGeometry = [this] {
        const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        return screen->availableGeometry();
    };
    createActions();

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    // A click on a team's toolbar ("Bearbeiten") leaves the focus in the grid, so typing goes on
    // there; a scroll area taking the click's focus would swallow the keys.
    scroll->setFocusPolicy(Qt::NoFocus);
    // Without a horizontal bar the content has to fit the width of the window, hence the small
    // images and the separate rows of the tool bars.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(4, 4, 4, 4);
    column->addWidget(createHeaderPanel());
    teamsLayout_ = new QBoxLayout(QBoxLayout::TopToBottom);
    gbHeim = createTeamGroup(Side::Heim);
    gbGast = createTeamGroup(Side::Gast);
    teamsLayout_->addWidget(gbHeim);
    teamsLayout_->addWidget(gbGast, 1);
    column->addLayout(teamsLayout_, 1);
    scroll->setWidget(content);
    setCentralWidget(scroll);
    createStatusBar();
    connectOnlineServices();
    // The upright layout has to be complete here, because FormCreate calls SetOrientation only
    // when the landscape setting is on.
    gbHeim->setFixedHeight(241);

    // Another header row can also change whether the column ST applies, so both are brought up to
    // date together.
    connect(&report_, &ResultReport::headerChanged, this, [this] {
        loadHeaderFields();
        SetSTVisible();
    });
    connect(&report_.qrHeader, &LiveDataset::stateChanged, this, [this] { colourHeaderFields(); });
    // Installed on the application, the filter sees the events of every widget in the program,
    // dialogs included; eventFilter sorts out which ones concern this window.
    qApp->installEventFilter(this);
}

TfrErgebnismeldung::~TfrErgebnismeldung() {
    // Qt deletes the children after the members. The grids and the header's fields read the
    // report's datasets (an open cell editor even while it is hidden): they go first.
    delete centralWidget();
    // The models are children of the window and would otherwise go only after the members, with
    // the datasets they read already destroyed. The views went first with the central widget, and
    // a deleted child takes itself off its parent's list, so nothing is deleted twice.
    delete heimModel_;
    delete gastModel_;
}

void TfrErgebnismeldung::createActions() {
    // Name, caption, hint and icon of every action; the name is also the member's.
    struct ActionEntry {
        // A pointer to the member lets the loop below store each new action in its own field, so a
        // further action needs one table entry and its connection.
        QAction* TfrErgebnismeldung::*member;
        const char* name;
        const char* caption;
        const char* hint;
        const char* icon;
        QStyle::StandardPixmap fallback;
    };
    using W = TfrErgebnismeldung;
    const char* const printHint = "Drucken das Ergebnismeldung Formular";
    const char* const evaluateHint = "Scheiben manuell auswerten";
    const ActionEntry entries[] = {
        {&W::acBeenden, "acBeenden", "Beenden", "", "application-exit",
         QStyle::SP_DialogCloseButton},
        {&W::acDrucken, "acDrucken", "Drucken", printHint, "document-print", QStyle::SP_FileIcon},
        {&W::acSenden, "acSenden", "Senden", "Weiter zum versenden der offenen Ergebnismeldungen",
         "mail-send", QStyle::SP_ArrowRight},
        {&W::acAnmeldung, "acAnmeldung", "Anmeldung", "Erneut anmelden", "system-users",
         QStyle::SP_DirHomeIcon},
        {&W::acOrientation, "acOrientation", "Quer-/Hochformat", "", "object-rotate-right",
         QStyle::SP_BrowserReload},
        {&W::acInfo, "acInfo", "Info", "Programminformationen", "help-about",
         QStyle::SP_MessageBoxInformation},
        {&W::acHintDeaktivieren, "acHintDeaktivieren", "Hinweistexte ein-/ausschalten", "",
         "help-hint", QStyle::SP_MessageBoxQuestion},
        {&W::acInsertStammschuetzen, "acInsertStammschuetzen", "acInsertStammschuetzen", "",
         "list-add-user", QStyle::SP_FileDialogNewFolder},
        {&W::acCheckUpdates, "acCheckUpdates", "Updates", "Nach Updates prüfen",
         "system-software-update", QStyle::SP_ArrowDown},
        {&W::acHeimSchuetzeSuchen, "acHeimSchuetzeSuchen", "Schütze suchen", "", "edit-find",
         QStyle::SP_FileDialogContentsView},
        {&W::acGastSchuetzeSuchen, "acGastSchuetzeSuchen", "Schütze suchen", "", "edit-find",
         QStyle::SP_FileDialogContentsView},
        {&W::acViewNachrichten, "acViewNachrichten", "Nachrichten anschauen", "", "mail-read",
         QStyle::SP_FileDialogInfoView},
        {&W::acSTVorbelegen, "acSTVorbelegen", "Stammschützen vorbelegen", "", "view-list-text",
         QStyle::SP_FileDialogListView},
        {&W::acHeimAuswertung, "acHeimAuswertung", "Auswerten", evaluateHint,
         "accessories-calculator", QStyle::SP_FileDialogDetailedView},
        {&W::acGastAuswertung, "acGastAuswertung", "Auswerten", evaluateHint,
         "accessories-calculator", QStyle::SP_FileDialogDetailedView},
        {&W::acDruckenErgebnisblattHeim, "acDruckenErgebnisblattHeim",
         "Ergebnisblatt der Heim-Mannschaft drucken", "", "document-print", QStyle::SP_FileIcon},
        {&W::acDruckenErgebnisblattGast, "acDruckenErgebnisblattGast",
         "Ergebnisblatt der Gast-Mannschaft drucken", "", "document-print", QStyle::SP_FileIcon},
        {&W::acScheibe, "acScheibe", "Scheibe", "", "crosshairs", QStyle::SP_DialogApplyButton},
        {&W::acErgebnisseExportieren, "acErgebnisseExportieren", "Ergebnisse exportieren…",
         "Ergebnisse der Saison als CSV-Datei speichern", "document-export",
         QStyle::SP_DialogSaveButton},
        {&W::acStatistik, "acStatistik", "Statistik", "Ergebnisse der Schützen des Vereins",
         "office-chart-line", QStyle::SP_FileDialogDetailedView},
    };
    // The captions and hints contain umlauts and are decoded as UTF-8; the object names are plain
    // ASCII.
    for (const ActionEntry& entry : entries)
        this->*entry.member =
            MakeAction(this, QLatin1String(entry.name), QString::fromUtf8(entry.caption),
                       QString::fromUtf8(entry.hint), ThemeIcon(entry.icon, entry.fallback));
    for (QAction* toggle : {acOrientation, acHintDeaktivieren, acSTVorbelegen})
        toggle->setCheckable(true);
    acHintDeaktivieren->setChecked(true);

    // Goes through closeEvent, which can still refuse to end the program.
    connect(acBeenden, &QAction::triggered, this, &QWidget::close);
    connect(acAnmeldung, &QAction::triggered, this,
            [this] { guarded([this] { acAnmeldungExecute(); }); });
    connect(acOrientation, &QAction::triggered, this, [this] { SetOrientation(); });
    connect(acHintDeaktivieren, &QAction::triggered, this, [this] { SetHint(); });
    connect(acSTVorbelegen, &QAction::triggered, this, [this] { acSTVorbelegenExecute(); });
    connect(acInfo, &QAction::triggered, this, [this] { infoDialog(this); });
    connect(acHeimSchuetzeSuchen, &QAction::triggered, this, [this] { searchShooter(Side::Heim); });
    connect(acGastSchuetzeSuchen, &QAction::triggered, this, [this] { searchShooter(Side::Gast); });
    // `side = side` makes a copy with a name of its own, because a lambda cannot capture a
    // structured binding directly in C++17. A copy is needed anyway: the loop is long over when
    // the user clicks.
    for (const auto& [action, side] :
         {std::pair{acHeimAuswertung, Side::Heim}, std::pair{acGastAuswertung, Side::Gast}})
        connect(action, &QAction::triggered, this, [this, side = side] {
            guarded([this, side] {
                // The evaluation's tally rows refer to the stored row.
                if (!report_.PostPendingEdits())
                    return;
                // The report decides what is evaluated and calls back for the dialog, to which the
                // window adds itself as owner and the data module.
                report_.Auswerten(side, [this](const QString& schuetze, int id, bool zehntel) {
                    return manualEvaluation(this, dm_, schuetze, id, zehntel);
                });
            });
        });
    for (const auto& [action, form, side] :
         {std::tuple{acDrucken, PrintForm::Ergebnismeldung, Side::Heim},
          std::tuple{acDruckenErgebnisblattHeim, PrintForm::Ergebnisblatt, Side::Heim},
          std::tuple{acDruckenErgebnisblattGast, PrintForm::Ergebnisblatt, Side::Gast}})
        connect(action, &QAction::triggered, this, [this, form = form, side = side] {
            guarded([this, form, side] { PrintReport(this, report_, form, side); });
        });
    connect(acSenden, &QAction::triggered, this, [this] {
        guarded([this] {
            // What is being edited goes into the transfer files too.
            if (!report_.PostPendingEdits())
                return;
            // A returned value names the report header to go to. The refresh comes first, so that
            // locate searches the rows as they stand after sending.
            const std::optional<int> stopped = ShowSendDialog(this, dm_, ini_, *sendeprotokoll);
            report_.qrHeader.refresh();
            if (stopped)
                report_.qrHeader.locate(column::ERGEBNISHEADERID, *stopped);
        });
    });
    connect(acCheckUpdates, &QAction::triggered, this,
            [this] { guarded([this] { acCheckUpdatesExecute(); }); });
    connect(acViewNachrichten, &QAction::triggered, this,
            [this] { guarded([this] { ShowMessagesViewer(this); }); });
    connect(acErgebnisseExportieren, &QAction::triggered, this, [this] {
        guarded([this] {
            // What is being edited belongs in the export too.
            if (!report_.PostPendingEdits())
                return;
            QFileDialog dialog(this, QStringLiteral("Ergebnisse exportieren"));
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setNameFilter(QStringLiteral("CSV-Dateien (*.csv)"));
            // A name typed without an ending gets one: "ergebnisse" becomes "ergebnisse.csv".
            dialog.setDefaultSuffix(QStringLiteral("csv"));
            dialog.selectFile(ResultsCsvFileName(dm_.ReadSaison().sportjahr));
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
                return;
            const QString file = dialog.selectedFiles().constFirst();
            // The function returns the error text, and an empty text means success.
            if (const QString failure = WriteResultsCsv(dm_, file); !failure.isEmpty())
                ShowInfo(failure);
            else
                ShowInfo(QStringLiteral("Die Ergebnisse stehen in %1.")
                             .arg(QDir::toNativeSeparators(file)));
        });
    });
    connect(acStatistik, &QAction::triggered, this, [this] {
        guarded([this] {
            // What is being edited counts in the statistics too.
            if (report_.PostPendingEdits())
                ShowStatistik(this, dm_);
        });
    });

    connect(acScheibe, &QAction::triggered, this, [this] {
        guarded([this] {
            if (!report_.PostPendingEdits())
                return;
            // The key is read only when there is a row. An empty dataset and a row without a key
            // both lead to -1 for the target window, which therefore gets a number in each case.
            const QVariant header = report_.qrHeader.isEmpty()
                                        ? QVariant()
                                        : report_.qrHeader.value(column::ERGEBNISHEADERID);
            // The callback gives the target window a way to have the report read again without
            // knowing this class.
            OpenTargetWindow(targetWindow_, this, dm_, ini_, header.isNull() ? -1 : header.toInt(),
                             [this] { report_.Reread(); });
        });
    });

    // First bar: the "Programm" menu.
    auto* programBar = addToolBar(QStringLiteral("Programm"));
    // enableWork recognises the bar by this name and keeps it usable without a season; a change
    // has to be made in both places.
    programBar->setObjectName(QStringLiteral("tbProgramm"));
    programBar->addSeparator();
    auto* menu = new QMenu(QStringLiteral("Programm"), this);
    menu->setIcon(ThemeIcon("application-exit", QStyle::SP_DialogCloseButton));
    QMenu* settings = menu->addMenu(QStringLiteral("Einstellungen..."));
    settings->addAction(acOrientation);
    settings->addAction(acHintDeaktivieren);
    QMenu* results = menu->addMenu(QStringLiteral("Ergebnisse"));
    results->addAction(acDruckenErgebnisblattHeim);
    results->addAction(acDruckenErgebnisblattGast);
    menu->addAction(acErgebnisseExportieren);
    menu->addAction(acStatistik);
    menu->addAction(acAnmeldung);
    menu->addAction(acInfo);
    menu->addAction(acViewNachrichten);
    menu->addAction(acSTVorbelegen);
    menu->addSeparator();
    menu->addAction(acBeenden);
    // The caption is set each time the menu opens, so it states the setting in force however it
    // was last changed.
    connect(menu, &QMenu::aboutToShow, this, [this] {
        acSTVorbelegen->setText(acSTVorbelegen->isChecked()
                                    ? QStringLiteral("Stammschützen vorbelegen ist aktiviert")
                                    : QStringLiteral("Stammschützen vorbelegen ist deaktiviert"));
    });
    // Created without a parent; addWidget below hands it to the bar.
    auto* menuButton = new QToolButton;
    menuButton->setObjectName(QStringLiteral("btProgramm"));
    menuButton->setText(QStringLiteral("Programm"));
    menuButton->setIcon(menu->icon());
    menuButton->setMenu(menu);
    // The button has no action of its own, so a plain click opens the menu at once.
    menuButton->setPopupMode(QToolButton::InstantPopup);
    menuButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    programBar->addWidget(menuButton);

    // Second bar: the headers' navigator and update bar, then the report actions.
    QToolBar* headerBar = createUpdateBar(report_.qrHeader, [this] { newReport(); });
    headerBar->setObjectName(QStringLiteral("IB_UpdateBar1"));
    addToolBarBreak();  // each bar gets a row of its own in the narrow portrait window
    headerBar->addSeparator();
    for (QAction* action : {acDrucken, acSenden, acCheckUpdates, acScheibe})
        addWithText(headerBar, action);
    addToolBar(headerBar);
}

// Serves the header and both teams with the same buttons. Only inserting differs between them and
// is passed in; the rest goes straight to the dataset. Each button runs through guarded.
QToolBar* TfrErgebnismeldung::createUpdateBar(LiveDataset& dataset,
                                              const std::function<void()>& insert) {
    auto* bar = new QToolBar;
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Small images, so the report actions beside the header's buttons fit the window's width.
    bar->setIconSize(QSize(16, 16));
    // The helper takes its surroundings by reference and is used only during this call. The
    // handler inside it stays connected much longer and so copies `run`.
    auto add = [&](const char* theme, QStyle::StandardPixmap fallback, const QString& hint,
                   const std::function<void()>& run) {
        QAction* action = bar->addAction(ThemeIcon(theme, fallback), hint);
        action->setToolTip(hint);
        connect(action, &QAction::triggered, this, [this, run] { guarded(run); });
        return action;
    };
    // The handlers keep this pointer, so the dataset has to live as long as the bar; the ones
    // passed in come from report_.
    LiveDataset* rows = &dataset;
    add("go-first", QStyle::SP_MediaSkipBackward, QStringLiteral("Erster Datensatz"),
        [rows] { rows->first(); });
    add("go-previous", QStyle::SP_MediaSeekBackward, QStringLiteral("Vorheriger Datensatz"),
        [rows] { rows->prior(); });
    add("go-next", QStyle::SP_MediaSeekForward, QStringLiteral("Nächster Datensatz"),
        [rows] { rows->next(); });
    add("go-last", QStyle::SP_MediaSkipForward, QStringLiteral("Letzter Datensatz"),
        [rows] { rows->last(); });
    bar->addSeparator();
    add("document-edit", QStyle::SP_FileDialogDetailedView, QStringLiteral("Bearbeiten"),
        [rows] { rows->edit(); });
    add("list-add", QStyle::SP_FileDialogNewFolder, QStringLiteral("Neuanlage"), insert);
    add("list-remove", QStyle::SP_TrashIcon, QStringLiteral("Löschen"), [rows] { rows->remove(); });
    add("document-save", QStyle::SP_DialogSaveButton, QStringLiteral("Speichern"),
        [rows] { rows->post(); });
    add("edit-undo", QStyle::SP_DialogCancelButton, QStringLiteral("Abbrechen"),
        [rows] { rows->cancel(); });
    add("view-refresh", QStyle::SP_BrowserReload, QStringLiteral("Aktualisieren"),
        [rows] { rows->refresh(); });
    return bar;
}

QWidget* TfrErgebnismeldung::createHeaderPanel() {
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("pnHeader"));
    panel->setFixedHeight(153);
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);

    IB_Edit1 = readOnlyField(QStringLiteral("IB_Edit1"));
    QFont bold = IB_Edit1->font();
    bold.setBold(true);
    IB_Edit1->setFont(bold);
    IB_Edit1->setAlignment(Qt::AlignCenter);
    setBackground(IB_Edit1, kLightBlue);
    // The field compares with its earliest date to know whether it is blank; loadHeaderFields and
    // the handler below use the same date for a missing match day.
    IB_Date1 = new MatchDayEdit(clock_);
    IB_Date1->setObjectName(QStringLiteral("IB_Date1"));
    IB_Date1->setCalendarPopup(true);
    IB_Date1->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    edGesendet = readOnlyField(QStringLiteral("edGesendet"));
    edUnterzeichnen = new QLineEdit;
    edUnterzeichnen->setObjectName(QStringLiteral("edUnterzeichnen"));
    IB_Edit9 = readOnlyField(QStringLiteral("IB_Edit9"));
    IB_Edit2 = readOnlyField(QStringLiteral("IB_Edit2"));
    IB_CheckBox3 = new QCheckBox(QStringLiteral("Heimmannschaft nicht angetreten"));
    IB_CheckBox2 = new QCheckBox(QStringLiteral("Gastmannschaft nicht angetreten"));
    IB_CheckBox1 = new QCheckBox(QStringLiteral("Zentelwertung"));
    // Display only: the value comes from the header row, and no handler below writes this box
    // back.
    IB_CheckBox1->setEnabled(false);
    for (QCheckBox* box : {IB_CheckBox3, IB_CheckBox2, IB_CheckBox1})
        box->setToolTip(QStringLiteral("Mannschaft ist nicht angetreten"));
    IB_Memo1 = new QPlainTextEdit;
    IB_Memo1->setObjectName(QStringLiteral("IB_Memo1"));

    auto label = [](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text);
        l->setBuddy(buddy);
        return l;
    };
    grid->addWidget(label(QStringLiteral("Durchgang"), IB_Edit1), 0, 0);
    grid->addWidget(IB_Edit1, 0, 1);
    grid->addWidget(label(QStringLiteral("Wettkampftag"), IB_Date1), 1, 0);
    grid->addWidget(IB_Date1, 1, 1);
    grid->addWidget(label(QStringLiteral("Gesendet am"), edGesendet), 2, 0);
    grid->addWidget(edGesendet, 2, 1);
    grid->addWidget(label(QStringLiteral("Erfasst durch"), edUnterzeichnen), 3, 0);
    grid->addWidget(edUnterzeichnen, 3, 1);
    grid->addWidget(label(QStringLiteral("Liga"), IB_Edit9), 0, 2);
    grid->addWidget(IB_Edit9, 0, 3);
    grid->addWidget(label(QStringLiteral("Gruppe"), IB_Edit2), 1, 2);
    grid->addWidget(IB_Edit2, 1, 3);
    grid->addWidget(IB_CheckBox3, 2, 2, 1, 2);
    grid->addWidget(IB_CheckBox2, 3, 2, 1, 2);
    grid->addWidget(IB_CheckBox1, 4, 2, 1, 2);
    grid->addWidget(label(QStringLiteral("Bemerkung"), IB_Memo1), 4, 0);
    // The remark spans rows 4 and 5, so that it gets more height than the single-line fields above
    // it.
    grid->addWidget(IB_Memo1, 4, 1, 2, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    // dateChanged also comes when loadHeaderFields sets the date; setHeaderValue ignores it then
    // because of loading_. The earliest date is written as null, the counterpart of the blank
    // display.
    connect(IB_Date1, &QDateEdit::dateChanged, this, [this](const QDate& date) {
        setHeaderValue(IB_Date1, column::WETTKAMPFTAG,
                       date == IB_Date1->minimumDate() ? QVariant() : QVariant(date));
    });
    // textEdited comes only from the user's typing and not from setText. An emptied field is
    // stored as null and not as an empty text.
    connect(edUnterzeichnen, &QLineEdit::textEdited, this, [this](const QString& text) {
        setHeaderValue(edUnterzeichnen, column::UNTERZEICHNET,
                       text.isEmpty() ? QVariant() : QVariant(text));
    });
    // Stored with Windows line ends: "a\nb" becomes "a\r\nb", and loadHeaderFields turns it back
    // for display. textChanged also comes from setPlainText, which loading_ catches.
    connect(IB_Memo1, &QPlainTextEdit::textChanged, this, [this] {
        setHeaderValue(IB_Memo1, column::BEMERKUNG,
                       IB_Memo1->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
    });
    // clicked comes only from the user, so setChecked in loadHeaderFields writes nothing. The
    // column holds "J" or "N".
    for (const auto& [box, column] : {std::pair{IB_CheckBox3, "HEIM_NICHTANGETRETTEN"},
                                      std::pair{IB_CheckBox2, "GAST_NICHTANGETRETTEN"}})
        connect(box, &QCheckBox::clicked, this, [this, box = box, column = column](bool on) {
            setHeaderValue(box, QLatin1String(column),
                           on ? QStringLiteral("J") : QStringLiteral("N"));
        });
    return panel;
}

// Builds either team from the same code. Apart from names and captions, the side decides which
// dataset, actions and members are used, so a change here affects both teams alike.
QGroupBox* TfrErgebnismeldung::createTeamGroup(Side side) {
    const bool home = side == Side::Heim;
    auto* group =
        new QGroupBox(home ? QStringLiteral("Heim-Mannschaft") : QStringLiteral("Gast-Mannschaft"));
    group->setObjectName(home ? QStringLiteral("gbHeim") : QStringLiteral("gbGast"));
    auto* layout = new QVBoxLayout(group);
    QLineEdit* team = readOnlyField(home ? QStringLiteral("edHeimMannschaft")
                                         : QStringLiteral("edGastMannschaft"));
    layout->addWidget(team);

    // Inserting goes through newRow, which also fills the start of the pass number and opens the
    // editor.
    QToolBar* bar = createUpdateBar(report_.rows(side), [this, side] { newRow(side); });
    bar->setObjectName(home ? QStringLiteral("IB_UpdateBar2") : QStringLiteral("IB_UpdateBar3"));
    bar->addSeparator();
    addWithText(bar, home ? acHeimSchuetzeSuchen : acGastSchuetzeSuchen);
    addWithText(bar, home ? acHeimAuswertung : acGastAuswertung);
    layout->addWidget(bar);

    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    const Qt::Alignment centre = Qt::AlignCenter;
    // The positions matter beyond this list: 0 is the pass number for newRow and passNrColumnExit,
    // 1 is stretched, and 2 and 3 are the partial results that are shown or hidden. A column
    // inserted before them means changing those places too.
    QList<GridColumn> columns = {
        {column::PASSNR, QStringLiteral("PassNr"), QString(), 70, right},
        {column::SCHUETZE, QStringLiteral("Schütze"), QString(), -1},
        {column::PRAEZISSION, QStringLiteral("Präz."), QString(), 49, right},
        {column::DUELL, QStringLiteral("Duell"), QString(), 49, right},
        {column::RINGE, QStringLiteral("Ringe"), QString(), 49, right},
        {column::AK, column::AK, QStringLiteral("Außer Kokurrenz"), 32, centre},
        {column::ST, column::ST, QStringLiteral("Stamm-Schütze"), 32, centre},
        {column::MW, column::MW, QStringLiteral("Mannschaftswertung"), 32, centre},
        {column::SE, column::SE, QStringLiteral("Streichergebnis"), 32, centre},
        {column::SCHEIBENNR, QStringLiteral("1.ScheibenNr"),
         QStringLiteral("ScheibenNr der ersten Scheibe (optional)"), 70, right},
    };
    // The model is a child of the window and not of the view, which is why the destructor deletes
    // it separately, after the grids.
    auto* model = new DatasetTableModel(report_.rows(side), columns, this);
    auto* view = new DatasetGrid(model);
    view->setObjectName(home ? QStringLiteral("grHeim") : QStringLiteral("grGast"));
    view->setTabThroughColumns(true);
    view->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    // Columns 2 and 3 stay hidden until showEvaluationType knows how the open report is evaluated.
    view->setColumnHidden(2, true);
    view->setColumnHidden(3, true);
    if (!home)
        view->setToolTip(QStringLiteral("Ausser Kokurenz"));
    layout->addWidget(view, 1);

    auto* resultRow = new QHBoxLayout;
    resultRow->addStretch();
    resultRow->addWidget(new QLabel(home ? QStringLiteral("Heim-Mannschaftsergebnis")
                                         : QStringLiteral("Gast-Mannschaftsergebnis")));
    QLineEdit* result =
        readOnlyField(home ? QStringLiteral("edHeimRinge") : QStringLiteral("edGastRinge"));
    result->setAlignment(Qt::AlignRight);
    result->setMaximumWidth(90);
    resultRow->addWidget(result);
    layout->addLayout(resultRow);

    (home ? heimModel_ : gastModel_) = model;
    (home ? grHeim : grGast) = view;
    (home ? edHeimMannschaft : edGastMannschaft) = team;
    (home ? edHeimRinge : edGastRinge) = result;

    // Without the prefill, typing into a stored row takes nothing: the user is told why.
    connect(view, &DatasetGrid::typedWithoutEdit, this, [this] {
        sbText->setText(QStringLiteral(
            "Die Zeile ist nicht in Bearbeitung: Bitte zuerst auf Bearbeiten klicken."));
    });
    // The selection model exists only once the view has its model, and another model would bring a
    // new one without this connection. The signal gives the old and the new cell, both needed to
    // see that the pass number was left.
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this, side](const QModelIndex& current, const QModelIndex& previous) {
                passNrColumnExit(side, current, previous);
            });
    return group;
}

void TfrErgebnismeldung::createStatusBar() {
    auto* internetPanel = new QWidget;
    internetPanel->setFixedWidth(70);
    auto* internetRow = new QHBoxLayout(internetPanel);
    internetRow->setContentsMargins(0, 0, 0, 0);
    internetRow->setSpacing(3);
    sbInternetSymbol = new QLabel;
    sbInternetSymbol->setObjectName(QStringLiteral("sbInternetSymbol"));
    sbInternet = new QLabel(QStringLiteral("Internet"));
    sbInternet->setObjectName(QStringLiteral("sbInternet"));
    internetRow->addWidget(sbInternetSymbol);
    internetRow->addWidget(sbInternet, 1);
    // Starts with the offline symbol; the internet check corrects it once it reports. The call
    // needs sbInternetSymbol, created just above.
    showOnline(false);
    sbProgress = new QProgressBar;
    sbProgress->setFixedWidth(100);
    sbProgress->setTextVisible(false);
    sbText = new QLabel;
    sbText->setObjectName(QStringLiteral("sbText"));
    sbText->setMinimumWidth(220);
    sbText->setStyleSheet(QStringLiteral("color: blue"));
    statusBar()->addWidget(internetPanel);
    statusBar()->addWidget(sbProgress);
    statusBar()->addWidget(sbText, 1);
    // The send action refers to this window only when it runs, so it is enough that it exists
    // before the first click.
    sendeprotokoll = new TfrSendeprotokoll(this);
    OpenProtocolOnCtrlDoubleClick(statusBar(), *sendeprotokoll, this);
}

// Returns false when the login was left or the upgrade of the database ended the program. A season
// that could not be opened still gives true: the window then appears with little more than a new
// login to offer.
bool TfrErgebnismeldung::FormCreate(const std::optional<Login>& login) {
    // The old program file an update left behind.
    const QString oldProgram = QCoreApplication::applicationFilePath() + QLatin1Char('_');
    if (QFile::exists(oldProgram))
        QFile::remove(oldProgram);

    if (!(login ? openSeason(*login) : acAnmeldungExecute()))
        return false;

    SettingsStore store;
    // setChecked emits toggled but not triggered, so the handlers do not run by themselves. Where
    // the stored value differs from the state built in the constructor, they are called below.
    acOrientation->setChecked(store.read(setting::Orientation));
    acHintDeaktivieren->setChecked(store.read(setting::Hint));
    if (acOrientation->isChecked())
        SetOrientation();
    if (!acHintDeaktivieren->isChecked())
        SetHint();
    acSTVorbelegen->setChecked(store.read(setting::STVorbelegen));
    heimModel_->setAutoEdit(acSTVorbelegen->isChecked());
    gastModel_->setAutoEdit(acSTVorbelegen->isChecked());
    return true;
}

// Three cases: without open queries neither kind of evaluation is offered; manual evaluation shows
// its two actions and the partial result columns; otherwise the target window is offered. The
// report is asked only when its header is open.
void TfrErgebnismeldung::showEvaluationType() {
    const bool open = report_.qrHeader.isOpen();
    const bool manual = open && report_.evaluationActionsShown();
    acHeimAuswertung->setVisible(manual);
    acGastAuswertung->setVisible(manual);
    acScheibe->setVisible(open && !manual);
    // The column numbers come from the home model for both grids, which holds because
    // createTeamGroup gives both the same columns.
    for (QTableView* view : {grHeim, grGast}) {
        view->setColumnHidden(heimModel_->columnIndex(column::PRAEZISSION), !manual);
        view->setColumnHidden(heimModel_->columnIndex(column::DUELL), !manual);
    }
}

bool TfrErgebnismeldung::postPendingEdits() {
    // Starts as false, so that storing cut short by an exception counts as refused for the
    // callers.
    bool posted = false;
    guarded([&] { posted = report_.PostPendingEdits(); });
    return posted;
}

// The target windows go first, because they work with the data module and call back into the
// report. The list from findChildren is a copy, so deleting children inside the loop does not
// disturb it.
void TfrErgebnismeldung::closeSeason() {
    for (TfrScheibe* target : findChildren<TfrScheibe*>()) {
        target->close();
        delete target;
    }
    report_.CloseQueries();
}

bool TfrErgebnismeldung::acAnmeldungExecute() {
    // Nothing typed is lost, and nothing of the old file stays on screen or can be written
    // against the new connection with the old file's keys.
    if (!postPendingEdits())
        return false;
    closeSeason();
    // With the queries closed, this hides the evaluation actions, the target action and the
    // partial results of the old season.
    showEvaluationType();
    setWindowTitle(QString());

    // The login starts with the values of the present one. The dialog changes only this copy, and
    // the data module takes the numbers over in openSeason once they are confirmed.
    Login login{dm_.VereinNr, dm_.MannschaftNr, dm_.VereinKurzname};
    if (!loginDialog(this, dm_, login.vereinNr, login.mannschaftNr, login.kurzname)) {
        // quit() works only while the event loop runs; at the start it is the returned false that
        // tells FormCreate's caller to stop.
        QCoreApplication::quit();  // no login, no program
        return false;
    }
    return openSeason(login);
}

// Three outcomes: opened, with everything enabled; not opened, with only the way to a new login or
// out; or ended by the upgrade. Only the last returns false.
bool TfrErgebnismeldung::openSeason(const Login& login) {
    dm_.VereinNr = login.vereinNr;
    dm_.MannschaftNr = login.mannschaftNr;
    dm_.VereinKurzname = login.kurzname;
    bool opened = false;
    if (dm_.IsConnected()) {
        bool upgraded = true;
        guarded([&] {
            // The test of UpdateLaeuft comes first, so no upgrade is begun while it is set. The
            // queries open only after the upgrade, so they meet the tables in their new form.
            if (!dm_.UpdateLaeuft &&
                dm_.UpdateDBToActualVersion() == Tdm1::UpgradeOutcome::Terminate) {
                upgraded = false;
                return;
            }
            report_.OpenQueries();
            // Reached only when OpenQueries did not throw; until then the season counts as not
            // opened.
            opened = true;
        });
        if (!upgraded) {
            QCoreApplication::quit();
            return false;
        }
    }
    if (!opened)
        report_.CloseQueries();  // what opened before a failure shows nothing of the file
    enableWork(opened);
    showEvaluationType();
    // A file that could not be opened shows no season in the title either.
    setWindowTitle(report_.qrHeader.isOpen() ? report_.WindowTitle() : QString());
    return true;
}

// Direct children are the actions made in createActions. The navigator buttons belong to their
// bars and are switched through these, including the bars inside the team groups. The new login
// stays possible, as it is the way out of a season that failed to open.
void TfrErgebnismeldung::enableWork(bool seasonOpen) {
    for (QAction* action : findChildren<QAction*>(Qt::FindDirectChildrenOnly))
        action->setEnabled(seasonOpen || action == acAnmeldung || action == acBeenden);
    // The record bars; the program menu's button stays for the two actions left.
    for (QToolBar* bar : findChildren<QToolBar*>())
        bar->setEnabled(seasonOpen || bar->objectName() == QLatin1String("tbProgramm"));
    centralWidget()->setEnabled(seasonOpen);
}

// The prefill setting concerns the report, which fills in the shooters, and both grids, where it
// lets typing start an edit without a click on "Bearbeiten". All three have to agree.
void TfrErgebnismeldung::acSTVorbelegenExecute() {
    report_.setPrefillRegularShooters(acSTVorbelegen->isChecked());
    heimModel_->setAutoEdit(acSTVorbelegen->isChecked());
    gastModel_->setAutoEdit(acSTVorbelegen->isChecked());
}

// Fits the window to the screen, turns the team layout and centres the result. On a free area of
// 1920 x 1080 starting at 0, 0, a window 726 high becomes 1006 x 726 in landscape and goes to x =
// 960 - 503 = 457 and y = 540 - 363 = 177.
void TfrErgebnismeldung::SetOrientation() {
    const QRect screen = screenGeometry();
    QSize size = this->size();
    if (screen.height() < size.height())
        size.setHeight(screen.height());
    if (screen.width() < size.width())
        size.setWidth(screen.width());
    if (acOrientation->isChecked()) {
        // On a screen no wider than this, the window keeps its width, already cut to the screen
        // above.
        if (screen.width() > 1006)
            size.setWidth(1006);
        teamsLayout_->setDirection(QBoxLayout::LeftToRight);
        // setFixedHeight had set both the smallest and the largest height to 241. Both have to be
        // released, or the home group would stay that low beside the guest group.
        gbHeim->setMinimumHeight(0);
        gbHeim->setMaximumHeight(QWIDGETSIZE_MAX);
        gbHeim->setFixedWidth(495);
    } else {
        teamsLayout_->setDirection(QBoxLayout::TopToBottom);
        // The counterpart for the upright layout: the fixed width of 495 is released before the
        // height is fixed.
        gbHeim->setMinimumWidth(0);
        gbHeim->setMaximumWidth(QWIDGETSIZE_MAX);
        gbHeim->setFixedHeight(241);
        if (screen.width() > 560)
            size.setWidth(560);
    }
    resize(size);
    move(screen.x() + screen.width() / 2 - size.width() / 2,
         screen.y() + screen.height() / 2 - size.height() / 2);
    // A settings file that cannot be written says so itself; the choice holds for this run.
    static_cast<void>(SettingsStore().write(setting::Orientation, acOrientation->isChecked()));
}

void TfrErgebnismeldung::SetHint() {
    // Tool tips follow the check mark (the event filter swallows them while it is off).
    static_cast<void>(SettingsStore().write(setting::Hint, acHintDeaktivieren->isChecked()));
}

// One column number serves both grids, as they are built from the same column list.
void TfrErgebnismeldung::SetSTVisible() {
    const bool visible = report_.stVisible();
    const int st = heimModel_->columnIndex(column::ST);
    grHeim->setColumnHidden(st, !visible);
    grGast->setColumnHidden(st, !visible);
}

void TfrErgebnismeldung::loadHeaderFields() {
    // Setting the date and the remark emits the same signals as typing. While this is true,
    // setHeaderValue ignores them; otherwise showing a report would already put it in edit state.
    loading_ = true;
    LiveDataset& header = report_.qrHeader;
    const bool any = !header.isEmpty();
    // Gives an empty text when there is no report, so the fields are blanked by the same lines
    // that fill them.
    auto text = [&](const char* column) {
        return any ? DatasetTableModel::DisplayText(header.value(QLatin1String(column)))
                   : QString();
    };
    IB_Edit1->setText(text("DURCHGANGNR"));
    // The field that has just started an edit keeps its input, as the dataset does not hold the
    // new value yet.
    if (typingIn_ != IB_Date1) {
        const QDate day = any ? header.value(column::WETTKAMPFTAG).toDate() : QDate();
        // A missing match day is set as the earliest date, which the field shows as blank.
        IB_Date1->setDate(day.isValid() ? day : IB_Date1->minimumDate());
    }
    edGesendet->setText(text("GESENDET"));
    // Compared first, because setText moves the cursor to the end even when the text is the same.
    if (typingIn_ != edUnterzeichnen && edUnterzeichnen->text() != text("UNTERZEICHNET"))
        edUnterzeichnen->setText(text("UNTERZEICHNET"));
    IB_Edit9->setText(text("LIGA"));
    IB_Edit2->setText(text("GRUPPE"));
    IB_CheckBox3->setChecked(any && header.flag(column::HEIM_NICHTANGETRETTEN));
    IB_CheckBox2->setChecked(any && header.flag(column::GAST_NICHTANGETRETTEN));
    IB_CheckBox1->setChecked(any && header.flag(column::ZENTELWERTUNG));
    // Line ends are brought to the form toPlainText uses, so that showRemark can compare the two
    // texts directly.
    if (typingIn_ != IB_Memo1)
        showRemark(text("BEMERKUNG").replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    edHeimMannschaft->setText(text("HEIM_MANNSCHAFT"));
    edGastMannschaft->setText(text("GAST_MANNSCHAFT"));
    edHeimRinge->setText(text("HEIM_RINGE"));
    edGastRinge->setText(text("GAST_RINGE"));
    // The sent field is shaded while the report counts as sent and otherwise goes back to the
    // normal background.
    setBackground(edGesendet, report_.isSent() ? kLightBlue : QColor());
    colourHeaderFields();
    loading_ = false;
}

// Replaces the text only when it differs, because setPlainText puts the cursor at the start and
// clears the undo history.
void TfrErgebnismeldung::showRemark(const QString& remark) {
    const QString shown = IB_Memo1->toPlainText();
    if (shown == remark)
        return;
    // A stamp put in front of the text keeps the cursor where the user was typing.
    const int fromEnd = int(shown.size()) - IB_Memo1->textCursor().position();
    IB_Memo1->setPlainText(remark);
    if (remark.endsWith(shown)) {
        QTextCursor cursor = IB_Memo1->textCursor();
        // The cursor is kept by its distance from the end. With "abc" shown and the cursor after
        // the a, fromEnd is 3 - 1 = 2; if the new text is "X abc", the position is 5 - 2 = 3,
        // again after the a.
        cursor.setPosition(int(remark.size()) - fromEnd);
        IB_Memo1->setTextCursor(cursor);
    }
}

// Gives the editable header fields the colour of the record's state, so that an edit under way is
// visible. Called for every change of state, also without new values.
void TfrErgebnismeldung::colourHeaderFields() {
    const QColor colour = RecordStateColour(report_.qrHeader.state());
    for (QWidget* field : std::initializer_list<QWidget*>{IB_Date1, edUnterzeichnen, IB_Memo1})
        setBackground(field, colour);
}

// The way of every header input into the dataset: ignore what the program set itself, bring the
// row into edit state, then write the value. Without a report there is nothing to write to.
void TfrErgebnismeldung::setHeaderValue(QWidget* input, const QString& column,
                                        const QVariant& value) {
    LiveDataset& header = report_.qrHeader;
    if (loading_ || header.isEmpty())
        return;
    // Starting the edit may ask about a sent report and read the header again; the field the
    // user types in keeps what was typed meanwhile.
    typingIn_ = input;
    bool started = false;
    guarded([&] { started = header.edit(); });
    // Reset before the refusal is handled, so that loadHeaderFields then overwrites this field too
    // and the refused input disappears.
    typingIn_ = nullptr;
    if (!started) {
        loadHeaderFields();  // refused: show the stored values again
        return;
    }
    guarded([&] { header.setValue(column, value); });
}

// Runs under guarded through the header's insert button, so an error while the fixtures are read
// is handled there. The id is 0 when the user left the selection, and NewReport gets it even then.
void TfrErgebnismeldung::newReport() {
    const int id = selectionDialog(this, dm_, dm_.VereinNr, dm_.MannschaftNr, dm_.VereinKurzname);
    // With prefilled shooters only the results remain to be typed, so the cursor goes to the first
    // result of the first row.
    if (report_.NewReport(id) && acSTVorbelegen->isChecked() && !report_.qrHeim.isEmpty()) {
        grHeim->setFocus();
        grHeim->setCurrentIndex(heimModel_->index(0, firstResultColumn()));
    }
}

void TfrErgebnismeldung::newRow(Side side) {
    if (!report_.rows(side).insert())
        return;
    // The new row starts with the region's pass number prefix; the user types the rest.
    QTableView* view = grid(side);
    // Set before the editor opens, because the editor takes its text from the model.
    report_.rows(side).setValue(column::PASSNR, report_.PassNrPrefix());
    const QModelIndex passNr = view->model()->index(report_.rows(side).currentIndex(), 0);
    view->setFocus();
    view->setCurrentIndex(passNr);
    view->edit(passNr);
    // An editor opens with its text selected, and the first key would replace the prefix. Without
    // the selection and with the cursor at the end, a prefix 12 and the typed 345 give 12345.
    if (auto* editor = view->focusWidget(); editor && editor != view)
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->deselect(), line->end(false);
}

void TfrErgebnismeldung::searchShooter(Side side) {
    guarded([&] {
        if (!report_.CanSearchShooter(side))
            return;
        // The search is limited to the club that the header names for this side, which need not be
        // the club logged in.
        const QString club = side == Side::Heim ? column::HEIM_VEREINSNR : column::GAST_VEREINSNR;
        const std::optional<int> passNr =
            searchDialog(this, dm_, report_.qrHeader.value(club).toInt());
        if (!passNr)
            return;
        // After a shooter was taken over, the user goes on with the results of the row the dataset
        // now stands on.
        if (report_.ApplySearchResult(side, *passNr)) {
            QTableView* view = grid(side);
            view->setFocus();
            view->setCurrentIndex(
                view->model()->index(report_.rows(side).currentIndex(), firstResultColumn()));
        }
    });
}

// With manual evaluation column 2 is visible and comes first; otherwise it is the total, at index
// 4. The home grid answers for both, since showEvaluationType switches the columns in both alike.
int TfrErgebnismeldung::firstResultColumn() const {
    return grHeim->isColumnHidden(2) ? heimModel_->columnIndex(column::RINGE) : 2;
}

void TfrErgebnismeldung::passNrColumnExit(Side side, const QModelIndex& current,
                                          const QModelIndex& previous) {
    const LiveDataset::State state = report_.rows(side).state();
    // Checked only when the pass number of a row being edited or inserted is left. Moving up or
    // down inside column 0 does not count. checkingColumn_ stops the setCurrentIndex calls below,
    // which raise the same signal, from starting the check again.
    if (checkingColumn_ || !previous.isValid() || previous.column() != 0 || current.column() == 0 ||
        (state != LiveDataset::State::Edit && state != LiveDataset::State::Insert))
        return;
    checkingColumn_ = true;
    guarded([&] {
        QTableView* view = grid(side);
        if (!report_.PassNrColumnExit(side)) {
            // A refused number takes the user back to the cell just left, so that it can be
            // corrected.
            view->setCurrentIndex(view->model()->index(previous.row(), 0));
            return;
        }
        // The row is taken from the dataset and not from `previous`, so the cursor follows the
        // record itself.
        if (report_.rows(side).state() == LiveDataset::State::Browse)  // posted
            view->setCurrentIndex(
                view->model()->index(report_.rows(side).currentIndex(), firstResultColumn()));
    });
    checkingColumn_ = false;
}

bool TfrErgebnismeldung::eventFilter(QObject* watched, QEvent* event) {
    // Stands before the test for the window, so hints disappear in the dialogs as well.
    if (event->type() == QEvent::ToolTip && !acHintDeaktivieren->isChecked())
        return true;  // hints switched off
    if (event->type() != QEvent::KeyPress)
        return QMainWindow::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(watched);
    // Enter is taken over only in this window and only at the widget with the focus. An unhandled
    // key is passed up from parent to parent and would otherwise be seen here several times.
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || !widget ||
        widget->window() != this || widget != QApplication::focusWidget())
        return QMainWindow::eventFilter(watched, event);
    const bool backwards = key->modifiers() & Qt::ShiftModifier;
    if (qobject_cast<QPlainTextEdit*>(widget) ||
        qobject_cast<QPlainTextEdit*>(widget->parentWidget()))
        return false;  // a line break in the remark
    // An open cell editor is a descendant of its grid, so both the grid and the editor lead here.
    for (DatasetGrid* view : {grHeim, grGast}) {
        if (widget == view || view->isAncestorOf(widget)) {
            if (!view->commitEditor())
                return true;  // not a value: the editor stays open with the text
            // Closing the editor must not leave the focus elsewhere, or the next digit would miss
            // the grid.
            view->setFocus();
            view->moveToNextColumn(backwards);  // at the first or last column Enter stays
            return true;
        }
    }
    // In the other fields Enter acts like Tab, and Shift+Enter goes back. The key is used up here,
    // so the field itself no longer sees it.
    focusNextPrevChild(!backwards);
    return true;
}

// Refuses while messages are being fetched or when pending input cannot be stored. Updates also
// close the window this way.
void TfrErgebnismeldung::closeEvent(QCloseEvent* event) {
    if (dm_.NachrichtenAbruf) {
        interaction().showMessage(
            QStringLiteral("Das Programm kann jetzt nicht beendet werden.\r\n"
                           "Es werden neue Nachrichten abgerufen.\r\nBitte um etwas Gedellt."));
        event->ignore();
        return;
    }
    // A typed result is stored before the program ends; a refused one stays on screen.
    if (!postPendingEdits()) {
        event->ignore();
        return;
    }
    // Only now is the end certain; stopping earlier would leave a refused close without further
    // online checks.
    internetCheck_->stop();
    event->accept();
}

void TfrErgebnismeldung::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Show events can come more than once, for example after hiding; the internet check must be
    // started only the first time.
    if (!shown_) {
        shown_ = true;
        internetCheck_->start();
    }
}

void TfrErgebnismeldung::connectOnlineServices() {
    // The poll has to exist before the internet check, which receives a reference to it. Both work
    // with the data module, so they belong to the running session of this window.
    poll_ = std::make_unique<OnlinePoll>(dm_, LeagueServerOf(ini_, ProgramVersion()), clock_);
    // Two things are needed: nothing speaks against replacing the program, and the settings hold a
    // readable key. The poll gets a function and not a fixed answer, so the state is looked up
    // anew with each question.
    poll_->programUpdateInstallable = [this] {
        return ProgramUpdateRefusal(updatedProgram).isEmpty() &&
               DecodeUpdateKey(ini_.UpdatePublicKey).has_value();
    };
    internetCheck_ = std::make_unique<InternetCheck>(ConnectivityProbe(ini_.ProbeAddress), *poll_);
    updateCheck_ = std::make_unique<UpdateCheck>(dm_, LeagueServerOf(ini_, ProgramVersion()));
    connect(updateCheck_.get(), &UpdateCheck::finished, this,
            [this](const UpdateOffer& offer) { guarded([this, offer] { offerUpdates(offer); }); });
    notification_ = new MessageNotification(this);
    connect(internetCheck_.get(), &InternetCheck::onlineChanged, this,
            &TfrErgebnismeldung::showOnline);
    // The poll can notice a lost connection before the next internet check and changes the same
    // symbol.
    connect(poll_.get(), &OnlinePoll::wentOffline, this, [this] { showOnline(false); });
    connect(poll_.get(), &OnlinePoll::certificateRefused, this,
            [this](const QString& text) { guarded([text] { ShowInfo(text); }); });
    connect(internetCheck_.get(), &InternetCheck::statusText, sbText, &QLabel::setText);
    connect(poll_.get(), &OnlinePoll::statusText, sbText, &QLabel::setText);
    connect(poll_.get(), &OnlinePoll::messageProgress, this,
            [this](int, qint64 received, qint64 total) {
                // An unknown size shows a running bar.
                sbProgress->setRange(0, total > 0 ? int(std::min<qint64>(total, INT_MAX)) : 0);
                // The bar counts in int while the sizes are 64 bits wide. A value of 3000000000 is
                // held at INT_MAX, 2147483647, instead of overflowing.
                sbProgress->setValue(int(std::min<qint64>(received, INT_MAX)));
            });
    // Without files the display is cleared at once. With files it stays until the notification is
    // closed, whose signal then calls resetMessageProgress.
    connect(poll_.get(), &OnlinePoll::messagesDownloaded, this, [this](const QStringList& files) {
        if (files.isEmpty())
            resetMessageProgress();
        else
            notification_->ShowMessages(files);
    });
    connect(notification_, &MessageNotification::closed, this,
            &TfrErgebnismeldung::resetMessageProgress);
    connect(notification_, &MessageNotification::openRequested, this, [this](const QString& file) {
        guarded([this, file] { ShowMessagesViewer(this, file); });
    });
}

void TfrErgebnismeldung::acCheckUpdatesExecute() {
    // From here on the symbol no longer changes: the update ends the program.
    internetCheck_->stop();
    // The answer comes later through the finished signal, which leads to offerUpdates.
    updateCheck_->start();
}

void TfrErgebnismeldung::offerUpdates(const UpdateOffer& offer) {
    // Logged before anything else is decided, so an error is recorded both when the lookup failed
    // and when it still found updates.
    if (!offer.errorText.isEmpty())
        AppendErrorLog(OnlineErrorLog(), EscapeControlCharacters(offer.errorText), clock_.now());
    // Stops here because "no updates" would be a wrong message after a failed lookup.
    if (offer.lookupFailed)
        return;
    if (offer.programUpdate.isEmpty() && offer.dataUpdate.isEmpty()) {
        ShowInfo(QStringLiteral("Es sind keine Updates verfügbar."));
        return;
    }
    // The program update comes first; where it cannot be installed, the pass data still can.
    if (!offer.programUpdate.isEmpty() && offerProgramUpdate(offer.programUpdate))
        return;
    if (offer.dataUpdate.isEmpty())
        return;
    // Only the closing slash is added; a separator between the root and the season path has to
    // come with one of these two values.
    PackageUpdate update(dm_, PassDataFtpServer(ini_),
                         ini_.DataFtpRoot + dm_.SaisonPfad + QLatin1Char('/'));
    ShowUpdateDialog(this, update, offer.dataUpdate);
    // After an update the program ends; the user starts it again for the next package.
    close();
}

// False when the program update cannot be installed here (the user was told why).
bool TfrErgebnismeldung::offerProgramUpdate(const QList<UpdateFile>& files) {
    // Without a key the origin of a package cannot be checked. This is settled before anything is
    // closed or loaded, and false lets the pass data update go ahead.
    const std::optional<QByteArray> key = DecodeUpdateKey(ini_.UpdatePublicKey);
    if (!key) {
        ShowInfo(QStringLiteral(
            "Ein Programmupdate steht bereit, kann aber nicht auf seine Herkunft geprüft werden: "
            "In Security.INI ist kein Schlüssel der Ligaleitung eingetragen (DatenUpdate, "
            "UpdatePublicKey).\r\nEs wird nicht installiert. Bitte wenden Sie sich an die "
            "Ligaleitung."));
        return false;
    }
    PackageUpdate update(updatedProgram, *key, ProgramUpdateFtpServer(ini_),
                         kProgramUpdateFtpFolder);
    // Asked while the season is still open, so that a refusal changes nothing in the user's work.
    if (const QString refused = update.refusal(); !refused.isEmpty()) {
        ShowInfo(refused);
        return false;
    }
    // The season is closed while the program is replaced; what was typed is stored first, and
    // a refused row stays on screen with nothing updated.
    if (!postPendingEdits())
        return true;
    closeSeason();
    // Comes after closeSeason, so that no target window or query still uses the connection.
    dm_.Disconnect();
    ShowUpdateDialog(this, update, files);
    close();
    // True means dealt with, whatever the dialog brought: offerUpdates must not go on to the pass
    // data, since the database is no longer connected.
    return true;
}

void TfrErgebnismeldung::showOnline(bool online) {
    sbInternetSymbol->setPixmap(
        (online ? ThemeIcon("network-transmit-receive", QStyle::SP_DriveNetIcon)
                : ThemeIcon("network-offline", QStyle::SP_BrowserStop))
            .pixmap(16, 16));
    sbInternetSymbol->setToolTip(online ? QStringLiteral("Internetverbindung besteht")
                                        : QStringLiteral("Keine Internetverbindung"));
}

void TfrErgebnismeldung::resetMessageProgress() {
    // The range 0 to 0 used for an unknown size would keep the bar running, so a real range has to
    // be set again.
    sbProgress->setRange(0, 100);
    sbProgress->setValue(0);
    sbText->clear();
}

// The one passage from the window's handlers to RunGuarded. It returns nothing, so a caller that
// needs a result sets a local variable inside the action and gives it the value for failure
// beforehand, as postPendingEdits does.
void TfrErgebnismeldung::guarded(const std::function<void()>& action) {
    RunGuarded(action);
}

}  // namespace ovilar

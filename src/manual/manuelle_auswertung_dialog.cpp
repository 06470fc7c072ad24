/*
 * Builds and runs the modal window in which a shooter's shots are tallied by hand, leaving the
 * checks and the database work to ManualEvaluation. The constructor opens the evaluation first,
 * then lays out the page for the season's evaluation type, with a grid and an edit bar per pass.
 * Buttons and the Enter key become calls on the evaluation, which announces new sums through a
 * signal that refills the sum fields. An application-wide event filter catches Enter, and done()
 * holds the window open until pending rows are saved.
 */
#include "manuelle_auswertung_dialog.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QFont>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStackedWidget>
#include <QTableView>
#include <QToolBar>

#include "common/interaction.h"
#include "common/theme_icon.h"
#include "db/dataset_model.h"
#include "db/records.h"

namespace ovilar {

namespace {

// Indexes into pcSeiten. The constructor inserts a page at each of them in ascending order, a
// blank one where the type does not use it, so the numbers hold for every evaluation type.
constexpr int kSeiteEinzel = 0;
constexpr int kSeitePraezisionDuell = 1;
constexpr int kSeiteKeine = 2;

// The suffix of a pass's object names, for example grDurchgangDuell. Plain ASCII, because
// createPass() wraps it in a QLatin1String.
const char* PassName(Durchgang pass) {
    switch (pass) {
        case Durchgang::Praezision:
            return "Praezision";
        case Durchgang::Duell:
            return "Duell";
        default:
            return "Einzel";
    }
}

QLineEdit* SumField(const QString& name) {
    auto* field = new QLineEdit;
    field->setObjectName(name);
    field->setReadOnly(true);
    field->setAlignment(Qt::AlignRight);
    field->setMaximumWidth(90);
    field->setAutoFillBackground(true);
    return field;
}

// The fields of precision and duel exist only for type 2, so a null field is skipped. The text is
// set to black to stay readable on all three colours, whatever the desktop theme.
void ShowField(QLineEdit* field, const QString& text, SumColour colour) {
    if (!field)
        return;
    field->setText(text);
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, TfrManuelleAuswertung::Colour(colour));
    palette.setColor(QPalette::Text, Qt::black);
    field->setPalette(palette);
}

}  // namespace

QColor TfrManuelleAuswertung::Colour(SumColour colour) {
    switch (colour) {
        case SumColour::Green:
            return QColor(0, 255, 0);
        case SumColour::Red:
            return QColor(255, 0, 0);
        default:
            return QColor(255, 255, 255);
    }
}

TfrManuelleAuswertung::TfrManuelleAuswertung(Tdm1& dm, const QString& schuetze,
                                             int ergebnismeldungId, bool zehntelwertung,
                                             QWidget* parent)
    : QDialog(parent), evaluation_(dm, ergebnismeldungId, zehntelwertung) {
    setObjectName(QStringLiteral("frManuelleAuswertung"));
    setWindowTitle(QStringLiteral("Manuelle Auswertung"));
    // No border icons: the dialog ends through its toolbar.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    // Must come before the pages are built: auswertTyp() chooses the page, and createPass() needs
    // the row query that Open() creates.
    evaluation_.Open();

    auto* layout = new QVBoxLayout(this);

    auto* toolbar = new QToolBar;
    toolbar->setObjectName(QStringLiteral("tbAuswertung"));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    acBeenden = toolbar->addAction(ThemeIcon("application-exit", QStyle::SP_DialogCloseButton),
                                   QStringLiteral("Beenden"), this,
                                   &TfrManuelleAuswertung::acBeendenExecute);
    acBeenden->setObjectName(QStringLiteral("acBeenden"));
    acUebernehmen = toolbar->addAction(ThemeIcon("dialog-ok", QStyle::SP_DialogApplyButton),
                                       QStringLiteral("Übernehmen"), this,
                                       &TfrManuelleAuswertung::acUebernehmenExecute);
    acUebernehmen->setObjectName(QStringLiteral("acUebernehmen"));
    acVerwerfen = toolbar->addAction(ThemeIcon("edit-delete", QStyle::SP_TrashIcon),
                                     QStringLiteral("Verwerfen"), this,
                                     &TfrManuelleAuswertung::acVerwerfenExecute);
    acVerwerfen->setObjectName(QStringLiteral("acVerwerfen"));
    layout->addWidget(toolbar);

    liSchuetze = new QLabel(schuetze);
    liSchuetze->setObjectName(QStringLiteral("liSchuetze"));
    liSchuetze->setAlignment(Qt::AlignCenter);
    liSchuetze->setAutoFillBackground(true);
    QPalette yellow = liSchuetze->palette();
    yellow.setColor(QPalette::Window, QColor(255, 255, 0));
    yellow.setColor(QPalette::WindowText, Qt::black);
    liSchuetze->setPalette(yellow);
    QFont headingFont = liSchuetze->font();
    headingFont.setBold(true);
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.5);
    liSchuetze->setFont(headingFont);
    liSchuetze->setContentsMargins(8, 6, 8, 6);
    layout->addWidget(liSchuetze);

    // One page per evaluation type; a stacked widget has no tabs to show.
    pcSeiten = new QStackedWidget;
    pcSeiten->setObjectName(QStringLiteral("pcSeiten"));
    if (evaluation_.auswertTyp() == 1) {
        pcSeiten->insertWidget(kSeiteEinzel, createPass(Durchgang::Einzel));
    } else {
        pcSeiten->insertWidget(kSeiteEinzel, new QWidget);
    }
    auto* twoPasses = new QWidget;
    // For other types twoPasses stays a blank page and the four pass fields stay null, which
    // ShowSums() and ShowField() allow for.
    if (evaluation_.auswertTyp() == 2) {
        auto* row = new QHBoxLayout(twoPasses);
        row->setContentsMargins(0, 0, 0, 0);
        const std::array<Durchgang, 2> stages{Durchgang::Praezision, Durchgang::Duell};
        for (const Durchgang pass : stages) {
            const bool duel = pass == Durchgang::Duell;
            auto* group =
                new QGroupBox(duel ? QStringLiteral("Duell") : QStringLiteral("Präzision"));
            auto* groupLayout = new QVBoxLayout(group);
            groupLayout->addWidget(createPass(pass), 1);
            auto* sums = new QFormLayout;
            QLineEdit* schuss = SumField(duel ? QStringLiteral("edDuellSchuss")
                                              : QStringLiteral("edPraezisionSchuss"));
            QLineEdit* ringe = SumField(duel ? QStringLiteral("edDuellRinge")
                                             : QStringLiteral("edPraezisionRinge"));
            sums->addRow(QStringLiteral("Anzahl Schuss"), schuss);
            sums->addRow(QStringLiteral("Ringe"), ringe);
            groupLayout->addLayout(sums);
            (duel ? edDuellSchuss : edPraezisionSchuss) = schuss;
            (duel ? edDuellRinge : edPraezisionRinge) = ringe;
            row->addWidget(group);
        }
    }
    pcSeiten->insertWidget(kSeitePraezisionDuell, twoPasses);
    auto* none =
        new QLabel(QStringLiteral("Für diese Saison ist keine Handauswertung vorgesehen."));
    none->setAlignment(Qt::AlignCenter);
    pcSeiten->insertWidget(kSeiteKeine, none);
    pcSeiten->setCurrentIndex(evaluation_.auswertTyp() == 1   ? kSeiteEinzel
                              : evaluation_.auswertTyp() == 2 ? kSeitePraezisionDuell
                                                              : kSeiteKeine);
    layout->addWidget(pcSeiten, 1);

    auto* totals = new QHBoxLayout;
    edGesamtSchuss = SumField(QStringLiteral("edGesamtSchuss"));
    edGesamtRinge = SumField(QStringLiteral("edGesamtRinge"));
    totals->addWidget(new QLabel(QStringLiteral("Gesamt Schuss")));
    totals->addWidget(edGesamtSchuss);
    totals->addSpacing(16);
    totals->addWidget(new QLabel(QStringLiteral("Gesamt Ringe")));
    totals->addWidget(edGesamtRinge);
    totals->addStretch();
    layout->addLayout(totals);

    // Connected only after Open(), so a signal sent during Open() does not reach the window; the
    // direct call below fills the fields the first time.
    connect(&evaluation_, &ManualEvaluation::sumsShown, this, &TfrManuelleAuswertung::ShowSums);
    ShowSums();

    // The dialog sees every key first: Enter has its own meaning in the grids.
    qApp->installEventFilter(this);

    for (const Durchgang pass : evaluation_.passes()) {
        if (QTableView* view = grid(pass)) {
            view->setFocus();
            view->setCurrentIndex(view->model()->index(0, 0));
            break;
        }
    }
}

// The evaluation_ member is destroyed before the QDialog base deletes its child widgets, so
// without the explicit delete the grids would outlive it. Deleting a child also takes it off its
// parent's list, so the base does not delete it a second time.
TfrManuelleAuswertung::~TfrManuelleAuswertung() {
    qApp->removeEventFilter(this);
    // The grids and their models go before the row queries they show.
    delete pcSeiten;
}

// Records its widgets in passes_, where grid() and updateEditBar() look them up. Call it only
// after Open() and for a pass the season has. The page is returned without a parent and gets one
// when it is inserted.
QWidget* TfrManuelleAuswertung::createPass(Durchgang pass) {
    LiveDataset* rows = evaluation_.rows(pass);
    const QString name = QLatin1String(PassName(pass));
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* bar = new QToolBar;
    bar->setObjectName(QStringLiteral("ubDurchgang") + name);
    bar->setIconSize(QSize(16, 16));
    PassWidgets& widgets = passes_[int(pass)];
    widgets.insert = bar->addAction(ThemeIcon("list-add", QStyle::SP_FileDialogNewFolder),
                                    QStringLiteral("Einfügen"));
    widgets.insert->setObjectName(QStringLiteral("acEinfuegen") + name);
    widgets.remove =
        bar->addAction(ThemeIcon("list-remove", QStyle::SP_TrashIcon), QStringLiteral("Löschen"));
    widgets.remove->setObjectName(QStringLiteral("acLoeschen") + name);
    widgets.post = bar->addAction(ThemeIcon("document-save", QStyle::SP_DialogSaveButton),
                                  QStringLiteral("Speichern"));
    widgets.post->setObjectName(QStringLiteral("acSpeichern") + name);
    widgets.cancel = bar->addAction(ThemeIcon("dialog-cancel", QStyle::SP_DialogCancelButton),
                                    QStringLiteral("Abbrechen"));
    widgets.cancel->setObjectName(QStringLiteral("acAbbrechen") + name);
    layout->addWidget(bar);

    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    // The order of the columns matters: handleEnter() treats column 1 as "Ringe", the last field
    // of a row, and enterInRinge() returns to column 0.
    auto* model =
        new DatasetTableModel(*rows,
                              {{column::ANZAHL, manual_texts::kAnzahl, QString(), 113, right},
                               {column::RINGE, manual_texts::kRinge, QString(), 66, right}},
                              this);
    model->setAutoEdit(true);
    auto* view = new DatasetGrid(model);
    view->setObjectName(QStringLiteral("grDurchgang") + name);
    view->verticalHeader()->setFixedWidth(14);
    // "Anzahl gleicher Ringe" is wider than its 113 pixels: the caption breaks into lines and
    // the header is as high as they are, in bold too (the current column's caption).
    QHeaderView* header = view->horizontalHeader();
    header->setDefaultAlignment(Qt::Alignment::fromInt(Qt::AlignCenter | Qt::TextWordWrap));
    QFont bold = header->font();
    bold.setBold(true);
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    // Measures the wrapped bold caption in the width left between the margins: with a margin of 4
    // that is 113 - 8 = 105 pixels. The rectangle's height of 0 is no limit; the result grows to
    // the height the lines need.
    const QRect caption = QFontMetrics(bold).boundingRect(
        QRect(0, 0, 113 - 2 * margin, 0), Qt::TextWordWrap, manual_texts::kAnzahl);
    header->setMinimumHeight(caption.height() + 2 * margin);
    // Room for both columns and the row header, 113 + 66 + 14 = 193 pixels, plus the frame on both
    // sides, a vertical scroll bar and 4 spare pixels.
    view->setMinimumWidth(113 + 66 + 14 + 2 * view->frameWidth() +
                          view->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4);
    layout->addWidget(view, 1);
    widgets.grid = view;
    widgets.model = model;

    // pass is captured by value because the slot runs after createPass() has returned. The grid
    // takes the focus only when a row was really inserted.
    connect(widgets.insert, &QAction::triggered, this, [this, pass] {
        guarded([&] {
            if (evaluation_.Insert(pass))
                grid(pass)->setFocus();
        });
    });
    connect(widgets.remove, &QAction::triggered, this,
            [this, pass] { guarded([&] { evaluation_.Delete(pass); }); });
    connect(widgets.post, &QAction::triggered, this, [this, pass] { postRow(pass); });
    connect(widgets.cancel, &QAction::triggered, this,
            [this, pass] { guarded([&] { evaluation_.Cancel(pass); }); });
    // The buttons depend on the current row and on the edit state, so both signals refresh them;
    // the direct call sets the first state.
    connect(rows, &LiveDataset::currentChanged, this, [this, pass] { updateEditBar(pass); });
    connect(rows, &LiveDataset::stateChanged, this, [this, pass] { updateEditBar(pass); });
    updateEditBar(pass);
    return page;
}

void TfrManuelleAuswertung::updateEditBar(Durchgang pass) {
    const PassWidgets& widgets = passes_[int(pass)];
    const LiveDataset* rows = evaluation_.rows(pass);
    if (!widgets.grid || !rows)
        return;
    // As on a data-aware navigator: a new row or a deletion also while a row is edited (the
    // new row saves it first, the deletion asks and drops it).
    const bool browsing = rows->state() == LiveDataset::State::Browse;
    widgets.insert->setEnabled(rows->isOpen());
    widgets.remove->setEnabled(!rows->isEmpty());
    widgets.post->setEnabled(!browsing);
    widgets.cancel->setEnabled(!browsing);
}

void TfrManuelleAuswertung::ShowSums() {
    const ScopeSums whole = evaluation_.gesamt();
    const SumColours colours = whole.colours();
    ShowField(edGesamtSchuss, whole.schussText(), colours.schuss);
    ShowField(edGesamtRinge, whole.ringeText(), colours.ringe);
    if (evaluation_.auswertTyp() != 2)
        return;
    const ScopeSums precision = evaluation_.scope(Durchgang::Praezision);
    const SumColours precisionColours = precision.colours();
    ShowField(edPraezisionSchuss, precision.schussText(), precisionColours.schuss);
    ShowField(edPraezisionRinge, precision.ringeText(), precisionColours.ringe);
    const ScopeSums duel = evaluation_.scope(Durchgang::Duell);
    const SumColours duelColours = duel.colours();
    ShowField(edDuellSchuss, duel.schussText(), duelColours.schuss);
    ShowField(edDuellRinge, duel.ringeText(), duelColours.ringe);
}

// An exception must not travel through Qt's event loop, so the slots and key handlers do their
// database work in here. An error skips the rest of `action`; a result set inside it therefore
// needs a refusing start value, as in done().
template <class Action>
void TfrManuelleAuswertung::guarded(Action action) {
    RunGuarded(action);
}

void TfrManuelleAuswertung::postRow(Durchgang pass) {
    guarded([&] { evaluation_.Post(pass); });
}

// After a save the cursor goes to column 0 of whichever row the query then has as current. A
// refusal leaves it in place so that the value can be corrected.
void TfrManuelleAuswertung::enterInRinge(Durchgang pass) {
    guarded([&] {
        if (evaluation_.EnterInRinge(pass) == ManualEvaluation::EnterOutcome::Refused)
            return;
        QTableView* view = grid(pass);
        const int row = evaluation_.rows(pass)->currentIndex();
        if (row >= 0)
            view->setCurrentIndex(view->model()->index(row, 0));
    });
}

// Returns true in every case, so Enter does not reach QDialog, where it could press a default
// button. The target may be the grid itself or a child such as an open cell editor, hence the
// isAncestorOf() test.
bool TfrManuelleAuswertung::handleEnter(QWidget* target, bool shift) {
    for (const Durchgang pass : evaluation_.passes()) {
        QTableView* view = grid(pass);
        if (!view || (target != view && !view->isAncestorOf(target)))
            continue;
        const QModelIndex current = view->currentIndex();
        if (!current.isValid())
            return true;
        if (current.column() == 1 && !shift) {
            enterInRinge(pass);
            return true;
        }
        if (!grid(pass)->commitEditor())
            return true;
        // Enter in column 0 gives 1 and moves to "Ringe". Shift+Enter goes from 1 back to 0; from
        // column 0 it gives -1, which is out of range and leaves the cursor where it is.
        const int column = current.column() + (shift ? -1 : 1);
        if (column >= 0 && column < view->model()->columnCount())
            view->setCurrentIndex(view->model()->index(current.row(), column));
        return true;
    }
    // Outside the grids Enter works like Tab and Shift+Enter like Shift+Tab.
    focusNextPrevChild(!shift);
    return true;
}

// Installed on the application, so it sees the events of other windows too. isWidgetType() makes
// the cast below valid, and the window() test leaves Enter alone in, say, a message box opened
// above this dialog.
bool TfrManuelleAuswertung::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return QDialog::eventFilter(watched, event);
    auto* widget = static_cast<QWidget*>(watched);
    auto* key = static_cast<QKeyEvent*>(event);
    if (widget->window() != this || (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter))
        return QDialog::eventFilter(watched, event);
    return handleEnter(widget, key->modifiers() & Qt::ShiftModifier);
}

// Centres the window once its size is settled. On an area of 1920 x 1080 at the origin, an 800 x
// 600 window has the centres (959, 539) and (399, 299) and moves to (560, 240).
void TfrManuelleAuswertung::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

// QDialog's accept() and reject() both end in done(), so Escape passes here as well. saved starts
// as false, so an error caught by guarded() also keeps the window open.
void TfrManuelleAuswertung::done(int result) {
    // The row being typed is saved as the rows before it were; a refused one keeps the dialog
    // open with its message.
    bool saved = false;
    guarded([&] { saved = evaluation_.PostPending(); });
    if (saved)
        QDialog::done(result);
}

// Ends as Rejected, so the caller gets no rings, yet done() still saves a row being typed.
void TfrManuelleAuswertung::acBeendenExecute() {
    reject();
}

void TfrManuelleAuswertung::acUebernehmenExecute() {
    guarded([&] {
        if (evaluation_.Uebernehmen())
            accept();
    });
}

// Ends as Rejected too, since a discarded tally has no result to hand back. When Verwerfen()
// returns false the window stays open.
void TfrManuelleAuswertung::acVerwerfenExecute() {
    guarded([&] {
        if (evaluation_.Verwerfen())
            reject();
    });
}

// The dialog lives on the stack and owns the evaluation, so Result() has to be called before this
// function returns; the record is handed back by value.
ManualEvaluationResult RunManualEvaluation(QWidget* parent, Tdm1& dm, const QString& schuetze,
                                           int ergebnismeldungId, bool zehntelwertung) {
    TfrManuelleAuswertung dialog(dm, schuetze, ergebnismeldungId, zehntelwertung, parent);
    const int code = dialog.exec();
    return dialog.evaluation().Result(code == QDialog::Accepted);
}

}  // namespace ovilar

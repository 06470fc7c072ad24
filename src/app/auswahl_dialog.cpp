/*
 * Lets the user pick one fixture from two linked lists and hands its number back to the caller.
 * ShowAuswahl builds the dialog and calls Open, which fills the rounds and loads the fixtures of
 * the start round. From then on a change of the current round reloads the right-hand list through
 * showMannschaften. The numbers are kept in the table cells themselves, so the current choice is
 * read back from the lists and not from separate fields. Only acUebernehmenExecute can put a
 * fixture in result_; the other ways out leave 0 there.
 */
#include "auswahl_dialog.h"

#include <QAction>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "common/interaction.h"
#include "common/platform.h"
#include "common/theme_icon.h"
#include "db/records.h"

namespace ovilar {

namespace {

// A read-only list with whole-row selection and no row numbers. Tab goes on to the next
// control instead of moving the current row.
void setUpList(QTableWidget* list, const QStringList& titles) {
    list->setColumnCount(int(titles.size()));
    list->setHorizontalHeaderLabels(titles);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setTabKeyNavigation(false);
    list->verticalHeader()->hide();
    list->setWordWrap(false);
}

// The new item belongs to no one until setItem hands it to the table, which then deletes it with
// the row or on clearContents.
QTableWidgetItem* cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

// The number is stored a second time as an int under Qt::UserRole, where numberAt reads it without
// parsing the displayed text.
QTableWidgetItem* numberCell(int value) {
    QTableWidgetItem* item = cell(QString::number(value));
    item->setData(Qt::UserRole, value);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

// Returns 0 for a row outside the list and for a cell without an item. An empty list has the
// current row -1, so the callers get 0 from it without a check of their own.
int numberAt(const QTableWidget* list, int row, int column) {
    if (row < 0 || row >= list->rowCount())
        return 0;
    const QTableWidgetItem* item = list->item(row, column);
    return item ? item->data(Qt::UserRole).toInt() : 0;
}

}  // namespace

// The splitter has to exist before the two lists, which are created as its children. It places
// them in the order of their creation: rounds left, fixtures right.
TfrAuswahl::TfrAuswahl(Tdm1& dm, int vereinNr, int mannschaftNr, const QString& kurzname,
                       QWidget* parent)
    : QDialog(parent),
      tbAuswahl(new QToolBar(this)),
      acBeenden(MakeAction(this, QStringLiteral("acBeenden"), QStringLiteral("Beenden"), QString(),
                           ThemeIcon("application-exit", QStyle::SP_DialogCloseButton))),
      acUebernehmen(MakeAction(this, QStringLiteral("acUebernehmen"), QStringLiteral("Übernehmen"),
                               QString(),
                               ThemeIcon("dialog-ok-apply", QStyle::SP_DialogApplyButton))),
      spAuswahl(new QSplitter(Qt::Horizontal, this)),
      grDurchgang(new QTableWidget(spAuswahl)),
      grMannschaft(new QTableWidget(spAuswahl)),
      selection_(dm, vereinNr, mannschaftNr, kurzname) {
    setObjectName(QStringLiteral("frAuswahl"));
    setWindowTitle(QStringLiteral("frAuswahl"));
    tbAuswahl->setObjectName(QStringLiteral("tbAuswahl"));
    spAuswahl->setObjectName(QStringLiteral("spAuswahl"));
    grDurchgang->setObjectName(QStringLiteral("grDurchgang"));
    grMannschaft->setObjectName(QStringLiteral("grMannschaft"));

    tbAuswahl->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tbAuswahl->setMovable(false);
    tbAuswahl->addAction(acBeenden);
    tbAuswahl->addSeparator();
    tbAuswahl->addAction(acUebernehmen);
    connect(acBeenden, &QAction::triggered, this, &TfrAuswahl::acBeendenExecute);
    connect(acUebernehmen, &QAction::triggered, this, &TfrAuswahl::acUebernehmenExecute);

    setUpList(grDurchgang, {QStringLiteral("Durchgang")});
    grDurchgang->setColumnWidth(0, 69);
    setUpList(grMannschaft, {column::WETTKAEMPFEID, QStringLiteral("Wettkampftag"),
                             QStringLiteral("Heim-Mannshaft"), QStringLiteral("Gast-Mannshaft"),
                             column::HEIM_VEREINSNR, column::GAST_VEREINSNR});
    // Hidden columns keep their items, so CurrentWettkaempfeId can read the number from a column
    // the user does not see.
    grMannschaft->setColumnHidden(colWettkaempfeId, true);
    grMannschaft->setColumnHidden(colHeimVereinsNr, true);
    grMannschaft->setColumnHidden(colGastVereinsNr, true);
    grMannschaft->horizontalHeader()->setStretchLastSection(true);
    connect(grDurchgang, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { grDurchgangCurrentChanged(row); });
    connect(grMannschaft, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { grMannschaftDblClick(row); });

    spAuswahl->setChildrenCollapsible(false);
    spAuswahl->setStretchFactor(0, 0);
    spAuswahl->setStretchFactor(1, 1);
    // The widths follow the dialog's 661 pixels: 105 for the rounds and 661 - 105 = 556 for the
    // fixtures. With the stretch factors 0 and 1, a wider dialog gives the gain to the fixtures.
    spAuswahl->setSizes({105, 661 - 105});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tbAuswahl);
    layout->addWidget(spAuswahl, 1);

    // Qt places a dialog centred over its parent, or on the screen without one.
    resize(661, 469);
}

void TfrAuswahl::Open(const QDate& heute) {
    const QList<int> durchgaenge = selection_.qrDurchgang();
    const int start = selection_.StartDurchgang(durchgaenge, heute);
    {
        // Without the blocker, setCurrentCell would already load the fixtures through
        // grDurchgangCurrentChanged. They would be read twice, and a database error would be shown
        // there instead of being thrown to the caller of Open.
        const QSignalBlocker blocker(grDurchgang);
        grDurchgang->clearContents();
        grDurchgang->setRowCount(int(durchgaenge.size()));
        for (int row = 0; row < durchgaenge.size(); ++row)
            grDurchgang->setItem(row, 0, numberCell(durchgaenge[row]));
        if (!durchgaenge.isEmpty())
            grDurchgang->setCurrentCell(int(durchgaenge.indexOf(start)), 0);
    }
    // Called directly, outside any catch, so a DatabaseError leaves Open as promised.
    showMannschaften(start);
}

int TfrAuswahl::CurrentDurchgang() const {
    return numberAt(grDurchgang, grDurchgang->currentRow(), 0);
}

int TfrAuswahl::CurrentWettkaempfeId() const {
    return numberAt(grMannschaft, grMannschaft->currentRow(), colWettkaempfeId);
}

void TfrAuswahl::acBeendenExecute() {
    result_ = 0;
    reject();
}

void TfrAuswahl::acUebernehmenExecute() {
    // With an empty fixture list this is 0, so confirming then has the same result for the caller
    // as leaving.
    result_ = CurrentWettkaempfeId();
    accept();
}

void TfrAuswahl::keyPressEvent(QKeyEvent* event) {
    // The lists pass Enter on to the dialog: it chooses, as "Übernehmen" does.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        acUebernehmenExecute();
        return;
    }
    // Other keys keep their meaning in QDialog; Escape rejects the dialog and result_ stays 0.
    QDialog::keyPressEvent(event);
}

// Runs as a Qt slot, and an exception must not pass through the event loop. It is shown here
// instead, with the fixture list already emptied.
void TfrAuswahl::grDurchgangCurrentChanged(int row) {
    try {
        showMannschaften(numberAt(grDurchgang, row, 0));
    } catch (const DatabaseError& error) {
        interaction().showError(error.message());
    }
}

void TfrAuswahl::grMannschaftDblClick(int row) {
    if (row >= 0)
        acUebernehmenExecute();
}

void TfrAuswahl::showMannschaften(int durchgangNr) {
    // Emptied first, so that a failed read never leaves the fixtures of another round to choose.
    grMannschaft->clearContents();
    grMannschaft->setRowCount(0);
    // The number 0 stands for no round, so the database is not asked and the list stays empty.
    const QList<FixtureRow> rows =
        durchgangNr > 0 ? selection_.qrMannschaft(durchgangNr) : QList<FixtureRow>();
    grMannschaft->setRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        const FixtureRow& w = rows[row];
        grMannschaft->setItem(row, colWettkaempfeId, numberCell(w.wettkaempfeId));
        grMannschaft->setItem(row, colWettkampftag, cell(FormatDate(w.wettkampftag)));
        grMannschaft->setItem(row, colHeimMannschaft, cell(w.heimMannschaft));
        grMannschaft->setItem(row, colGastMannschaft, cell(w.gastMannschaft));
        // A club number missing in the database is held as 0 in the hidden cell.
        grMannschaft->setItem(row, colHeimVereinsNr, numberCell(w.heimVereinsNr.value_or(0)));
        grMannschaft->setItem(row, colGastVereinsNr, numberCell(w.gastVereinsNr.value_or(0)));
    }
    // Like a dataset, a non-empty list always has a current row: the first.
    if (!rows.isEmpty())
        grMannschaft->setCurrentCell(0, colWettkampftag);
    // Column widths can only be fitted once the rows are in; the guest team, the last visible
    // column, stretches over the rest.
    grMannschaft->resizeColumnToContents(colWettkampftag);
    grMannschaft->resizeColumnToContents(colHeimMannschaft);
}

int ShowAuswahl(QWidget* parent, Tdm1& dm, int vereinNr, int mannschaftNr, const QString& kurzname,
                const QDate& heute) {
    TfrAuswahl dialog(dm, vereinNr, mannschaftNr, kurzname, parent);
    // Open comes before exec, so a failed read ends the call before a window appears.
    dialog.Open(heute);
    dialog.exec();
    return dialog.Result();
}

}  // namespace ovilar

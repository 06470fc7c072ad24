/*
 * Finds a shooter of a club by part of the name and hands the chosen pass number to the caller of
 * ShowSuchen. The text of the search field goes to search_, and showRows then copies its rows into
 * the table. Enter reaches the search on two ways, through the event filter for the child widgets
 * and through keyPressEvent for the dialog itself. The choice is read from the current table row
 * after the dialog was accepted.
 */
#include "suchen_dialog.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "common/interaction.h"
#include "common/theme_icon.h"
#include "db/records.h"

namespace ovilar {

namespace {

// The type is tested first, because only then is the cast to a key event valid. Key_Return is the
// main key, Key_Enter the one on the number pad.
bool isEnter(const QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// The flags leave out editing. The item has no owner until setItem gives it to the table.
QTableWidgetItem* cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

// The number is stored a second time under UserRole, so that CurrentPassNr reads it as a number
// and does not depend on the displayed text.
QTableWidgetItem* numberCell(int value) {
    QTableWidgetItem* item = cell(QString::number(value));
    item->setData(Qt::UserRole, value);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

}  // namespace

TfrSuchen::TfrSuchen(Tdm1& dm, int vereinsNr, QWidget* parent)
    : QDialog(parent),
      tbSuchen(new QToolBar(this)),
      acBeenden(MakeAction(this, QStringLiteral("acBeenden"), QStringLiteral("Beenden"), QString(),
                           ThemeIcon("application-exit", QStyle::SP_DialogCloseButton))),
      acUebernehmen(MakeAction(this, QStringLiteral("acUebernehmen"), QStringLiteral("Übernehmen"),
                               QString(),
                               ThemeIcon("dialog-ok-apply", QStyle::SP_DialogApplyButton))),
      acSuchen(MakeAction(this, QStringLiteral("acSuchen"), QStringLiteral("Suchen"), QString(),
                          ThemeIcon("edit-find", QStyle::SP_FileDialogContentsView))),
      laSchuetze(new QLabel(QStringLiteral("Schütze suchen"))),
      edSchuetze(new QLineEdit),
      grSuchen(new QTableWidget(this)),
      search_(dm, vereinsNr) {
    setObjectName(QStringLiteral("frSuchen"));
    setWindowTitle(QStringLiteral("frSuchen"));
    tbSuchen->setObjectName(QStringLiteral("tbSuchen"));
    laSchuetze->setObjectName(QStringLiteral("laSchuetze"));
    edSchuetze->setObjectName(QStringLiteral("edSchuetze"));
    grSuchen->setObjectName(QStringLiteral("grSuchen"));

    tbSuchen->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tbSuchen->setMovable(false);
    tbSuchen->addAction(acBeenden);
    tbSuchen->addAction(acUebernehmen);
    tbSuchen->addSeparator();
    tbSuchen->addAction(acSuchen);
    connect(acBeenden, &QAction::triggered, this, &TfrSuchen::acBeendenExecute);
    connect(acUebernehmen, &QAction::triggered, this, &TfrSuchen::acUebernehmenExecute);
    connect(acSuchen, &QAction::triggered, this, &TfrSuchen::acSuchenExecute);

    // The label and the field become children of the dialog only through this panel, so it has to
    // be built before the loop below that installs the event filter on all children.
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("paSuchen"));
    auto* panelLayout = new QHBoxLayout(panel);
    panelLayout->addWidget(laSchuetze);
    panelLayout->addWidget(edSchuetze, 1);
    laSchuetze->setBuddy(edSchuetze);

    grSuchen->setColumnCount(colCount);
    // The labels follow the order of SuchenColumn; a new column needs its label at the same place.
    grSuchen->setHorizontalHeaderLabels({QStringLiteral("PASSID"), QStringLiteral("PassNr"),
                                         QStringLiteral("Schütze"), QStringLiteral("Verein"),
                                         column::VEREINSNR, QStringLiteral("ZWEITVEREINSNR")});
    grSuchen->setColumnHidden(colPassId, true);
    grSuchen->setColumnHidden(colVereinsNr, true);
    grSuchen->setColumnHidden(colZweitVereinsNr, true);
    grSuchen->setSelectionBehavior(QAbstractItemView::SelectRows);
    grSuchen->setSelectionMode(QAbstractItemView::SingleSelection);
    grSuchen->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grSuchen->verticalHeader()->hide();
    grSuchen->setWordWrap(false);
    grSuchen->horizontalHeader()->setStretchLastSection(true);
    grSuchen->setColumnWidth(colSchuetze, 220);
    connect(grSuchen, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { grSuchenDblClick(row); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tbSuchen);
    layout->addWidget(panel);
    layout->addWidget(grSuchen, 1);

    // Key preview: every control of the dialog passes its key presses by the dialog first.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);

    // Qt places a dialog centred over its parent, or on the screen without one.
    resize(533, 563);
    edSchuetze->setFocus();
    // Nothing has been searched yet, so this leaves the table without rows and without a current
    // one.
    showRows();
}

// Returns 0 for no current row and for a missing item alike; ShowSuchen takes that as no choice.
int TfrSuchen::CurrentPassNr() const {
    const int row = grSuchen->currentRow();
    if (row < 0 || row >= grSuchen->rowCount())
        return 0;
    const QTableWidgetItem* item = grSuchen->item(row, colPassNr);
    return item ? item->data(Qt::UserRole).toInt() : 0;
}

void TfrSuchen::acBeendenExecute() {
    reject();
}

// Accepts even when the list is empty. Whether a shooter was chosen is decided afterwards in
// ShowSuchen.
void TfrSuchen::acUebernehmenExecute() {
    accept();
}

void TfrSuchen::acSuchenExecute() {
    try {
        // The search empties its rows before it reads, so after an error showRows clears the table
        // and no hits of an earlier search stay beside the new text.
        search_.acSuchenExecute(edSchuetze->text());
    } catch (const DatabaseError& error) {
        ShowError(error);
    }
    showRows();
}

bool TfrSuchen::eventFilter(QObject* watched, QEvent* event) {
    if (isEnter(event)) {
        acSuchenExecute();
        // Returning true ends the key press here. It does not travel on to keyPressEvent, so one
        // press searches once, and a focused button or table does not react to it.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrSuchen::keyPressEvent(QKeyEvent* event) {
    // Enter on the dialog itself searches instead of pressing a default button.
    if (isEnter(event)) {
        acSuchenExecute();
        return;
    }
    // Other keys keep their usual meaning in a dialog, such as Escape, which closes it without a
    // choice.
    QDialog::keyPressEvent(event);
}

// The row is used only for the test. The double click has already made it the current row, and
// that is what CurrentPassNr reads.
void TfrSuchen::grSuchenDblClick(int row) {
    if (row >= 0)
        acUebernehmenExecute();
}

void TfrSuchen::showRows() {
    const QList<PassRow>& rows = search_.rows();
    // This deletes the old items but keeps the column titles, which are set only once in the
    // constructor.
    grSuchen->clearContents();
    grSuchen->setRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        const PassRow& s = rows[row];
        grSuchen->setItem(row, colPassId, numberCell(s.passId));
        grSuchen->setItem(row, colPassNr, numberCell(s.passNr));
        grSuchen->setItem(row, colSchuetze, cell(s.schuetze));
        grSuchen->setItem(row, colKurzname, cell(s.kurzname));
        grSuchen->setItem(row, colVereinsNr, numberCell(s.vereinsNr));
        grSuchen->setItem(row, colZweitVereinsNr, numberCell(s.zweitVereinsNr));
    }
    // Like a dataset, a non-empty result always has a current row: the first.
    if (!rows.isEmpty())
        grSuchen->setCurrentCell(0, colPassNr);
}

bool ShowSuchen(QWidget* parent, Tdm1& dm, int vereinsNr, int& passNr) {
    // The dialog lives in this function, so its current row can still be read after exec has
    // returned and the window is hidden.
    TfrSuchen dialog(dm, vereinsNr, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // An empty list confirmed chooses nobody.
    const int chosen = dialog.CurrentPassNr();
    // Only a positive pass number counts as a choice, and passNr is written after this last test.
    if (chosen <= 0)
        return false;
    passNr = chosen;
    return true;
}

}  // namespace ovilar

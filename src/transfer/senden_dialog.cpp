/*
 * Builds the window around a ReportSender and keeps no send state of its own: toolbar actions and
 * double clicks call the sender, and the sender's signals drive the selection, the captions and
 * the two progress bars. The sender holds the choice; the grid's selection is only redrawn from
 * it. The signals are connected in the constructor, so the sender is opened after that, as
 * ShowSendDialog does, for the first list and choice to appear. Closing is refused while the
 * sender is busy.
 */
#include "senden_dialog.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "common/interaction.h"
#include "common/theme_icon.h"
#include "db/dataset_model.h"
#include "db/records.h"

namespace ovilar {

TfrSenden::TfrSenden(Tdm1& dm, const TdmINI& ini, TfrSendeprotokoll& protocol, QWidget* parent)
    : QDialog(parent), sender(dm, ini, protocol.protocol()), protocol_(protocol) {
    setObjectName(QStringLiteral("TfrSenden"));
    setWindowTitle(QStringLiteral("frSenden"));
    resize(555, 503);

    auto* band = new QWidget(this);
    band->setAutoFillBackground(true);
    band->setBackgroundRole(QPalette::Base);
    lbTitel = new QLabel(QStringLiteral("Offene Meldungen senden"), band);
    QFont titleFont = lbTitel->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    lbTitel->setFont(titleFont);
    lbHinweis = new QLabel(QStringLiteral("Treffen Sie Ihre auswahl was Sie senden wollen. Per "
                                          "Doppelklick wird die Auswahl gesetzt bzw. entfernt."),
                           band);
    lbHinweis->setWordWrap(true);
    auto* bandLayout = new QVBoxLayout(band);
    bandLayout->addWidget(lbTitel);
    bandLayout->addWidget(lbHinweis);

    tbSenden = new QToolBar(this);
    tbSenden->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    acBeenden = MakeAction(this, QStringLiteral("acBeenden"), QStringLiteral("Beenden"), QString(),
                           ThemeIcon("window-close", QStyle::SP_DialogCloseButton));
    acSenden = MakeAction(this, QStringLiteral("acSenden"), QStringLiteral("Senden"), QString(),
                          ThemeIcon("mail-send", QStyle::SP_ArrowRight));
    acCheckAll = MakeAction(this, QStringLiteral("acCheckAll"), QStringLiteral("Alles auswählen"),
                            QString(), ThemeIcon("edit-select-all", QStyle::SP_DialogApplyButton));
    acUnCheckAll =
        MakeAction(this, QStringLiteral("acUnCheckAll"), QStringLiteral("Auswahl löschen"),
                   QString(), ThemeIcon("edit-clear", QStyle::SP_DialogResetButton));
    acTestEmailSenden =
        MakeAction(this, QStringLiteral("acTestEmailSenden"), QStringLiteral("Test-Email senden"),
                   QString(), ThemeIcon("mail-message-new", QStyle::SP_FileIcon));
    for (QAction* action : {acBeenden, acSenden, acCheckAll, acUnCheckAll, acTestEmailSenden})
        tbSenden->addAction(action);

    // The model reads straight from the sender's dataset, so the grid needs no copy of the reports
    // and follows the rows the sender loads.
    model_ = new DatasetTableModel(
        sender.qrOffenHeader,
        {{column::DURCHGANGNR, QStringLiteral("Durchgang"), QString(), 80, Qt::AlignCenter},
         {column::HEIM_MANNSCHAFT, QStringLiteral("Heim-Mannschaft"), QString(), 200},
         {column::GAST_MANNSCHAFT, QStringLiteral("Gast-Mannschaft"), QString(), 200}},
        this);
    IB_Grid1 = new DatasetGrid(model_, this);
    IB_Grid1->setObjectName(QStringLiteral("IB_Grid1"));
    // The list is read-only; the choice is shown as selected rows and changed by double click
    // only, so a plain click never loses it.
    IB_Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    IB_Grid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    // NoSelection keeps mouse and keyboard from changing the selected rows; showSelection still
    // can, because it writes to the selection model directly.
    IB_Grid1->setSelectionMode(QAbstractItemView::NoSelection);
    IB_Grid1->horizontalHeader()->setStretchLastSection(true);

    TBXStatusBar1 = new QStatusBar(this);
    TBXStatusBar1->setObjectName(QStringLiteral("TBXStatusBar1"));
    TBXStatusBar1->setSizeGripEnabled(false);
    sbText = new QLabel(TBXStatusBar1);
    spFortschritt = new QProgressBar(TBXStatusBar1);
    spFortschritt->setObjectName(QStringLiteral("spFortschritt"));
    // Matches progressChanged, which delivers a percentage.
    spFortschritt->setRange(0, 100);
    spFortschritt->setAlignment(Qt::AlignCenter);
    // The format has no placeholder, so this text stands in the bar instead of a number until
    // progressCaption replaces it.
    spFortschritt->setFormat(QStringLiteral("Erzeuge Dateien. Bitte warten..."));
    QFont bold = spFortschritt->font();
    bold.setBold(true);
    spFortschritt->setFont(bold);
    spFortschritt->setStyleSheet(
        QStringLiteral("QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, "
                       "stop:0 #ffff00, stop:1 #00c000); width: 8px; margin: 1px; }"));
    spFortschritt->hide();
    wgSend = new QProgressBar(TBXStatusBar1);
    wgSend->setObjectName(QStringLiteral("wgSend"));
    wgSend->setRange(0, 0);  // moves without a measure
    wgSend->setTextVisible(false);
    wgSend->setFixedWidth(150);
    wgSend->setToolTip(QStringLiteral("Email wird soeben versendet. Bitte warten..."));
    wgSend->hide();
    TBXStatusBar1->addWidget(sbText, 1);
    TBXStatusBar1->addWidget(spFortschritt, 1);
    // A permanent widget sits at the right edge and is not covered by temporary status messages.
    TBXStatusBar1->addPermanentWidget(wgSend);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(band);
    layout->addWidget(tbSenden);
    layout->addWidget(IB_Grid1, 1);
    layout->addWidget(TBXStatusBar1);

    connect(acBeenden, &QAction::triggered, this, &QDialog::reject);
    // While a mail is on its way the event loop keeps running inside this call, so further clicks
    // can arrive before Send returns; reject therefore asks the sender whether it is busy.
    connect(acSenden, &QAction::triggered, this, [this] { RunGuarded([this] { sender.Send(); }); });
    connect(acCheckAll, &QAction::triggered, this, [this] { sender.selectAll(); });
    connect(acUnCheckAll, &QAction::triggered, this, [this] { sender.clearSelection(); });
    connect(acTestEmailSenden, &QAction::triggered, this,
            [this] { RunGuarded([this] { sender.SendTestMail(); }); });
    // The grid's row number is used as the sender's row number, here and in showSelection. Sorting
    // or filtering in between would need a mapping in both places, or the wrong report would be
    // toggled.
    connect(IB_Grid1, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { sender.toggleSelection(index.row()); });

    connect(&sender, &ReportSender::selectionChanged, this, &TfrSenden::showSelection);
    // The sender keeps the choice by report, the grid by row. After the rows are loaded anew the
    // grid's selection has to be rebuilt, even if the choice is the same.
    connect(&sender.qrOffenHeader, &LiveDataset::rowsReset, this, &TfrSenden::showSelection);
    // The bar takes the whole first panel while it is shown.
    connect(&sender, &ReportSender::progressShown, this, [this](bool visible) {
        sbText->setVisible(!visible);
        spFortschritt->setVisible(visible);
    });
    connect(&sender, &ReportSender::progressChanged, spFortschritt, &QProgressBar::setValue);
    connect(&sender, &ReportSender::progressCaption, spFortschritt, &QProgressBar::setFormat);
    connect(&sender, &ReportSender::busyIndicatorShown, wgSend, &QWidget::setVisible);
    connect(&sender, &ReportSender::statusCaption, sbText, &QLabel::setText);
    // The protocol window exists already and may be hidden or covered, so it is both shown and
    // raised.
    connect(&sender, &ReportSender::protocolRequested, this, [this] {
        protocol_.show();
        protocol_.raise();
    });
    // The protocol window takes its position from the window behind this dialog, or from the
    // dialog itself when it has no parent.
    OpenProtocolOnCtrlDoubleClick(TBXStatusBar1, protocol_,
                                  parentWidget() ? parentWidget()->window() : this);

    // Centres on the parent's screen, or on the primary one without a parent; with no screen at
    // all the position is left alone. On a 1920 x 1080 screen at the origin the centre is (959,
    // 539), the dialog's own centre at 555 x 503 is (277, 251), and the dialog moves to (682,
    // 288).
    if (const QScreen* screen = parent ? parent->screen() : QApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

// Rebuilds the whole selection from the sender on each change. Every chosen row is added from its
// first to its last column, and ClearAndSelect drops the rows that are no longer chosen; with
// nothing chosen the grid ends up without a selection.
void TfrSenden::showSelection() {
    QItemSelection chosen;
    for (int row = 0; row < model_->rowCount(); ++row)
        if (sender.isSelected(row))
            chosen.select(model_->index(row, 0), model_->index(row, model_->columnCount() - 1));
    IB_Grid1->selectionModel()->select(chosen, QItemSelectionModel::ClearAndSelect);
}

// Beenden, the Escape key and the window's close button all end up here, so this one check covers
// each of them.
void TfrSenden::reject() {
    // The mail keeps running to its end; the dialog stays until then.
    if (sender.busy()) {
        interaction().beep();
        return;
    }
    QDialog::reject();
}

// Open comes after the constructor, when the signals are connected, so the initial choice reaches
// the grid. The result of exec is not needed: what counts is the sender's stopped report, read
// while the dialog still exists. A value of 0 becomes nullopt.
std::optional<int> ShowSendDialog(QWidget* parent, Tdm1& dm, const TdmINI& ini,
                                  TfrSendeprotokoll& protocol) {
    TfrSenden dialog(dm, ini, protocol, parent);
    dialog.sender.Open();
    dialog.exec();
    const int stopped = dialog.sender.stoppedReport();
    return stopped > 0 ? std::optional<int>(stopped) : std::nullopt;
}

}  // namespace ovilar

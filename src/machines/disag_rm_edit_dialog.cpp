/*
 * Shows the shots of a target in a table and takes corrected ring values back. The constructor
 * copies the shots into cell texts, acUebernehmen2Execute() checks the ring column and accepts,
 * and ApplyCorrection() then reads that column into the caller's array. Until then the edits exist
 * only as text in the cells. Row i stands for shot i, so the array must keep its order while the
 * dialog is open.
 */
#include "disag_rm_edit_dialog.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "common/interaction.h"
#include "common/theme_icon.h"
#include "common/utils.h"

namespace ovilar {

namespace {

// ColumnCount must stay last, because it sizes the table and the arrays below. A new column also
// needs a header label, a width and a text at the same place.
enum Column { ColNr, ColRing, ColTeiler, ColWinkel, ColStatus, ColumnCount };
constexpr double kHighestRing = 10.9;

// Writes a decimal comma and no thousands separator: 1234.5 with one decimal gives "1234,5", not
// "1.234,5".
QString fixed(double value, int decimals) {
    QLocale german(QLocale::German, QLocale::Germany);
    german.setNumberOptions(QLocale::OmitGroupSeparator);
    return german.toString(value, 'f', decimals);
}

}  // namespace

TfrDisagRMEdit::TfrDisagRMEdit(const TDisagRMSchussArray& shots, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("TfrDisagRMEdit"));
    setWindowTitle(QStringLiteral("frDisagRMEdit"));

    auto* toolbar = new QToolBar;
    acBeenden = MakeAction(this, QStringLiteral("acBeenden"), QStringLiteral("Beenden"), {},
                           ThemeIcon("application-exit", QStyle::SP_DialogCloseButton));
    acUebernehmen2 =
        MakeAction(this, QStringLiteral("acUebernehmen2"), QStringLiteral("Übernehmen"), {},
                   ThemeIcon("dialog-ok-apply", QStyle::SP_DialogApplyButton));
    toolbar->addAction(acBeenden);
    toolbar->addAction(acUebernehmen2);
    connect(acUebernehmen2, &QAction::triggered, this,
            [this] { RunGuarded([this] { acUebernehmen2Execute(); }); });

    sg1 = new QTableWidget(int(shots.size()), ColumnCount);
    sg1->setObjectName(QStringLiteral("sg1"));
    sg1->setHorizontalHeaderLabels({QStringLiteral("Nr"), QStringLiteral("Ring"),
                                    QStringLiteral("Teiler"), QStringLiteral("Winkel"),
                                    QStringLiteral("Status")});
    sg1->verticalHeader()->hide();
    sg1->verticalHeader()->setDefaultSectionSize(21);
    const int widths[ColumnCount] = {30, 61, 62, 61, 48};
    for (int c = 0; c < ColumnCount; ++c)
        sg1->setColumnWidth(c, widths[c]);
    for (int row = 0; row < shots.size(); ++row) {
        const TDisagRMSchussRecord& shot = shots[row];
        const QString texts[ColumnCount] = {QString::number(shot.Nr), fixed(shot.Ringwert, 1),
                                            fixed(shot.Teiler, 1), fixed(shot.Winkel, 3),
                                            shot.Status};
        for (int c = 0; c < ColumnCount; ++c)
            sg1->setItem(row, c, new QTableWidgetItem(texts[c]));
        // Any status other than G turns the ring value red, including the V and U that
        // ApplyCorrection() sets.
        if (shot.Status != QLatin1String("G"))
            sg1->item(row, ColRing)->setForeground(Qt::red);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(toolbar);
    layout->addWidget(sg1);
    // The height grows by one row height of 21 per shot up to 15 shots, then the table scrolls: 3
    // shots give 183, 15 or more give 435.
    resize(300, 120 + 21 * int(std::min<qsizetype>(shots.size(), 15)));
}

void TfrDisagRMEdit::acUebernehmen2Execute() {
    // Moving the current cell ends the editor, so that the value being typed is in the grid.
    sg1->setCurrentIndex(QModelIndex());
    for (int row = 0; row < sg1->rowCount(); ++row) {
        QTableWidgetItem* cell = sg1->item(row, ColRing);
        // A typed "9.5" becomes "9,5" in the cell itself, so the check here and ApplyCorrection()
        // later read the same text.
        cell->setText(ReplaceChar(cell->text(), u'.', u','));
        const double value = ReadUserFloat(cell->text());
        const bool tooLow = value < 0;
        // Both limits are allowed values, 0 and 10.9 pass. The first row outside them is reported
        // and made current, and the dialog stays open; later rows are checked on the next attempt.
        if (tooLow || value > kHighestRing) {
            ShowInfo(tooLow ? QStringLiteral("Ringwert darf nicht kleiner als 0,0 sein")
                            : QStringLiteral("Ringwert darf nicht größer als 10,9 sein"));
            sg1->setCurrentCell(row, ColRing);
            return;
        }
    }
    accept();
}

// A changed value always sets V, whatever the status was. An unchanged shot keeps G, and any other
// status becomes U: a G shot corrected from 9.5 to 9.7 gets V, an unchanged V shot gets U.
void TfrDisagRMEdit::ApplyCorrection(TDisagRMSchussArray& shots) const {
    for (int i = 0; i < shots.size() && i < sg1->rowCount(); ++i) {
        const double value = ReadUserFloat(sg1->item(i, ColRing)->text());
        TDisagRMSchussRecord& shot = shots[i];
        if (value != shot.Ringwert) {
            shot.Ringwert = value;
            shot.Status = QStringLiteral("V");
        } else if (shot.Status != QLatin1String("G")) {
            shot.Status = QStringLiteral("U");
        }
    }
}

bool EditDisagRMShots(TDisagRMSchussArray& shots, QWidget* parent) {
    TfrDisagRMEdit dialog(shots, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Reached only after acceptance, so the ring values have passed the range check. On cancel the
    // array is left untouched.
    dialog.ApplyCorrection(shots);
    return true;
}

}  // namespace ovilar

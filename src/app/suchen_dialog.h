#pragma once

#include <QDialog>

#include "app/selection.h"

class QAction;
class QLabel;
class QLineEdit;
class QTableWidget;
class QToolBar;

namespace ovilar {

// The shooter search: a part of the name (at least three characters) lists the matching
// shooters of the club, including those with the club as second club; "Übernehmen" or a
// double click takes the current one. Enter anywhere in the dialog searches.
class TfrSuchen : public QDialog {
    Q_OBJECT

public:
    // Columns of grSuchen; key and club numbers travel hidden beside the visible ones.
    enum SuchenColumn {
        colPassId,
        colPassNr,
        colSchuetze,
        colKurzname,
        colVereinsNr,
        colZweitVereinsNr,
        colCount
    };

    // Starts with an empty list (nothing searched yet) and the focus in the search field.
    TfrSuchen(Tdm1& dm, int vereinsNr, QWidget* parent = nullptr);

    // The PASSNR of the current row; 0 when the list is empty.
    int CurrentPassNr() const;

    const ShooterSearch& search() const { return search_; }

    QToolBar* tbSuchen;
    QAction* acBeenden;
    QAction* acUebernehmen;
    QAction* acSuchen;
    QLabel* laSchuetze;
    QLineEdit* edSchuetze;
    QTableWidget* grSuchen;

    void acBeendenExecute();
    void acUebernehmenExecute();
    void acSuchenExecute();

protected:
    // Key preview: Enter is taken by the dialog before the focused control sees it.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void grSuchenDblClick(int row);
    void showRows();

    ShooterSearch search_;
};

// Shows the shooter search modally for club `vereinsNr`. True when the user confirmed a shooter;
// then `passNr` is the PASSNR of the current row. On false (left, or an empty list confirmed)
// `passNr` is left as it was.
bool ShowSuchen(QWidget* parent, Tdm1& dm, int vereinsNr, int& passNr);

}  // namespace ovilar

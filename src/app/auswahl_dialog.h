#pragma once

#include <QDate>
#include <QDialog>

#include "app/selection.h"

class QAction;
class QSplitter;
class QTableWidget;
class QToolBar;

namespace ovilar {

// The fixture selection: the club's rounds at the left, the fixtures of the current round at
// the right; "Übernehmen", Enter or a double click on a fixture chooses it. Tab goes from list
// to list.
class TfrAuswahl : public QDialog {
    Q_OBJECT

public:
    // Columns of grMannschaft; the ids and club numbers travel hidden beside the visible ones.
    enum MannschaftColumn {
        colWettkaempfeId,
        colWettkampftag,
        colHeimMannschaft,
        colGastMannschaft,
        colHeimVereinsNr,
        colGastVereinsNr,
        colCount
    };

    TfrAuswahl(Tdm1& dm, int vereinNr, int mannschaftNr, const QString& kurzname,
               QWidget* parent = nullptr);

    // Reads the club's rounds and makes the latest round begun by `heute` current (the first
    // round when the club has no fixture in it); the fixtures of that round follow. Database
    // failures are thrown as DatabaseError, before the dialog is shown.
    void Open(const QDate& heute);

    // The round of the current row of the rounds list; 0 when the list is empty.
    int CurrentDurchgang() const;
    // The WETTKAEMPFEID of the current fixture; 0 when the list is empty.
    int CurrentWettkaempfeId() const;
    // What the dialog returns: the fixture confirmed with "Übernehmen", else 0.
    int Result() const { return result_; }

    const FixtureSelection& selection() const { return selection_; }

    QToolBar* tbAuswahl;
    QAction* acBeenden;
    QAction* acUebernehmen;
    QSplitter* spAuswahl;
    QTableWidget* grDurchgang;
    QTableWidget* grMannschaft;

    void acBeendenExecute();
    void acUebernehmenExecute();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void grDurchgangCurrentChanged(int row);
    void grMannschaftDblClick(int row);
    void showMannschaften(int durchgangNr);

    FixtureSelection selection_;
    int result_ = 0;
};

// Shows the fixture selection modally for the club, its team (kAlleMannschaften for all) and
// its short name. Returns the chosen WETTKAEMPFEID, or 0 when the user left without a choice
// or the club has no fixture. `heute` decides which round is shown first.
int ShowAuswahl(QWidget* parent, Tdm1& dm, int vereinNr, int mannschaftNr, const QString& kurzname,
                const QDate& heute);

}  // namespace ovilar

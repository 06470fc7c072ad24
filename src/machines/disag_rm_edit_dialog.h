#pragma once

#include <QDialog>

#include "machines/disag_rm.h"

class QAction;
class QTableWidget;

namespace ovilar {

// The shots of a finished DISAG RM target, whose ring values the user may correct before they
// are delivered.
class TfrDisagRMEdit : public QDialog {
    Q_OBJECT

public:
    explicit TfrDisagRMEdit(const TDisagRMSchussArray& shots, QWidget* parent = nullptr);

    // Checks the ring values and closes with OK when all are between 0 and 10.9.
    void acUebernehmen2Execute();
    // Takes the confirmed ring values into `shots` and sets their status letters.
    void ApplyCorrection(TDisagRMSchussArray& shots) const;

    QAction* acBeenden;
    QAction* acUebernehmen2;
    QTableWidget* sg1;
};

// Shows the dialog modally and, when it is confirmed, corrects `shots` in place.
bool EditDisagRMShots(TDisagRMSchussArray& shots, QWidget* parent = nullptr);

}  // namespace ovilar

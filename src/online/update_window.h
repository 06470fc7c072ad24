#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QList>

#include "online/update_check.h"

class QLabel;
class QProgressBar;
class QStatusBar;
class QTableWidget;
class QToolButton;

namespace ovilar {

// The update dialog for pass data: the packages on offer, "Updates starten" fetches and applies
// them, "Abbrechen" ends a running transfer. Applied packages stay applied whatever follows.
class TfrUpdate : public QDialog {
    Q_OBJECT
public:
    TfrUpdate(PassDataUpdate& update, const QList<UpdateFile>& files, QWidget* parent = nullptr);

    QTableWidget* sgFiles;
    QToolButton* tbUpdate;
    QToolButton* tbAbbruch;
    QStatusBar* StatusBar1;
    QLabel* sbSize;    // panel 0
    QLabel* sbStatus;  // panel 1
    QProgressBar* ProgressBar1;

    void tbUpdateClick();

private:
    PassDataUpdate& update_;
    QList<UpdateFile> files_;
    QElapsedTimer transfer_;
    bool transferring_ = false;
};

// Opens the update dialog modally; true when every package was applied.
bool ShowUpdateDialog(QWidget* parent, PassDataUpdate& update, const QList<UpdateFile>& files);

}  // namespace ovilar

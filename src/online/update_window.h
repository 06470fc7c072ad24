#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QList>

#include "online/package_update.h"

class QLabel;
class QProgressBar;
class QStatusBar;
class QTableWidget;
class QPushButton;

namespace ovilar {

// The update dialog: the packages on offer, "Updates starten" fetches and installs them,
// "Abbrechen" ends a running transfer. Installed packages stay installed whatever follows.
class TfrUpdate : public QDialog {
    Q_OBJECT
public:
    TfrUpdate(PackageUpdate& update, const QList<UpdateFile>& files, QWidget* parent = nullptr);

    QTableWidget* sgFiles;
    QPushButton* tbUpdate;
    QPushButton* tbAbbruch;
    QStatusBar* StatusBar1;
    QLabel* sbSize;    // panel 0
    QLabel* sbStatus;  // panel 1
    QProgressBar* ProgressBar1;

    void tbUpdateClick();
    void reject() override;

private:
    PackageUpdate& update_;
    QList<UpdateFile> files_;
    QElapsedTimer transfer_;
    bool transferring_ = false;
};

// Opens the update dialog modally; true when every package was applied.
bool ShowUpdateDialog(QWidget* parent, PackageUpdate& update, const QList<UpdateFile>& files);

}  // namespace ovilar

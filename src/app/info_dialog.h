#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QTextBrowser;
class QToolButton;

namespace ovilar {

// The information window: program version, the program file's date, the data folder in use
// and the program history.
class TfrInfo : public QDialog {
    Q_OBJECT

public:
    // FormCreate: fills version, date and history (History.rtf in the data folder).
    explicit TfrInfo(QWidget* parent = nullptr);

    // The group "Info" folds away to its heading and opens again.
    void setInfoExpanded(bool expanded);
    bool infoExpanded() const;

    QFrame* gbInfo = nullptr;
    QToolButton* btInfo = nullptr;    // heading of the group, folds it
    QWidget* pnInfo = nullptr;        // content of the group
    QLabel* lbVersion = nullptr;      // value after "Programmversion:"
    QLabel* lbDatum = nullptr;        // value after "vom:"
    QLabel* lbDatenordner = nullptr;  // value after "Datenordner:", the data folder in use
    QTextBrowser* reHistory = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};

// Shows the information window modally and releases it when it closes.
void ShowInfoWindow(QWidget* parent);

}  // namespace ovilar

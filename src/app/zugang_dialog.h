#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QString>

#include <memory>

#include "app/login.h"
#include "common/numedit.h"
#include "db/settings.h"
#include "db/tdm1.h"

class QAction;
class QGroupBox;
class QLabel;
class QListWidget;
class QRadioButton;
class QStatusBar;

namespace ovilar {

// A password field that shows "#" for every character; text() keeps what was typed.
class TPasswortEdit : public QLineEdit {
public:
    explicit TPasswortEdit(QWidget* parent = nullptr);
};

// The login dialog: club number, team number, password, access mode and season file. Its
// rules live in TZugang; the window feeds it the fields and shows the error texts in its
// status bar.
class TfrZugang : public QDialog {
    Q_OBJECT

public:
    // FormCreate: builds the controls and fills the numbers of the last login.
    TfrZugang(Tdm1& dm, const QString& databaseServerPath, QWidget* parent = nullptr);
    ~TfrZugang() override;

    TZugang& logic() { return logic_; }
    // The text of the status bar panel.
    QString statusText() const;

    // Copies the fields into the rules and runs the check (busy cursor, connect, club and
    // password). Errors other than the refused login end in the general error display.
    bool CheckLogin();

    // The tool bar: "Beenden" and "Anmelden".
    QWidget* tbZugang = nullptr;
    QAction* acBeenden = nullptr;
    QAction* acAnmelden = nullptr;
    TNumEdit* edVereinNr = nullptr;
    TNumEdit* edMannschaftNr = nullptr;
    TPasswortEdit* edPasswort = nullptr;
    QGroupBox* rgZugriff = nullptr;
    QRadioButton* rbLokal = nullptr;
    QRadioButton* rbNetzwerk = nullptr;
    QWidget* pnDatenbank = nullptr;
    QLabel* lbDatenbank = nullptr;
    QListWidget* flDatenbank = nullptr;
    QStatusBar* sbStatus = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void acAnmeldenExecute();
    void flDatenbankSelectionChanged();

private:
    class StatusPort;

    void FormShow();
    void setStatusText(const QString& text);

    TZugang logic_;
    bool themeIconsPending_ = true;
    QLabel* stStatus_ = nullptr;
    std::unique_ptr<StatusPort> statusPort_;
};

// Shows the login dialog modally. On confirmation stores the login settings, fills the three
// results and returns true; the data module then stays connected to the chosen season file.
// `ini` supplies DatabaseServerPath for "Netzwerk"; without it the settings file is read.
bool ShowZugang(QWidget* parent, Tdm1& dm, int& vereinNr, int& mannschaftNr, QString& kurzname,
                const TdmINI* ini = nullptr);

}  // namespace ovilar

#pragma once

#include <QDialog>

#include <optional>

#include "db/settings.h"
#include "db/tdm1.h"
#include "transfer/report_sender.h"
#include "transfer/sendeprotokoll.h"

class QAction;
class QLabel;
class QProgressBar;
class QStatusBar;
class QTableView;
class QToolBar;

namespace ovilar {

class DatasetTableModel;

// The send dialog: the club's unsent reports, all chosen at the start; a double click toggles
// a report's choice. While a mail is on its way the dialog does not close.
class TfrSenden : public QDialog {
    Q_OBJECT
public:
    TfrSenden(Tdm1& dm, const TdmINI& ini, TfrSendeprotokoll& protocol, QWidget* parent = nullptr);

    ReportSender sender;

    QLabel* lbTitel;
    QLabel* lbHinweis;
    QToolBar* tbSenden;
    QAction* acBeenden;
    QAction* acSenden;
    QAction* acCheckAll;
    QAction* acUnCheckAll;
    QAction* acTestEmailSenden;
    QTableView* IB_Grid1;
    QStatusBar* TBXStatusBar1;
    QLabel* sbText;
    QProgressBar* spFortschritt;
    QProgressBar* wgSend;

    void reject() override;

private:
    void showSelection();

    TfrSendeprotokoll& protocol_;
    DatasetTableModel* model_;
};

// Opens the send dialog modally over `parent` and returns the ERGEBNISHEADERID of the report at
// which a check stopped a send, for the main window to make current (nullopt when none did).
std::optional<int> ShowSendDialog(QWidget* parent, Tdm1& dm, const TdmINI& ini,
                                  TfrSendeprotokoll& protocol);

}  // namespace ovilar

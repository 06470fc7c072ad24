#pragma once

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <optional>

#include "app/report_logic.h"
#include "db/dataset_model.h"
#include "online/online_poll.h"
#include "online/package_update.h"
#include "online/update_check.h"

class QAction;
class QBoxLayout;
class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QTableView;
class QToolBar;
class QToolButton;

namespace ovilar {

class TfrScheibe;
class MessageNotification;

class TdmINI;
class TfrSendeprotokoll;

// The main window: the header of the current result report, the home and guest rows, the
// actions of the program. The rules live in ResultReport; this class shows them.
class TfrErgebnismeldung : public QMainWindow {
    Q_OBJECT
public:
    TfrErgebnismeldung(Tdm1& dm, TdmINI& ini, const Clock& clock = SystemClock(),
                       QWidget* parent = nullptr);
    ~TfrErgebnismeldung() override;

    // The club and team a login chose.
    struct Login {
        int vereinNr = 0;
        int mannschaftNr = 0;
        QString kurzname;
    };
    // Runs the login (or opens the season of one made before the window was built) and the rest
    // of the window's creation. False when the program must end (login cancelled, database newer
    // than the program).
    bool FormCreate(const std::optional<Login>& login = std::nullopt);

    ResultReport& report() { return report_; }
    // The league office's server: the timer that probes and polls, and the poll.
    InternetCheck& internetCheck() { return *internetCheck_; }
    OnlinePoll& onlinePoll() { return *poll_; }
    MessageNotification* notification() const { return notification_; }

    // Dialogs the window opens; tests put their own in.
    std::function<bool(QWidget*, Tdm1&, int&, int&, QString&)> loginDialog;
    std::function<int(QWidget*, Tdm1&, int, int, const QString&)> selectionDialog;
    std::function<std::optional<int>(QWidget*, Tdm1&, int)> searchDialog;
    std::function<void(QWidget*)> infoDialog;
    std::function<ManualEvaluationResult(QWidget*, Tdm1&, const QString&, int, bool)>
        manualEvaluation;
    // The screen the window is arranged on.
    std::function<QRect()> screenGeometry;
    // The program file a program update replaces: the running one; tests name a copy.
    ProgramFile updatedProgram = RunningProgramFile();

    // Actions (named as users and the code know them).
    QAction* acBeenden;
    QAction* acDrucken;
    QAction* acSenden;
    QAction* acAnmeldung;
    QAction* acOrientation;
    QAction* acInfo;
    QAction* acHintDeaktivieren;
    QAction* acInsertStammschuetzen;
    QAction* acCheckUpdates;
    QAction* acHeimSchuetzeSuchen;
    QAction* acGastSchuetzeSuchen;
    QAction* acViewNachrichten;
    QAction* acSTVorbelegen;
    QAction* acHeimAuswertung;
    QAction* acGastAuswertung;
    QAction* acDruckenErgebnisblattHeim;
    QAction* acDruckenErgebnisblattGast;
    QAction* acScheibe;
    QAction* acErgebnisseExportieren;
    QAction* acStatistik;

    // The send protocol: hidden, kept for the whole run, written by every transmission.
    TfrSendeprotokoll* sendeprotokoll;

    // Header panel.
    QLineEdit* IB_Edit1;  // DURCHGANGNR
    QDateEdit* IB_Date1;  // WETTKAMPFTAG
    QLineEdit* edGesendet;
    QLineEdit* edUnterzeichnen;
    QLineEdit* IB_Edit9;       // LIGA
    QLineEdit* IB_Edit2;       // GRUPPE
    QCheckBox* IB_CheckBox3;   // HEIM_NICHTANGETRETTEN
    QCheckBox* IB_CheckBox2;   // GAST_NICHTANGETRETTEN
    QCheckBox* IB_CheckBox1;   // ZENTELWERTUNG
    QPlainTextEdit* IB_Memo1;  // BEMERKUNG

    QGroupBox* gbHeim;
    QGroupBox* gbGast;
    DatasetGrid* grHeim;
    DatasetGrid* grGast;
    QLineEdit* edHeimMannschaft;
    QLineEdit* edGastMannschaft;
    QLineEdit* edHeimRinge;
    QLineEdit* edGastRinge;
    QLabel* sbInternetSymbol;  // online or offline
    QLabel* sbInternet;
    QProgressBar* sbProgress;
    QLabel* sbText;

    void SetOrientation();
    void SetHint();
    bool acAnmeldungExecute();
    bool openSeason(const Login& login);
    void acSTVorbelegenExecute();
    void SetSTVisible();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void createActions();
    QWidget* createHeaderPanel();
    QGroupBox* createTeamGroup(Side side);
    QToolBar* createUpdateBar(LiveDataset& dataset, const std::function<void()>& insert);
    void createStatusBar();
    // Shows what the evaluation type of the logged-in season offers.
    void showEvaluationType();
    // Posts what is typed in the header and both grids; false when a check refused.
    bool postPendingEdits();
    void loadHeaderFields();
    // A value typed into a header field: starts the edit (which may be refused) and sets it.
    void setHeaderValue(QWidget* input, const QString& column, const QVariant& value);
    void showRemark(const QString& remark);
    void colourHeaderFields();
    void newReport();
    void newRow(Side side);
    void searchShooter(Side side);
    void passNrColumnExit(Side side, const QModelIndex& current, const QModelIndex& previous);
    int firstResultColumn() const;
    DatasetGrid* grid(Side side) const { return side == Side::Heim ? grHeim : grGast; }
    DatasetTableModel* model(Side side) const {
        return side == Side::Heim ? heimModel_ : gastModel_;
    }
    // Runs an action: the messages of a refused step are already shown; any other error goes to
    // the general error display.
    void guarded(const std::function<void()>& action);
    void connectOnlineServices();
    void showOnline(bool online);
    void resetMessageProgress();
    void acCheckUpdatesExecute();
    void offerUpdates(const UpdateOffer& offer);
    bool offerProgramUpdate(const QList<UpdateFile>& files);
    // Closes the target windows and the report's queries: nothing of the season stays open.
    void closeSeason();
    // Without a season that opened (a failed login or upgrade), only "Anmeldung" and "Beenden"
    // are offered: nothing may be read from or written to a file on an older structure.
    void enableWork(bool seasonOpen);

    Tdm1& dm_;
    TdmINI& ini_;
    const Clock& clock_;
    ResultReport report_;
    DatasetTableModel* heimModel_;
    DatasetTableModel* gastModel_;
    QBoxLayout* teamsLayout_;
    bool loading_ = false;
    QWidget* typingIn_ = nullptr;
    bool checkingColumn_ = false;
    // The open target window; it deletes itself when closed.
    QPointer<TfrScheibe> targetWindow_;
    std::unique_ptr<OnlinePoll> poll_;
    std::unique_ptr<InternetCheck> internetCheck_;  // after the poll it drives, gone before it
    std::unique_ptr<UpdateCheck> updateCheck_;
    MessageNotification* notification_ = nullptr;
    bool shown_ = false;
};

}  // namespace ovilar

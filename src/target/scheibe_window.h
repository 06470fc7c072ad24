#pragma once

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <initializer_list>

#include "common/form_size.h"
#include "db/dataset_model.h"
#include "db/live_dataset.h"
#include "db/records.h"
#include "machines/shot_records.h"
#include "target/shot_storage.h"
#include "target/target_board.h"

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QSlider;
class QTableView;
class QTableWidget;
class QTimer;
class QToolButton;

namespace ovilar {

class MachineControl;
class ShooterGridModel;
class TdmINI;
class TargetView;
class TNumEdit;

// The texts of a team's ring display and whether it leads (lime background).
struct RingDisplay {
    QString text;
    bool lead = false;
};
// HDIV and GDIV: the leading team shows its rings with "    (+ difference)".
std::pair<RingDisplay, RingDisplay> RingDisplays(double heimRinge, double gastRinge, bool zehntel);

// The target window: the shooters of one match, the target of the active shooter, the shots a
// reader delivers for them and the shooters' discard and hors-concours marks.
class TfrScheibe : public QMainWindow {
    Q_OBJECT
public:
    TfrScheibe(Tdm1& dm, TdmINI& ini, QWidget* parent = nullptr);
    ~TfrScheibe() override;

    // Opens the queries of the header and sets up the target. False when the window must not
    // be shown (no header, no target type, a target type that is not defined).
    bool Open(int ergebnisHeaderId);

    // What the readers call.
    ReaderNotifications notifications();
    void ShotsReceived(QObject* sender, const TKoordinatenArray& shots, const QString& errorText);
    void ConnectionChanged(QObject* sender, bool connected, const QString& machineName);
    void StatusText(QObject* sender, const QString& text);

    // A click on a row of the home or guest grid: that shooter becomes the active one, as long
    // as their shots can be shown.
    void ChooseShooter(Side side, int row);
    int activeShooter() const { return activeShooter_; }
    // The shots of the active shooter, drawn afresh. When they cannot be shown (the layout or
    // target type refused, the database away) no shooter stays active and the board is empty.
    void LoadActiveShooter();
    // "Speichern" of the series layout: stored when it can be drawn, then the active shooter's
    // shots are drawn onto it as when they are chosen (no shooter active: an empty target).
    void SaveSeries();
    // "Letzte Serie löschen".
    void DeleteLastSeries();
    // "Verschieben benden": asks, then stores the dragged shot and shows it moved.
    void FinishMovingShot();
    // The SE and AK menus of the grids, for the grid's current row.
    void SetMark(Side side, ShooterMark mark, bool on);

    // Called after shots or marks changed the result rows, so the main window reads them again.
    std::function<void()> reportChanged;

    TargetBoard& board() { return *board_; }
    TargetView& view() { return *view_; }
    LiveDataset& rows(Side side) { return side == Side::Heim ? qrHeim : qrGast; }
    const ReportHeaderRow& header() const { return header_; }

    // Actions and controls, named as users and the code know them.
    QAction* acBeenden;
    QAction* acZoomMax;
    QAction* acZoomPlus;
    QAction* acZoomMinus;
    QAction* acEinstellungen;
    QAction* acTabelleEinzelschuss;
    QAction* acTabelleSerien;
    QAction* acOnTop;
    QAction* acShowTeiler;
    QAction* acVerschiebenBeenden;
    QAction* acSchussBewegen;
    QAction* acRunAnimation;
    QAction* acSpeichern;
    QAction* acLetzteSerieLoeschen;
    QCheckBox* cbAutoZoom;
    QSlider* tbSpeed;
    TNumEdit* edSerien;
    TNumEdit* edSchussProSerie;
    QTableView* grHeim;
    QTableView* grGast;
    QTableWidget* sg1;
    QTableWidget* sg2;
    QWidget* pnSchussTabelle;
    QWidget* pnSerienTabelle;
    QToolButton* btEinstellungen;
    QLabel* lbHeimDiv;
    QLabel* lbGastDiv;
    QLabel* lbHeimMannschaft;
    QLabel* lbGastMannschaft;
    QLabel* stMessage;
    QLabel* stConnectionIcon;
    QLabel* stConnection;
    // Starts, steers and stops the reader of a target-reading machine.
    MachineControl* machineControl;

    // FormSize1: the window's place and size in FORM.INI.
    FormSize FormSize1;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildActions();
    void BuildLayout();
    void BuildMainBar();
    void BuildSeriesBar();  // below the first bar: the series layout
    QMenu* BuildSettingsMenu();
    QWidget* BuildTeams();  // both teams: names, ring displays, grids
    void BuildShotTable();
    void BuildSeriesTable();
    void BuildStatusBar();
    QTableView* BuildGrid(Side side);
    // The shooter the next delivery is stored for, aqua in the grid of `side`; none: -1.
    void SetActiveShooter(std::optional<Side> side, int ergebnismeldungId);
    void RefreshHeader();
    void RefreshGrids(std::initializer_list<Side> sides);
    // Ring total of the active shooter, then everything that shows it.
    void UpdateRingeDisplays();
    // Everything that shows a ring total, after it was written for a shooter of `sides`.
    void ShowRingeChanged(std::initializer_list<Side> sides);
    void ShowTables();
    void RestoreSettings();
    void SaveSettings() const;
    void SetOnTop(bool on);
    ShotColours Colours() const;
    // Stores and draws the shots of a machine of `type` for the active shooter.
    void Deliver(const TKoordinatenArray& shots, std::uint8_t type);
    // Shows what became of a delivery, but never a second box while one is open.
    void TellAboutDelivery(const QString& text, bool error);
    // For developers: shots as a DISAG RM delivers them, without a machine.
    void DeliverTestShots();

    Tdm1& dm_;
    TdmINI& ini_;
    LiveDataset qrHeim;
    LiveDataset qrGast;
    ShooterGridModel* heimModel_ = nullptr;
    ShooterGridModel* gastModel_ = nullptr;
    TargetView* view_ = nullptr;
    TargetBoard* board_ = nullptr;
    ReportHeaderRow header_;
    int activeShooter_ = -1;
    std::optional<Side> activeSide_;
    bool shownOnce_ = false;
    bool deliveryMessageOpen_ = false;
    // Saves the placement once a move or resize has come to rest.
    QTimer* placementSaver_;
};

// Opens the target window for a result report header, closing the one in `current` and
// remembering the new one there. Returns the window, or nullptr when it was not shown.
TfrScheibe* OpenTargetWindow(QPointer<TfrScheibe>& current, QWidget* parent, Tdm1& dm, TdmINI& ini,
                             int ergebnisHeaderId, std::function<void()> reportChanged);

}  // namespace ovilar

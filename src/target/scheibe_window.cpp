/*
 * Shows one match's target with the shots of the active shooter and stores what a shooting machine
 * delivers for that shooter. A report from the reader is queued to the event loop, stored in the
 * database, played on the board and then shown in the header labels and team grids. header_ holds
 * the match as last read, while activeSide_ and activeShooter_ name the shooter that deliveries,
 * moves and deletions apply to. Open() has to succeed before the window is shown, because it fills
 * header_ and sets up the board. Choosing a row in a team grid then sets the active shooter and
 * loads the shots.
 */
#include "scheibe_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QScreen>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <cmath>
#include <memory>

#include "common/interaction.h"
#include "common/numedit.h"
#include "common/platform.h"
#include "common/theme_icon.h"
#include "common/utils.h"
#include "db/records.h"
#include "db/settings.h"
#include "machines/machine_control.h"
#include "target/scheiben_einstellungen.h"
#include "target/target_view.h"

namespace ovilar {

namespace {

const char* const kScheibe = "Scheibe";
const QColor kAqua(0x00, 0xFF, 0xFF);
const QColor kLime(0x00, 0xFF, 0x00);
const QColor kSelectedShot(0xFD, 0xFB, 0xB0);
// In pixels; both tables use it for their rows, and the shot table also for the least height of
// its header, which has a caption of two lines.
constexpr int kTableRowHeight = 34;

// The direction column of the single-shot table: a lime dot for a 10.9, else an arrow head
// pointing where the shot lies.
class DirectionDelegate : public QStyledItemDelegate {
public:
    // Keeps a reference to the board and reads its rows anew at every paint, so the board must
    // live as long as the table that uses this delegate.
    explicit DirectionDelegate(const TargetBoard& board, QObject* parent)
        : QStyledItemDelegate(parent), board_(board) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The base class paints first, so that the cell and its selection colour lie under the
        // glyph.
        QStyledItemDelegate::paint(painter, option, index);
        const QList<ShotTableRow>& rows = board_.shotRows();
        // ShowTables() keeps one blank row when the board has none, so a table row may have no
        // counterpart in the list. Rows of another kind than Data get no glyph.
        if (index.row() >= rows.size() || rows[index.row()].kind != ShotTableRow::Data)
            return;
        const ShotTableRow& row = rows[index.row()];
        // The glyph sits where the table's own canvas has x = cell width, y = bottom - 15.
        const QPoint p(option.rect.right() - 28, option.rect.bottom() - 15);
        // The view hands the same painter to the next cell, so pen, brush and render hint are put
        // back at the end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (row.ringwertValue == kHoechsterRingwert) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(kLime);
            painter->drawEllipse(p, 12, 12);
        } else if (row.ringwertValue != 0) {
            // A ring value of 0 reaches neither branch, so a miss leaves the cell without a glyph.
            painter->setPen(QColor(0, 0, 0xFF));
            DrawArrowHead(*painter, p, QColor(0, 0, 0xFF), row.richtungValue, 25, 14);
        }
        painter->restore();
    }

private:
    const TargetBoard& board_;
};

// A label that fills its own background. Without the auto-fill, the window colour of its palette
// would not show, and SetBackground() could not mark the leading team.
QLabel* BoldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    font.setPixelSize(16);
    label->setFont(font);
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, Qt::white);
    label->setPalette(palette);
    return label;
}

// Changes one palette role and keeps the others. It has a visible effect on labels that fill their
// background, as those from BoldLabel() do.
void SetBackground(QLabel* label, const QColor& colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, colour);
    label->setPalette(palette);
}

// A menu heading that is a widget instead of a command, because plain menu entries cannot carry a
// style sheet of their own. The label needs no parent: the action takes ownership of its default
// widget.
QWidgetAction* Heading(const QString& text, bool bold, QObject* parent) {
    auto* action = new QWidgetAction(parent);
    auto* label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("color: blue; padding: 2px 6px;%1")
                             .arg(bold ? QStringLiteral(" font-weight: bold;") : QString()));
    action->setDefaultWidget(label);
    return action;
}

// Returns its argument, so that it can wrap the creation of an action within one expression.
QAction* Checkable(QAction* action) {
    action->setCheckable(true);
    return action;
}

}  // namespace

// The grid of one team: read only, the active shooter's row aqua. The row a pop-up menu acts on
// may be another one.
class ShooterGridModel : public DatasetTableModel {
public:
    // The dataset is kept here as well as handed to the base class, since data() looks up the id
    // of the row it colours.
    ShooterGridModel(LiveDataset& rows, QList<GridColumn> columns, QObject* parent)
        : DatasetTableModel(rows, std::move(columns), parent), rows_(rows) {}

    // The ERGEBNISMELDUNGID of the active shooter in this grid; -1 for none.
    void setActive(int ergebnismeldungId) {
        // The highlight follows the id and not the row number, so it stays with the shooter when
        // the dataset is read again and rows change places.
        activeId_ = ergebnismeldungId;
        // An empty grid has no last row to name as the corner of the changed range, hence the
        // check. Otherwise the whole grid is reported, which repaints the old and the new active
        // row alike.
        if (rowCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    }

    QVariant data(const QModelIndex& index, int role) const override {
        // Colours whole rows, since the column plays no part. With activeId_ at -1 the dataset is
        // not asked and the row stays white.
        if (role == Qt::BackgroundRole)
            return activeId_ >= 0 &&
                           rows_.valueAt(index.row(), column::ERGEBNISMELDUNGID).toInt() ==
                               activeId_
                       ? QVariant(kAqua)
                       : QVariant(QColor(Qt::white));
        return DatasetTableModel::data(index, role);
    }

private:
    LiveDataset& rows_;
    int activeId_ = -1;
};

// Makes the texts of both ring labels and marks the leader. Without tenths, 372.9 and 371.2 show
// as 372 and 371; the home text gets a lead of 1 appended and its lead flag set, while the guest
// text stays bare.
std::pair<RingDisplay, RingDisplay> RingDisplays(double heimRinge, double gastRinge, bool zehntel) {
    // The rings as the field shows them; the difference in the number format.
    QLocale plain;
    // Without this, a total of 1000 or more could be shown with a group separator in tenths mode
    // but not in whole rings.
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    const auto rings = [&plain, zehntel](double value) {
        // Cuts the tenths off instead of rounding: 371.9 shows as 371.
        return zehntel ? plain.toString(value, 'f', 1) : QString::number(qint64(std::trunc(value)));
    };
    RingDisplay heim{rings(heimRinge)}, gast{rings(gastRinge)};
    // No lead is shown while either team still has 0 rings, nor when both are equal.
    if (heimRinge > 0 && gastRinge > 0 && heimRinge != gastRinge) {
        // Without tenths the difference is taken from the cut values, so it agrees with the two
        // numbers on screen: 372.9 against 371.2 gives 1 and not 1.7.
        const double difference = zehntel ? std::abs(heimRinge - gastRinge)
                                          : std::abs(std::trunc(heimRinge) - std::trunc(gastRinge));
        RingDisplay& leader = heimRinge > gastRinge ? heim : gast;
        leader.text +=
            QStringLiteral("    (+ ") + ScoreText(difference, zehntel) + QLatin1Char(')');
        leader.lead = true;
    }
    return {heim, gast};
}

// Builds the whole window but reads no match: the datasets get their SQL here and their header id
// in Open(). The order matters, because the board needs the view, the grids need the datasets, and
// the toolbars, menus and tables need the actions.
TfrScheibe::TfrScheibe(Tdm1& dm, TdmINI& ini, QWidget* parent)
    : QMainWindow(parent),
      FormSize1(*this, QStringLiteral("frScheibe")),
      dm_(dm),
      ini_(ini),
      qrHeim(dm),
      qrGast(dm),
      placementSaver_(new QTimer(this)) {
    setObjectName(QStringLiteral("frScheibe"));
    // Each move or resize restarts the timer, so a drag that sends many events saves the placement
    // once, 300 ms after the last of them.
    placementSaver_->setSingleShot(true);
    placementSaver_->setInterval(300);
    connect(placementSaver_, &QTimer::timeout, this, [this] { FormSize1.SavePlacementNow(); });
    setWindowTitle(QStringLiteral("frScheibe"));
    // Closing destroys the window. A QPointer to it, such as the one OpenTargetWindow() keeps,
    // then turns null by itself.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    view_ = new TargetView(this);
    board_ = new TargetBoard(*view_, this);
    // Both teams share one SELECT and differ in the ERGEBNISTYP letter bound here. PAESSE and
    // WETTKAEMPFE are outer joins, so an entry without a matching pass or competition row still
    // appears.
    for (Side side : {Side::Heim, Side::Gast}) {
        LiveDataset& shooters = rows(side);
        shooters.setSelect(
            QStringLiteral(
                "SELECT E.ERGEBNISMELDUNGID, E.RINGE, E.AK, E.SE, P.SCHUETZE, E.PASSNR, "
                "E.ERGEBNISHEADERID, W.SCHEIBENTYP, W.SERIEN, W.SCHUSSPROSERIE, E.ERGEBNISTYP, "
                "P.KURZNAME FROM ERGEBNISMELDUNG E LEFT JOIN PAESSE P ON P.PASSNR = E.PASSNR "
                "JOIN ERGEBNISMELDUNGHEADER H ON H.ERGEBNISHEADERID = E.ERGEBNISHEADERID "
                "LEFT JOIN WETTKAEMPFE W ON W.WETTKAEMPFEID = H.WETTKAEMPFEID "
                "WHERE E.ERGEBNISTYP = :ERGEBNISTYP AND E.ERGEBNISHEADERID = :ERGEBNISHEADERID"),
            QStringLiteral("E.ERGEBNISMELDUNGID"));
        shooters.setParam(column::ERGEBNISTYP, SideLetter(side));
        shooters.setFlagColumns({column::AK, column::SE});
    }
    // The actions come first: the layout puts them into toolbars, the settings menu and the
    // tables' context menus.
    BuildActions();
    BuildLayout();
    resize(1024, 728);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // The board changes its rows on its own, for instance during a replay, and this signal is how
    // the tables follow.
    connect(board_, &TargetBoard::tablesChanged, this, &TfrScheibe::ShowTables);
    connect(board_, &TargetBoard::movingChanged, this, [this](bool moving) {
        // The two actions exclude each other: a move can be finished only while one is open and
        // started only while none is.
        acVerschiebenBeenden->setEnabled(moving);
        acSchussBewegen->setEnabled(!moving);
        if (!moving)
            stMessage->clear();  // the dragged position is history
    });
    // The view knows pixels only; the board turns the dragged circle into the text shown in the
    // status bar.
    connect(view_, &TargetView::shotMoved, this, [this](int handle, const QRect& bounds) {
        stMessage->setText(board_->ShotDragged(handle, bounds));
    });
    // The toolbar button is out of the keyboard's reach.
    connect(view_, &TargetView::moveConfirmed, acVerschiebenBeenden, &QAction::trigger);
}

// Deleting a child takes it off the window's child list, so Qt does not delete it a second time.
// The order is reader, then views, then the models those views show.
TfrScheibe::~TfrScheibe() {
    // Qt deletes the children after the members. The reader may still report as it stops, and
    // the widgets and the grids' models read the board and the datasets: they go first.
    delete machineControl;
    delete centralWidget();
    delete heimModel_;
    delete gastModel_;
}

// Creates the actions and connects them. Window settings are saved from the triggered signal,
// which a setChecked() in code does not send, so RestoreSettings() can set the check marks without
// writing the settings file.
void TfrScheibe::BuildActions() {
    const auto make = [this](const char* name, const QString& caption, const char* icon,
                             QStyle::StandardPixmap fallback) {
        return MakeAction(this, QLatin1String(name), caption, QString(), ThemeIcon(icon, fallback));
    };
    acBeenden = make("acBeenden", QStringLiteral("Beenden"), "application-exit",
                     QStyle::SP_DialogCloseButton);
    acZoomMax = make("acZoomMax", QStringLiteral("Zoom max"), "zoom-fit-best",
                     QStyle::SP_TitleBarMaxButton);
    acZoomPlus = make("acZoomPlus", QStringLiteral("Zoom +"), "zoom-in", QStyle::SP_ArrowUp);
    acZoomMinus = make("acZoomMinus", QStringLiteral("Zoom -"), "zoom-out", QStyle::SP_ArrowDown);
    acEinstellungen = make("acEinstellungen", QStringLiteral("Einstellungen"), "preferences-system",
                           QStyle::SP_FileDialogDetailedView);
    acTabelleEinzelschuss = Checkable(make("acTabelleEinzelschuss",
                                           QStringLiteral("Tabelle Einzelschuss ein-/ausblenden"),
                                           "view-list-details", QStyle::SP_FileDialogListView));
    acTabelleSerien =
        Checkable(make("acTabelleSerien", QStringLiteral("Tabelle Serien ein-/ausblenden"),
                       "view-list-details", QStyle::SP_FileDialogListView));
    acOnTop = Checkable(make("acOnTop", QStringLiteral("Fenster immer oben"), "go-top",
                             QStyle::SP_TitleBarShadeButton));
    acShowTeiler = Checkable(make("acShowTeiler", QStringLiteral("Teiler anzeigen"),
                                  "format-justify-fill", QStyle::SP_FileDialogInfoView));
    acVerschiebenBeenden = make("acVerschiebenBeenden", QStringLiteral("Verschieben benden"),
                                "dialog-ok-apply", QStyle::SP_DialogApplyButton);
    // No move is open at the start; the board's movingChanged signal enables it later.
    acVerschiebenBeenden->setEnabled(false);
    acSchussBewegen = make("acSchussBewegen", QStringLiteral("Schuss bewegen"), "transform-move",
                           QStyle::SP_ArrowRight);
    acRunAnimation = make("acRunAnimation", QStringLiteral("Animieren"), "media-playback-start",
                          QStyle::SP_MediaPlay);
    acSpeichern = make("acSpeichern", QStringLiteral("Speichern"), "document-save",
                       QStyle::SP_DialogSaveButton);
    acLetzteSerieLoeschen = make("acLetzteSerieLoeschen", QStringLiteral("Letzte Serie löschen"),
                                 "edit-delete", QStyle::SP_TrashIcon);
    // Matches the tables, which start visible. Open() replaces these marks with the stored ones.
    acTabelleEinzelschuss->setChecked(true);
    acTabelleSerien->setChecked(true);

    connect(acBeenden, &QAction::triggered, this, &QWidget::close);
    connect(acZoomMax, &QAction::triggered, this, [this] { view_->ZoomMax(); });
    connect(acZoomPlus, &QAction::triggered, this, [this] { view_->ZoomIn(); });
    connect(acZoomMinus, &QAction::triggered, this, [this] { view_->ZoomOut(); });
    connect(acEinstellungen, &QAction::triggered, this, [this] {
        RunGuarded([this] {
            ShowTargetSettings(this, ini_);
            LoadActiveShooter();  // the new colours apply from here on
        });
    });
    connect(acTabelleEinzelschuss, &QAction::triggered, this, [this](bool on) {
        pnSchussTabelle->setVisible(on);
        SaveSettings();
    });
    connect(acTabelleSerien, &QAction::triggered, this, [this](bool on) {
        pnSerienTabelle->setVisible(on);
        SaveSettings();
    });
    connect(acOnTop, &QAction::triggered, this, [this](bool on) {
        SetOnTop(on);
        SaveSettings();
    });
    connect(acShowTeiler, &QAction::triggered, this, [this](bool on) {
        board_->SetShowTeiler(on);
        SaveSettings();
    });
    // Without an active shooter there are no loaded shots to replay.
    connect(acRunAnimation, &QAction::triggered, this, [this] {
        if (activeShooter_ >= 0)
            board_->Animate();
    });
    connect(acSchussBewegen, &QAction::triggered, this, [this] { board_->StartMove(); });
    connect(acVerschiebenBeenden, &QAction::triggered, this,
            [this] { RunGuarded([this] { FinishMovingShot(); }); });
    connect(acSpeichern, &QAction::triggered, this,
            [this] { RunGuarded([this] { SaveSeries(); }); });
    connect(acLetzteSerieLoeschen, &QAction::triggered, this,
            [this] { RunGuarded([this] { DeleteLastSeries(); }); });
}

// BuildMainBar() has to run before BuildStatusBar(), since the settings menu it builds creates
// machineControl, whose two indicator widgets go into the status bar. The tables must exist before
// they are placed beside the target.
void TfrScheibe::BuildLayout() {
    BuildMainBar();
    BuildSeriesBar();
    BuildShotTable();
    BuildSeriesTable();
    // Centre: the target, the single-shot table beside it, the series table below both.
    auto* centre = new QWidget;
    auto* centreLayout = new QVBoxLayout(centre);
    centreLayout->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    // The target takes the spare width, while the shot table keeps its fixed width.
    top->addWidget(view_, 1);
    top->addWidget(sg1);
    centreLayout->addLayout(top, 1);
    centreLayout->addWidget(sg2);

    // Left: both teams.
    auto* split = new QSplitter(Qt::Horizontal);
    split->addWidget(BuildTeams());
    split->addWidget(centre);
    // Widening the window enlarges the target side and not the team grids.
    split->setStretchFactor(1, 1);
    // 289 + 735 = 1024, the width the constructor gives the window.
    split->setSizes({289, 735});
    // The splitter now owns the grids, the target view and both tables, so deleting the central
    // widget in the destructor removes them together.
    setCentralWidget(split);

    BuildStatusBar();
    // Fills the tables from the still empty board, so that they have their single blank row and
    // column from the start.
    ShowTables();
}

// Builds the first toolbar and, through BuildSettingsMenu(), the machine control.
void TfrScheibe::BuildMainBar() {
    auto* bar = addToolBar(QStringLiteral("Scheibe"));
    bar->setObjectName(QStringLiteral("tbScheibe"));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->setMovable(false);
    bar->addAction(acBeenden);
    cbAutoZoom = new QCheckBox(QStringLiteral("Auto Zoom"), bar);
    cbAutoZoom->setObjectName(QStringLiteral("cbAutoZoom"));
    cbAutoZoom->setChecked(true);
    // The toggled signal also fires for setChecked() in code, so a stored value that differs from
    // the box reaches the board without a further call.
    connect(cbAutoZoom, &QCheckBox::toggled, this, [this](bool on) { board_->SetAutoZoom(on); });
    bar->addWidget(cbAutoZoom);
    bar->addAction(acZoomMax);
    bar->addAction(acZoomPlus);
    bar->addAction(acZoomMinus);

    QMenu* menu = BuildSettingsMenu();
    btEinstellungen = new QToolButton(bar);
    btEinstellungen->setObjectName(QStringLiteral("btEinstellungen"));
    btEinstellungen->setText(QStringLiteral("Einstellungen..."));
    btEinstellungen->setIcon(ThemeIcon("preferences-system", QStyle::SP_FileDialogDetailedView));
    btEinstellungen->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // A click opens the menu at once; the button has no command of its own.
    btEinstellungen->setPopupMode(QToolButton::InstantPopup);
    // The button does not take ownership of the menu, which belongs to the window.
    btEinstellungen->setMenu(menu);
    bar->addWidget(btEinstellungen);
    bar->addAction(acVerschiebenBeenden);
    tbSpeed = new QSlider(Qt::Horizontal, bar);
    tbSpeed->setObjectName(QStringLiteral("tbSpeed"));
    tbSpeed->setRange(0, 10);
    tbSpeed->setValue(5);
    tbSpeed->setToolTip(QStringLiteral("Ablaufgeschwindigkeit"));
    tbSpeed->setTickPosition(QSlider::TicksBelow);
    tbSpeed->setMaximumWidth(150);
    connect(tbSpeed, &QSlider::valueChanged, this, [this](int p) { board_->SetSpeed(p); });
    // The board follows the handle while it is dragged, but the settings file is written only when
    // the handle is let go.
    connect(tbSpeed, &QSlider::sliderReleased, this, [this] { SaveSettings(); });
    bar->addWidget(tbSpeed);
    bar->addAction(acRunAnimation);
}

// Builds the second toolbar line. The 4 and 10 entered here are suggestions that stay when the
// match has no layout stored; SaveSeries() reads both fields when the user saves.
void TfrScheibe::BuildSeriesBar() {
    addToolBarBreak();
    auto* seriesBar = addToolBar(QStringLiteral("Serien"));
    seriesBar->setObjectName(QStringLiteral("tbSerien"));
    seriesBar->setMovable(false);
    seriesBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    seriesBar->addWidget(new QLabel(QStringLiteral(" Anzahl Serien "), seriesBar));
    edSerien = new TNumEdit(seriesBar);
    edSerien->setObjectName(QStringLiteral("edSerien"));
    edSerien->setNumber(4);
    edSerien->setMaximumWidth(50);
    seriesBar->addWidget(edSerien);
    seriesBar->addWidget(new QLabel(QStringLiteral(" Schuss/Serie "), seriesBar));
    edSchussProSerie = new TNumEdit(seriesBar);
    edSchussProSerie->setObjectName(QStringLiteral("edSchussProSerie"));
    edSchussProSerie->setNumber(10);
    edSchussProSerie->setMaximumWidth(50);
    seriesBar->addWidget(edSchussProSerie);
    seriesBar->addAction(acSpeichern);
}

// Besides the menu it creates machineControl, which adds its own entries below the window's.
QMenu* TfrScheibe::BuildSettingsMenu() {
    auto* menu = new QMenu(this);
    menu->addAction(Heading(QStringLiteral("Allgemeine einstellungen"), false, menu));
    menu->addAction(acEinstellungen);
    menu->addAction(acTabelleEinzelschuss);
    menu->addAction(acTabelleSerien);
    menu->addAction(acOnTop);
    menu->addAction(acShowTeiler);
    // The callbacks from notifications() are handed over here, before any machine is connected;
    // that happens at the first show.
    machineControl = new MachineControl(ini_, notifications(), this);
    machineControl->AddToMenu(menu);
    // An unset or non-numeric variable reads as 0, so the entry is missing unless the value is
    // exactly 1.
    if (qEnvironmentVariableIntValue("OVILAR_DEVELOPER") == 1) {
        // For developers only: shots as a machine would deliver them.
        menu->addSeparator();
        auto* deliver = menu->addAction(QStringLiteral("Testschüsse liefern"));
        deliver->setObjectName(QStringLiteral("acTestschuesse"));
        connect(deliver, &QAction::triggered, this,
                [this] { RunGuarded([this] { DeliverTestShots(); }); });
    }
    return menu;
}

// Builds the home and guest panels in one loop, one above the other, each with a heading, team
// name, ring label and grid.
QWidget* TfrScheibe::BuildTeams() {
    auto* teams = new QSplitter(Qt::Vertical);
    teams->setStyleSheet(QStringLiteral("QSplitter::handle { background: yellow; }"));
    for (Side side : {Side::Heim, Side::Gast}) {
        auto* panel = new QWidget(teams);
        auto* layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        const bool heim = side == Side::Heim;
        layout->addWidget(BoldLabel(
            heim ? QStringLiteral("Heimmannschaft") : QStringLiteral("Gastmannschaft"), panel));
        // References to the member pointers, so that the assignments below fill the labels of the
        // side being built.
        QLabel*& name = heim ? lbHeimMannschaft : lbGastMannschaft;
        QLabel*& div = heim ? lbHeimDiv : lbGastDiv;
        name = BoldLabel(QString(), panel);
        div = BoldLabel(QString(), panel);
        div->setObjectName(heim ? QStringLiteral("HDIV") : QStringLiteral("GDIV"));
        layout->addWidget(name);
        layout->addWidget(div);
        (heim ? grHeim : grGast) = BuildGrid(side);
        layout->addWidget(heim ? grHeim : grGast, 1);
        teams->addWidget(panel);
    }
    teams->setHandleWidth(4);
    return teams;
}

// Builds the single-shot table; its contents come from ShowTables(). The columns take 28 + 66 + 60
// + 64 = 218 of the fixed 250 pixels.
void TfrScheibe::BuildShotTable() {
    sg1 = new QTableWidget(0, 4);
    sg1->setObjectName(QStringLiteral("sg1"));
    sg1->setHorizontalHeaderLabels({QStringLiteral("Nr"), QStringLiteral("Richtung"),
                                    QStringLiteral("Ringwert"),
                                    QStringLiteral("Zentel-/\nTeiler")});
    for (int i = 0; i < 4; ++i)
        sg1->setColumnWidth(i, QList<int>{28, 66, 60, 64}[i]);
    sg1->horizontalHeader()->setMinimumHeight(kTableRowHeight);
    sg1->verticalHeader()->hide();
    sg1->verticalHeader()->setDefaultSectionSize(kTableRowHeight);
    sg1->setSelectionBehavior(QAbstractItemView::SelectRows);
    sg1->setSelectionMode(QAbstractItemView::SingleSelection);
    sg1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sg1->setStyleSheet(
        QStringLiteral("QTableWidget::item:selected { background: %1; color: black; }")
            .arg(kSelectedShot.name()));
    // The view does not own its delegates; the table is given as the parent so that the delegate
    // goes with it.
    sg1->setItemDelegateForColumn(1, new DirectionDelegate(*board_, sg1));
    // A click or the arrow keys make a row's shot the active one.
    connect(sg1, &QTableWidget::cellClicked, this,
            [this](int row, int) { board_->ClickShotRow(row); });
    // Both signals are needed: a click on the cell that is already current sends no change, and
    // the arrow keys send no click.
    connect(sg1, &QTableWidget::currentCellChanged, this,
            [this](int row) { board_->ClickShotRow(row); });
    // The context menu consists of the actions added to the widget, so no menu is built by hand.
    sg1->setContextMenuPolicy(Qt::ActionsContextMenu);
    sg1->addAction(acSchussBewegen);
    // A second name for the same widget; the show and hide action and the settings use it.
    pnSchussTabelle = sg1;
    sg1->setFixedWidth(250);
}

// Builds the series table with titles in row 0 and values in row 1, one column per entry of the
// board. Both headers are hidden, as the titles are ordinary cells.
void TfrScheibe::BuildSeriesTable() {
    sg2 = new QTableWidget(2, 1);
    sg2->setObjectName(QStringLiteral("sg2"));
    sg2->horizontalHeader()->hide();
    sg2->verticalHeader()->hide();
    sg2->verticalHeader()->setDefaultSectionSize(kTableRowHeight);
    sg2->horizontalHeader()->setDefaultSectionSize(66);
    sg2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sg2->setSelectionMode(QAbstractItemView::SingleSelection);
    sg2->setFixedHeight(82);
    sg2->setContextMenuPolicy(Qt::ActionsContextMenu);
    sg2->addAction(acLetzteSerieLoeschen);
    // The row is ignored, so a double click on the title works like one on the value.
    connect(sg2, &QTableWidget::cellDoubleClicked, this, [this](int, int column) {
        RunGuarded([this, column] { board_->ChooseSeriesColumn(column); });
    });
    // A single click makes the column current ("Teiler anzeigen" shows its series).
    connect(sg2, &QTableWidget::currentCellChanged, this,
            [this](int, int column) { board_->SetCurrentSeriesColumn(column); });
    pnSerienTabelle = sg2;
}

// Needs machineControl, whose slRX and slTX are placed here beside the connection state.
void TfrScheibe::BuildStatusBar() {
    stMessage = new QLabel;
    stMessage->setMinimumWidth(150);
    stConnectionIcon = new QLabel;
    stConnection = new QLabel;
    stConnection->setMinimumWidth(150);
    statusBar()->addWidget(stMessage, 1);
    statusBar()->addPermanentWidget(stConnectionIcon);
    statusBar()->addPermanentWidget(stConnection);
    statusBar()->addPermanentWidget(machineControl->slRX);
    statusBar()->addPermanentWidget(machineControl->slTX);
}

// Builds one team's grid with its model and context menu. The model is a child of the window and
// not of the grid, so the destructor deletes it separately after the grid.
QTableView* TfrScheibe::BuildGrid(Side side) {
    const bool heim = side == Side::Heim;
    auto* model = new ShooterGridModel(
        rows(side),
        {{column::RINGE, QStringLiteral("Ringe"), QString(), 55, Qt::AlignRight | Qt::AlignVCenter},
         {column::AK, QStringLiteral("A"), QStringLiteral("AK=Außer Konkurrenz"), 20,
          Qt::AlignCenter},
         {column::SE, QStringLiteral("S"), QStringLiteral("SE=Streichergebnis"), 20,
          Qt::AlignCenter},
         {column::SCHUETZE, QStringLiteral("Schütze")}},
        this);
    auto* grid = new DatasetGrid(model);
    grid->setObjectName(heim ? QStringLiteral("grHeim") : QStringLiteral("grGast"));
    (heim ? heimModel_ : gastModel_) = model;
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->verticalHeader()->hide();
    // The left button and Enter choose the shooter the next delivery is stored for; the right
    // button only picks the row its pop-up menu acts on.
    connect(grid, &QTableView::pressed, this, [this, side](const QModelIndex& index) {
        // The pressed signal comes for the other mouse buttons too, so the button is checked
        // before the shooter is changed.
        if (QGuiApplication::mouseButtons() & Qt::LeftButton)
            RunGuarded([this, side, index] { ChooseShooter(side, index.row()); });
    });
    connect(grid, &QTableView::activated, this, [this, side](const QModelIndex& index) {
        // Enter arrives with no mouse button held and so passes this check.
        if (!(QGuiApplication::mouseButtons() & Qt::RightButton))
            RunGuarded([this, side, index] { ChooseShooter(side, index.row()); });
    });

    grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    const QString team = heim ? QStringLiteral("Heim") : QStringLiteral("Gast");
    for (const auto& [mark, on, caption] :
         {std::tuple{ShooterMark::SE, true, QStringLiteral(" Streichergebnis setzen")},
          std::tuple{ShooterMark::SE, false, QStringLiteral(" Streichergebnis löschen")},
          std::tuple{ShooterMark::AK, true, QStringLiteral(" außer Konkurrenz setzen")},
          std::tuple{ShooterMark::AK, false, QStringLiteral(" außer Konkurrenz löschen")}}) {
        auto* action = new QAction(team + caption, grid);
        // The init captures copy the structured bindings, which C++17 does not let a lambda
        // capture by name. The entry acts on the grid's current row at the time it is chosen.
        connect(action, &QAction::triggered, this, [this, side, mark = mark, on = on] {
            RunGuarded([this, side, mark, on] { SetMark(side, mark, on); });
        });
        grid->addAction(action);
    }
    return grid;
}

// Loads a match into the window and returns false when no target can be shown for it; the caller
// then discards the window. A match without a usable series layout still opens, so that the user
// can enter one and save it.
bool TfrScheibe::Open(int ergebnisHeaderId) {
    const std::optional<ReportHeaderRow> header = ReadReportHeader(dm_, ergebnisHeaderId);
    for (Side side : {Side::Heim, Side::Gast}) {
        rows(side).setParam(column::ERGEBNISHEADERID, ergebnisHeaderId);
        rows(side).open();
    }
    if (!header) {
        ShowInfo(QStringLiteral("Keine Header-Daten gefunden!"));
        return false;
    }
    // Has to be set before RefreshHeader(), which reads the header again by the id stored in it.
    header_ = *header;
    if (header_.scheibentyp <= 0) {
        ShowInfo(QStringLiteral("Scheibentyp nicht definiert"));
        return false;
    }
    RefreshHeader();
    // The stored colours must be in ini_ before Colours() copies them for the board.
    ini_.ReadWriteSettings(TdmINI::Read);
    if (board_->SetupTarget(header_.scheibentyp, header_.serien, header_.schussProSerie,
                            header_.zehntel, Colours()) == TargetBoard::Setup::TypeUndefined)
        return false;
    // A layout with a missing number is not copied to the fields, which then keep their
    // suggestions.
    if (header_.serien > 0 && header_.schussProSerie > 0) {
        edSerien->setNumber(header_.serien);
        edSchussProSerie->setNumber(header_.schussProSerie);
    }
    // Done after the board is set up, as it passes the stored display options on to it.
    RestoreSettings();
    return true;
}

// Makes the three callbacks the reader reports through. They hold a QPointer instead of the bare
// window, so a report that arrives after the window is gone does nothing. The window is also the
// context of the queued call, which Qt drops when its receiver is destroyed first.
ReaderNotifications TfrScheibe::notifications() {
    QPointer<TfrScheibe> self(this);
    return {
        [self](QObject* sender, const TKoordinatenArray& shots, const QString& error) {
            // Stored once the reader has answered the machine: a message about the delivery
            // must not hold the reader, or the machine would send the packet again meanwhile.
            if (self)
                QMetaObject::invokeMethod(
                    self,
                    [self, sender, shots, error] { self->ShotsReceived(sender, shots, error); },
                    Qt::QueuedConnection);
        },
        [self](QObject* sender, bool connected, const QString& machine) {
            if (self)
                self->ConnectionChanged(sender, connected, machine);
        },
        [self](QObject* sender, const QString& text) {
            if (self)
                self->StatusText(sender, text);
        },
    };
}

// Runs from the event loop, after the reader's callback has returned, and then takes the same path
// as DeliverTestShots().
void TfrScheibe::ShotsReceived(QObject*, const TKoordinatenArray& shots, const QString&) {
    Deliver(shots, machineControl->Maschinentyp());
}

// Stores a delivery for the active shooter and plays the shots that were accepted. It has its own
// catch instead of RunGuarded(), so that errors also go through TellAboutDelivery() and do not
// pile up as message boxes.
void TfrScheibe::Deliver(const TKoordinatenArray& shots, std::uint8_t type) {
    if (shots.isEmpty())
        return;  // a packet without shots (a machine's garbage) has nothing to store
    try {
        // A replay still running is ended first, so the new shots are not queued into it.
        board_->EndReplay();
        const Delivery delivery = StoreDelivery(dm_, activeShooter_, shots, type);
        // A delivery may bring shots, a message or both. The shots are shown before the message,
        // because an open box would hold back the display.
        if (!delivery.queued.isEmpty()) {
            board_->Enqueue(delivery.queued);
            board_->PlayQueue();
            // Only the active team can have changed, so only its grid is read again. activeSide_
            // must be set here; SetActiveShooter() sets it together with the id.
            ShowRingeChanged({*activeSide_});
        }
        if (!delivery.message.isEmpty())
            TellAboutDelivery(delivery.message, false);
    } catch (const std::exception& error) {
        TellAboutDelivery(QString::fromUtf8(error.what()), true);
    }
}

void TfrScheibe::TellAboutDelivery(const QString& text, bool error) {
    // A machine goes on delivering while a message box is open; the next message goes to the
    // status bar instead of opening one box after the other.
    if (deliveryMessageOpen_) {
        stMessage->setText(text);
        return;
    }
    deliveryMessageOpen_ = true;
    // A scope guard, so the flag is also cleared when showing the message throws; otherwise later
    // messages would go to the status bar for good.
    const auto closed = qScopeGuard([this] { deliveryMessageOpen_ = false; });
    if (error)
        interaction().showError(text);
    else
        ShowInfo(text);
}

void TfrScheibe::ConnectionChanged(QObject*, bool connected, const QString& machineName) {
    stConnection->setText(
        machineName + (connected ? QStringLiteral(" verbunden") : QStringLiteral(" unterbrochen")));
    const QIcon icon = connected ? ThemeIcon("network-connect", QStyle::SP_DialogYesButton)
                                 : ThemeIcon("network-disconnect", QStyle::SP_DialogNoButton);
    stConnectionIcon->setPixmap(icon.pixmap(16, 16));
}

void TfrScheibe::StatusText(QObject*, const QString& text) {
    stMessage->setText(text);
}

// Makes the shooter of a grid row the active one and loads the shots. A row outside the dataset
// changes nothing and leaves an open move alone.
void TfrScheibe::ChooseShooter(Side side, int row) {
    LiveDataset& shooters = rows(side);
    if (row < 0 || row >= shooters.rowCount())
        return;
    // A move belongs to the shooter shown so far; ended before reading the next one can fail.
    board_->CancelMove();
    // Moves the dataset's cursor, as the next line reads the id from the current row.
    shooters.setCurrentIndex(row);
    SetActiveShooter(side, shooters.value(column::ERGEBNISMELDUNGID).toInt());
    LoadActiveShooter();
}

// The one place that sets side and id, so they stay a pair: both set, or nullopt with -1. The
// other team's grid gets -1, so at most one row is highlighted across the two grids; nullopt
// equals neither side and clears both.
void TfrScheibe::SetActiveShooter(std::optional<Side> side, int ergebnismeldungId) {
    activeSide_ = side;
    activeShooter_ = ergebnismeldungId;
    heimModel_->setActive(side == Side::Heim ? ergebnismeldungId : -1);
    gastModel_->setActive(side == Side::Gast ? ergebnismeldungId : -1);
}

// Reads the active shooter's shots and draws them on a newly set up board. Without an active
// shooter it does nothing. The guard below covers a refused layout as well as an exception from
// the database.
void TfrScheibe::LoadActiveShooter() {
    if (activeShooter_ < 0)
        return;
    BusyCursorScope busy;
    // A delivery is stored for the active shooter and drawn onto the shots shown. When this
    // shooter's shots cannot be shown, no one is active and no one else's shots stay drawn.
    auto notShown = qScopeGuard([this] {
        SetActiveShooter(std::nullopt, -1);
        board_->Clear();
    });
    const TInputArray shots = GetKoordinaten(dm_, activeShooter_);
    // Read again on every load, so colours changed in the settings dialog show without reopening
    // the window.
    ini_.ReadWriteSettings(TdmINI::Read);
    if (board_->LoadShots(header_.scheibentyp, header_.serien, header_.schussProSerie,
                          header_.zehntel, Colours(), shots) != TargetBoard::Setup::Drawn)
        return;
    // From here the shots are on the board, so the shooter stays active even if reading the grids
    // again fails.
    notShown.dismiss();
    RefreshGrids({Side::Heim, Side::Gast});
}

// Stores the series count and shots per series entered in the toolbar and sets the target up again
// with them.
void TfrScheibe::SaveSeries() {
    const int serien = edSerien->number(), schuss = edSchussProSerie->number();
    // Refused or not, a move over the shots shown ends, as with every set-up.
    board_->CancelMove();
    RefreshHeader();  // checked with the target type as stored now
    // Checked before it is stored: a refused layout would refuse every later load of the
    // match's shooters.
    switch (TargetBoard::CheckLayout(header_.scheibentyp, serien, schuss)) {
        case TargetBoard::Setup::Drawn:
            break;
        // Nothing has been stored yet, so the match keeps its old layout and the entered numbers
        // stay in the fields.
        case TargetBoard::Setup::SeriesMissing:
            return;
        // Without a known target type there is nothing this window could draw.
        case TargetBoard::Setup::TypeUndefined:
            close();
            return;
    }
    // Stored under the competition's id, not under that of this report.
    UpdateSerien(dm_, header_.wettkaempfeId, serien, schuss);
    // LoadActiveShooter() takes the layout from header_, so the copy has to change before the
    // reload below.
    header_.serien = serien;
    header_.schussProSerie = schuss;
    // The next delivery is stored after the active shooter's shots, so they are drawn again
    // onto the new layout; an empty board would number it as their first.
    if (activeShooter_ >= 0) {
        LoadActiveShooter();
        return;
    }
    ini_.ReadWriteSettings(TdmINI::Read);
    board_->SetupTarget(header_.scheibentyp, serien, schuss, header_.zehntel, Colours());
}

// Deletes the highest series of the active shooter after a question whose default answer is No.
void TfrScheibe::DeleteLastSeries() {
    if (activeShooter_ < 0)
        return;
    const int serie = GetLastSerieNo(dm_, activeShooter_);
    // No series is stored, so there is nothing to ask about.
    if (serie <= 0)
        return;
    if (interaction().ask(
            QStringLiteral("Wollen Sie die wirklich die Serie %1 löschen?").arg(serie),
            Interaction::Buttons::YesNo, Interaction::Answer::No) != Interaction::Answer::Yes)
        return;
    DeleteSerie(dm_, activeShooter_, serie);
    // The ring total is updated first, then the board is drawn again with the shots that are left.
    UpdateRingeDisplays();
    LoadActiveShooter();
}

// Sets or clears a mark for the grid's current row, which need not be the active shooter: a right
// click picks a row without activating it.
void TfrScheibe::SetMark(Side side, ShooterMark mark, bool on) {
    LiveDataset& shooters = rows(side);
    if (shooters.currentIndex() < 0)
        return;
    const int id = shooters.value(column::ERGEBNISMELDUNGID).toInt();
    // Asked for only when a mark is cleared; when one is set, it is passed on as false.
    bool mw = false;
    if (!on) {
        const QString what = mark == ShooterMark::SE ? QStringLiteral("das Streichergebnis")
                                                     : QStringLiteral("\"Ausser Konkurrenz\"");
        mw = interaction().ask(QStringLiteral("Sie wollen %1 wieder zurücksetzen.\r\nWird der "
                                              "Schützen im Mannschaftsergebnis gewertet?")
                                   .arg(what),
                               Interaction::Buttons::YesNo,
                               Interaction::Answer::Yes) == Interaction::Answer::Yes;
    }
    SetShooterMark(dm_, id, mark, on, mw);
    UpdateRingeDisplays();
}

// Ends a move by storing the new position. A shot not dragged yet, or the answer No, leaves the
// move open, so the user can go on dragging.
void TfrScheibe::FinishMovingShot() {
    if (!board_->chosenShotDragged())
        return;
    if (interaction().ask(QStringLiteral("Wollen Sie die Änderung wirklich übernehmen?"),
                          Interaction::Buttons::YesNo,
                          Interaction::Answer::No) != Interaction::Answer::Yes)
        return;
    const TShotRecord moved = board_->MovedShot();
    // When this fails the move stays open: the circle where it was dropped, the row as stored.
    StoreMovedShot(dm_, activeShooter_, header_.zehntel, moved);
    // Comes after the database call, so the board shows the shot as moved only once it is stored.
    board_->CompleteMove(moved);
    ShowRingeChanged({*activeSide_});
}

// Updates the active shooter's ring total, if there is one, and shows both teams again, since a
// mark may have been changed in either grid.
void TfrScheibe::UpdateRingeDisplays() {
    if (activeShooter_ >= 0)
        UpdateRinge(dm_, activeShooter_, header_.zehntel);
    ShowRingeChanged({Side::Heim, Side::Gast});
}

// Reads the header again for the team totals, tells the owner of the window through the optional
// reportChanged callback, and reads only the grids of the given sides again.
void TfrScheibe::ShowRingeChanged(std::initializer_list<Side> sides) {
    RefreshHeader();
    if (reportChanged)
        reportChanged();
    RefreshGrids(sides);
}

// Replaces header_ as a whole with the stored row, including target type and series layout. When
// the row is not found, the last known header stays and is shown again.
void TfrScheibe::RefreshHeader() {
    if (const std::optional<ReportHeaderRow> header =
            ReadReportHeader(dm_, header_.ergebnisHeaderId))
        header_ = *header;
    lbHeimMannschaft->setText(header_.heimMannschaft);
    lbGastMannschaft->setText(header_.gastMannschaft);
    const auto [heim, gast] = RingDisplays(header_.heimRinge, header_.gastRinge, header_.zehntel);
    lbHeimDiv->setText(heim.text);
    lbGastDiv->setText(gast.text);
    SetBackground(lbHeimDiv, heim.lead ? kLime : QColor(Qt::white));
    SetBackground(lbGastDiv, gast.lead ? kLime : QColor(Qt::white));
}

// Opening a dataset again loses its current row, so the row's id is remembered and looked up
// afterwards. An invalid QVariant means that no row was current.
void TfrScheibe::RefreshGrids(std::initializer_list<Side> sides) {
    for (Side side : sides) {
        LiveDataset& shooters = rows(side);
        const QVariant current =
            shooters.currentIndex() < 0 ? QVariant() : shooters.value(column::ERGEBNISMELDUNGID);
        shooters.open();
        if (current.isValid())
            shooters.locate(column::ERGEBNISMELDUNGID, current);
    }
}

// Copies the board's rows and columns into the two tables. Both signal blockers last until the
// method returns, so setting the current cell here does not go back to the board as a user's
// choice.
void TfrScheibe::ShowTables() {
    const QList<ShotTableRow>& rowsShown = board_->shotRows();
    // Refilling moves the table's cursor on the way; the board's highlight stays.
    const QSignalBlocker refilling(sg1);
    // At least one row stays. With an empty board it is filled from a default ShotTableRow, which
    // clears what stood there.
    sg1->setRowCount(std::max<int>(1, int(rowsShown.size())));
    for (int r = 0; r < sg1->rowCount(); ++r) {
        const ShotTableRow row = r < rowsShown.size() ? rowsShown[r] : ShotTableRow{};
        const QStringList cells{row.nr, row.richtung, row.ringwert, row.zehntel};
        for (int c = 0; c < 4; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            item->setTextAlignment(c == 0 ? Qt::AlignCenter : Qt::AlignRight | Qt::AlignVCenter);
            // The table takes ownership of the new item and deletes the one it replaces.
            sg1->setItem(r, c, item);
        }
    }
    if (board_->currentShotRow() >= 0) {
        sg1->selectRow(board_->currentShotRow());
        sg1->scrollToItem(sg1->item(board_->currentShotRow(), 0));
    } else {
        sg1->clearSelection();
    }

    const QList<SeriesColumn>& columns = board_->seriesColumns();
    const QSignalBlocker rebuilding(sg2);
    // Removes the old cells first: when the board has no columns, the one column that stays would
    // otherwise keep its last series.
    sg2->clearContents();
    sg2->setColumnCount(std::max<int>(1, int(columns.size())));
    QFont bold = sg2->font();
    bold.setBold(true);
    for (int c = 0; c < columns.size(); ++c) {
        auto* title = new QTableWidgetItem(columns[c].title);
        title->setFont(bold);
        title->setTextAlignment(Qt::AlignCenter);
        title->setBackground(palette().button());
        sg2->setItem(0, c, title);
        auto* value = new QTableWidgetItem(columns[c].value);
        value->setTextAlignment(Qt::AlignCenter);
        sg2->setItem(1, c, value);
    }
    sg2->resizeColumnsToContents();
    // Wide texts may stretch a column, but none gets narrower than 66 pixels, the default width
    // set in BuildSeriesTable().
    for (int c = 0; c < sg2->columnCount(); ++c)
        sg2->setColumnWidth(c, std::max(66, sg2->columnWidth(c)));
    if (board_->currentSeriesColumn() >= 0)
        sg2->setCurrentCell(1, board_->currentSeriesColumn());
}

// Applies the stored display options. Setting an action's check mark does not send triggered, so
// table visibility, the Teiler display and the on-top flag are applied by separate calls. The
// check box and the slider reach the board through their change signals.
void TfrScheibe::RestoreSettings() {
    const SettingsStore store;
    const auto read = [&store](const char* key, bool fallback) {
        return store.readBool(QLatin1String(kScheibe), QLatin1String(key), fallback);
    };
    acTabelleEinzelschuss->setChecked(read("acTabelleEinzelschuss.Checked", true));
    acTabelleSerien->setChecked(read("acTabelleSerien.Checked", true));
    cbAutoZoom->setChecked(read("cbAutoZoom.Checked", true));
    pnSerienTabelle->setVisible(read("pnSerienTabelle.Visible", true));
    pnSchussTabelle->setVisible(read("pnSchussTabelle.Visible", true));
    acOnTop->setChecked(read("acOnTop.Checked", false));
    acShowTeiler->setChecked(read("acShowTeiler.Checked", false));
    board_->SetShowTeiler(acShowTeiler->isChecked());
    tbSpeed->setValue(
        store.readInt(QLatin1String(kScheibe), QStringLiteral("tbSpeed.Position"), 5));
    SetOnTop(acOnTop->isChecked());
}

void TfrScheibe::SaveSettings() const {
    SettingsStore store;
    const QString section = QLatin1String(kScheibe);
    // Visibility is taken from isHidden() and not from isVisible(), which is also false for a
    // table that is merely inside a window not shown at the moment.
    const std::pair<const char*, bool> flags[] = {
        {"acTabelleEinzelschuss.Checked", acTabelleEinzelschuss->isChecked()},
        {"acTabelleSerien.Checked", acTabelleSerien->isChecked()},
        {"cbAutoZoom.Checked", cbAutoZoom->isChecked()},
        {"pnSerienTabelle.Visible", !pnSerienTabelle->isHidden()},
        {"pnSchussTabelle.Visible", !pnSchussTabelle->isHidden()},
        {"acOnTop.Checked", acOnTop->isChecked()},
        {"acShowTeiler.Checked", acShowTeiler->isChecked()},
    };
    // A file that cannot be written has said so once; the other keys would fail alike.
    for (const auto& [key, on] : flags)
        if (!store.writeBool(section, QLatin1String(key), on))
            return;
    // It is the last key, so there is nothing left to skip if the write fails.
    static_cast<void>(
        store.writeInt(section, QStringLiteral("tbSpeed.Position"), tbSpeed->value()));
}

// The visible state is read before the flag changes. During Open() the window is not shown yet,
// and this keeps it from appearing too early.
void TfrScheibe::SetOnTop(bool on) {
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (visible)
        show();  // changing the flags hides a window
}

// Groups the colours as active, inactive and moved shots, in the order the members of ShotColours
// expect. The values are as fresh as the last Read of ini_.
ShotColours TfrScheibe::Colours() const {
    return {ini_.ActiveBrushColor,   ini_.ActiveBrushTrans,   ini_.ActivePenColor,
            ini_.InActiveBrushColor, ini_.InActiveBrushTrans, ini_.InActivePenColor,
            ini_.MovedBrushColor,    ini_.MovedBrushTrans,    ini_.MovedPenColor};
}

// SetOnTop() shows the window again and so sends further show events; the flag limits loading the
// placement and connecting to the first one.
void TfrScheibe::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shownOnce_)
        return;
    shownOnce_ = true;
    FormSize1.LoadPlacementNow();
    RunGuarded([this] { machineControl->AutoConnect(); });
}

void TfrScheibe::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    // Moves before the first show come from the constructor and must not overwrite the stored
    // placement.
    if (shownOnce_)
        placementSaver_->start();
}

void TfrScheibe::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // As for moves: the initial size set in the constructor is not saved.
    if (shownOnce_)
        placementSaver_->start();
}

void TfrScheibe::closeEvent(QCloseEvent* event) {
    // The window is destroyed after closing, so a save still waiting for the timer is done at once
    // instead.
    placementSaver_->stop();
    FormSize1.SavePlacementNow();
    board_->StopReplay();
    RunGuarded([this] { machineControl->StopAllMachines(); });
    event->accept();
}

// Makes ten random shots and sends them through Deliver(), so storing, drawing and messages run as
// for a real machine.
void TfrScheibe::DeliverTestShots() {
    // Ten shots of a steady shooter.
    TKoordinatenArray shots;
    QRandomGenerator* random = QRandomGenerator::global();
    const std::optional<TargetGeometry> geometry = GeometryFor(header_.scheibentyp);
    if (!geometry)
        return;
    for (int i = 0; i < 10; ++i) {
        TKoordinate shot;
        // The random number is at least 0 and below 1, so the position lies within two ring widths
        // of the centre: 0.75 gives 0.25 * 4, one ring width to the positive side.
        shot.X = (random->generateDouble() - 0.5) * geometry->ringWidth * 4;
        shot.Y = (random->generateDouble() - 0.5) * geometry->ringWidth * 4;
        // The ring value is calculated with the sign of Y turned round, while the shot keeps Y as
        // generated.
        const RingwertTeiler value = CalcRingwert(*geometry, shot.X, -shot.Y, true);
        shot.Ringwert = value.ringwert;
        shot.Teiler = value.teiler;
        shots.append(shot);
    }
    Deliver(shots, maschinentyp::DisagRM);
}

// Opens the target window for a match and keeps `current` pointing to it. The previous window is
// closed first, even when the new one then cannot be opened and nullptr is returned.
TfrScheibe* OpenTargetWindow(QPointer<TfrScheibe>& current, QWidget* parent, Tdm1& dm, TdmINI& ini,
                             int ergebnisHeaderId, std::function<void()> reportChanged) {
    if (current)
        current->close();  // it deletes itself
    // The pointer owns the window until Open() has succeeded, so a refusal or an exception
    // destroys it although it was never shown.
    auto window = std::make_unique<TfrScheibe>(dm, ini, parent);
    window->reportChanged = std::move(reportChanged);
    if (!window->Open(ergebnisHeaderId))
        return nullptr;
    // Ownership ends here; from now on the window deletes itself when it is closed.
    current = window.release();
    current->show();
    // Zoomed after show(), when the view has its size on screen.
    current->view().ZoomMax();
    return current;
}

}  // namespace ovilar

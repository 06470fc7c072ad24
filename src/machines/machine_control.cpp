/*
 * Runs at most one target-reading machine, chosen through menu actions, and shows its port traffic
 * on two small lamps. A machine action leads to StartReader, which stops the running reader, reads
 * the settings again, wires the callbacks into a new reader, opens its port and stores the choice.
 * The port's traffic signal goes to the light controller, which lights a lamp and puts it out by a
 * timer. The shared state is reader_: the DISAG RM commands act on it and do nothing when it is
 * null or of another kind.
 */
#include "machine_control.h"

#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QWidgetAction>

#include "common/interaction.h"
#include "common/theme_icon.h"
#include "common/utils.h"
#include "db/settings.h"
#include "machines/disag_rm.h"
#include "machines/disag_rm_config.h"
#include "machines/disag_rm_config_dialog.h"
#include "machines/disag_rm_edit_dialog.h"

namespace ovilar {

namespace {

// A blue heading inside a menu.
QWidgetAction* menuHeading(QObject* parent, const QString& name, const QString& text, bool bold) {
    auto* heading = new QWidgetAction(parent);
    heading->setObjectName(name);
    auto* label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("color: blue; padding: 3px 6px;%1")
                             .arg(bold ? QStringLiteral(" font-weight: bold;") : QString()));
    heading->setDefaultWidget(label);
    heading->setText(text);
    return heading;
}

// The largest count the machine's field holds.
constexpr int kMaxNextTargetShots = 255;

}  // namespace

TStatusLight::TStatusLight(const QColor& litColor, QWidget* parent)
    : QWidget(parent), litColor_(litColor) {
    setFixedSize(sizeHint());
}

void TStatusLight::setLit(bool lit) {
    if (lit_ == lit)
        return;
    lit_ = lit;
    update();
}

void TStatusLight::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::darkGray);
    painter.setBrush(lit_ ? litColor_ : QColor(Qt::darkGreen).darker(250));
    // At the fixed size of 21 by 16 the diameter is 16 - 4 = 12, and the circle starts at x = (21
    // - 12) / 2 = 4 and y = (16 - 12) / 2 = 2, which leaves the outline room inside the widget.
    const int d = std::min(width(), height()) - 4;
    painter.drawEllipse(QRect((width() - d) / 2, (height() - d) / 2, d, d));
}

// ---------------------------------------------------------------------------------------------

StatusLightController::StatusLightController(TStatusLight* receive, TStatusLight* transmit,
                                             QObject* parent)
    : QObject(parent), receive_(receive), transmit_(transmit) {
    for (QTimer* timer : {&receiveOff_, &transmitOff_}) {
        timer->setSingleShot(true);
        timer->setInterval(kGlowMs);
    }
    connect(&receiveOff_, &QTimer::timeout, this, [this] {
        if (receive_)
            receive_->setLit(false);
    });
    connect(&transmitOff_, &QTimer::timeout, this, [this] {
        if (transmit_)
            transmit_->setLit(false);
    });
}

// Detaching first keeps at most one port connected; otherwise an earlier port that still lives
// would go on lighting the lamps.
void StatusLightController::attach(SerialPortLink* port) {
    detach();
    port_ = port;
    connection_ = connect(port, &SerialPortLink::traffic, this,
                          [this](bool transmitted, const QByteArray&) { traffic(transmitted); });
}

void StatusLightController::detach() {
    disconnect(connection_);
    port_ = nullptr;
}

// Switching off darkens both lamps at once instead of leaving it to the timers. A timer still
// running then fires on a dark lamp, which changes nothing.
void StatusLightController::setMonitoring(bool on) {
    monitoring_ = on;
    if (on)
        return;
    for (const QPointer<TStatusLight>& light : {receive_, transmit_})
        if (light)
            light->setLit(false);
}

// Each chunk seen while monitoring restarts the timer of its direction: with kGlowMs at 100,
// chunks at 0 and 60 ms keep the lamp lit until about 160 ms.
void StatusLightController::traffic(bool transmitted) {
    if (!monitoring_)
        return;
    const QPointer<TStatusLight>& light = transmitted ? transmit_ : receive_;
    if (light)
        light->setLit(true);
    (transmitted ? transmitOff_ : receiveOff_).start();
}

// ---------------------------------------------------------------------------------------------

MachineControl::MachineControl(TdmINI& settings, ReaderNotifications notifications, QWidget* window)
    : QObject(window),
      slRX(new TStatusLight(Qt::green, window)),
      slTX(new TStatusLight(Qt::red, window)),
      ApdSLController1(slRX, slTX),
      settings_(settings),
      notifications_(std::move(notifications)),
      window_(window) {
    slRX->setObjectName(QStringLiteral("slRX"));
    slTX->setObjectName(QStringLiteral("slTX"));
    acStopAllMaschines =
        action("acStopAllMaschines", "Maschine stoppen", [this] { StopAllMachines(); });
    acSAM4000 = action("acSAM4000", "SAM4000", [this] { StartReader(MachineKind::SAM4000); });
    // Both machines speak the SAM4000 protocol.
    acDisagRM4 = action("acDisagRM4", "Disag RM IV", [this] { acSAM4000->trigger(); });
    // Because the SAM4000 action is triggered, SAM4000 is also the kind that is stored and that
    // AutoConnect starts later.
    acRika195 = action("acRika195", " Rika bis V1.95", [this] { acSAM4000->trigger(); });
    acRikaSag1 =
        action("acRikaSag1", " Rika ab V1.96", [this] { StartReader(MachineKind::RikaSag1); });
    acDisagRM = action("acDisagRM", "Disag RM II, RM III oder RM III Universal",
                       [this] { StartReader(MachineKind::DisagRM); });

    lbDisagRM =
        menuHeading(this, QStringLiteral("lbDisagRM"), QStringLiteral("Disag RM Steuerung"), true);
    // The menu has no parent widget, since this class is no widget itself; ownedMenu_ deletes it,
    // and siDisagRM is just a pointer to the same menu.
    ownedMenu_ = std::make_unique<QMenu>(QStringLiteral("DisagRM Einstellungen"));
    siDisagRM = ownedMenu_.get();
    siDisagRM->setObjectName(QStringLiteral("siDisagRM"));
    acDisagRMAnmelden = action("acDisagRMAnmelden", "DisagRM Anmelden",
                               [this] { onDisagRM([](TfrDisagRM& r) { r.MachineLogin(); }); });
    acDisagRMConfig = action("acDisagRMConfig", "DisagRM Config", [this] {
        onDisagRM([](TfrDisagRM& r) {
            r.ConfigureAndLogin();
            r.MachineLogin();
        });
    });
    acDisagRMNeueScheibe = action("acDisagRMNeueScheibe", "DisagRM Neue Scheibe", [this] {
        onDisagRM([](TfrDisagRM& r) { r.RequestNewTarget(); });
    });
    acDisagRMAbbruch = action("acDisagRMAbbruch", "DisagRM Abbruch",
                              [this] { onDisagRM([](TfrDisagRM& r) { r.AbortTarget(); }); });
    acDisagRMAbmelden = action("acDisagRMAbmelden", "DisagRM Abmelden",
                               [this] { onDisagRM([](TfrDisagRM& r) { r.MachineLogoff(); }); });
    acDisagRMSchussNaechsteScheibe =
        action("acDisagRMSchussNaechsteScheibe", "Schusszahl nur für die nächste Scheiben vorgeben",
               [this] { acDisagRMSchussNaechsteScheibeExecute(); });
    siDisagRM->addActions({acDisagRMAnmelden, acDisagRMConfig, acDisagRMNeueScheibe,
                           acDisagRMAbbruch, acDisagRMAbmelden, acDisagRMSchussNaechsteScheibe});
    showDisagRMMenu(false);
}

MachineControl::~MachineControl() {
    // Stopping comes first, while the light controller and the menu it touches still exist. The
    // reader is a child of this object, so it is deleted with it at the latest, even if its
    // deleteLater has not been served by then.
    StopAllMachines();
    // Without a window the lamps belong to no one else.
    if (!window_) {
        delete slRX;
        delete slTX;
    }
}

QAction* MachineControl::action(const char* name, const char* caption,
                                const std::function<void()>& execute) {
    QAction* a =
        MakeAction(this, QString::fromLatin1(name), QString::fromUtf8(caption), {}, QIcon());
    connect(a, &QAction::triggered, this, [execute] { RunGuarded(execute); });
    return a;
}

void MachineControl::AddToMenu(QMenu* menu) {
    menu->addAction(menuHeading(menu, QStringLiteral("lbRinglesemaschinen"),
                                QStringLiteral("Ringlesemaschinen"), false));
    menu->addActions({acStopAllMaschines, acSAM4000, acDisagRM4, acRika195, acRikaSag1, acDisagRM});
    menu->addSeparator();
    menu->addAction(lbDisagRM);
    menu->addMenu(siDisagRM);
}

bool MachineControl::disagRMRuns() const {
    return reader_ && reader_->kind() == MachineKind::DisagRM;
}

void MachineControl::StartReader(MachineKind kind) {
    StopAllMachines();
    settings_.ReadWriteSettings(TdmINI::Read);
    reader_ = new MachineReader(kind, ReadPortSettings(settings_.settingsFile(), settings_.ComPort),
                                settings_.settingsFile(), DisagRMIniFile(), this);
    // The callbacks are set before OpenComPort, so that what the reader reports while opening
    // already reaches the window. StatusText and the two dialogs are wired for a DISAG RM reader
    // only.
    ReaderCore& core = reader_->core();
    core.notifications.ShotsReceived = notifications_.ShotsReceived;
    core.notifications.ConnectionChanged = notifications_.ConnectionChanged;
    if (TfrDisagRM* disag = reader_->disagRM()) {
        core.notifications.StatusText = notifications_.StatusText;
        disag->RunDisagRMConfig = [this] { return RunDisagRMConfig(DisagRMIniFile(), window_); };
        disag->EditDisagRMShots = [this](TDisagRMSchussArray& shots) {
            EditDisagRMShots(shots, window_);
        };
    }
    // With AutoConnect the machine is expected to be there while the window is open: a lost
    // line (an adapter pulled, the machine switched off) is opened again when it returns.
    core.setReopenInterval(settings_.AutoConnect == 1 ? ReaderCore::kReopenIntervalMs : 0);
    // The controller is attached before the opening, but monitoring is switched on after it, so
    // bytes sent while opening light no lamp.
    ApdSLController1.attach(&reader_->link());
    core.OpenComPort();
    // The start goes on when the port could not be opened: the reader has said so, and "Maschine
    // stoppen" or the next start cleans it up.
    maschinentyp_ = MaschinentypOf(kind);
    ApdSLController1.setMonitoring(true);
    showDisagRMMenu(kind == MachineKind::DisagRM);
    // The choice is stored even when the port did not open, so a later AutoConnect tries the same
    // kind again.
    StoreMachineChoice();
}

void MachineControl::StopAllMachines() {
    if (reader_) {
        MachineReader* reader = reader_;
        // Cleared first because StopAndWait runs the event loop: a second call arriving meanwhile
        // finds no reader and just hides the menu, and the DISAG RM commands do nothing.
        reader_ = nullptr;
        // Monitoring ends before the reader is stopped, so its closing byte does not light a lamp
        // again.
        ApdSLController1.setMonitoring(false);
        if (reader->kind() == MachineKind::DisagRM) {
            reader->core().Stop();  // no log-off: the machine keeps its state
        } else {
            // The polling readers close their port some time after the closing byte; waiting here
            // keeps a following StartReader from opening the port while it is still held.
            reader->StopAndWait();
        }
        ApdSLController1.detach();
        // Bytes already queued for the reader may still be handled before it is deleted; without
        // callbacks nothing of them reaches the window.
        reader->core().notifications = {};
        // Deleted once the event that stopped it is over: it may be the one that got here.
        reader->deleteLater();
    }
    showDisagRMMenu(false);
}

void MachineControl::AutoConnect() {
    settings_.ReadWriteSettings(TdmINI::Read);
    if (settings_.AutoConnect != 1)
        return;
    switch (settings_.Mashine) {
        case maschinentyp::SAM4000:
            acSAM4000->trigger();
            break;
        case maschinentyp::RikaSag1:
            acRikaSag1->trigger();
            break;
        case maschinentyp::DisagRM:
            acDisagRM->trigger();
            // The trigger above returns after the start has run, so the login finds the new
            // reader; if the start left none, onDisagRM ignores the command.
            acDisagRMAnmelden->trigger();
            break;
        default:
            break;
    }
}

void MachineControl::StoreMachineChoice() {
    settings_.Mashine = maschinentyp_;
    settings_.ReadWriteSettings(TdmINI::Write);
}

void MachineControl::showDisagRMMenu(bool visible) {
    lbDisagRM->setVisible(visible);
    // The drop-down is hidden through its menuAction, the entry in the parent menu; the visibility
    // of the QMenu itself tells whether it is popped up.
    siDisagRM->menuAction()->setVisible(visible);
}

void MachineControl::onDisagRM(const std::function<void(TfrDisagRM&)>& command) {
    if (TfrDisagRM* disag = reader_ ? reader_->disagRM() : nullptr)
        command(*disag);
}

void MachineControl::acDisagRMSchussNaechsteScheibeExecute() {
    onDisagRM([](TfrDisagRM& disag) {
        int count = disag.ShotsPerTarget;
        if (InputNumber(QStringLiteral("Schusszahl der nächsten Scheibe bestimmen"),
                        QStringLiteral("Geben Sie die Schusszahl ein"),
                        count) != Interaction::Answer::Ok)
            return;
        // Both ends are allowed: 0 and 255 pass, while -1 and 256 are refused with the message and
        // nothing is set.
        if (count < 0 || count > kMaxNextTargetShots) {
            ShowInfo(QStringLiteral("Die Schusszahl muss zwischen 0 und %1 liegen.")
                         .arg(kMaxNextTargetShots));
            return;
        }
        disag.SetNextTargetShots(count);
    });
}

}  // namespace ovilar

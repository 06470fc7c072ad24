#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdint>

#include "machines/machine_reader.h"
#include "machines/shot_records.h"

class QAction;
class QMenu;
class QWidgetAction;

namespace ovilar {

class TdmINI;
class SerialPortLink;

// A lamp of the status bar that lights while data passes on the reader's port.
class TStatusLight : public QWidget {
    Q_OBJECT

public:
    TStatusLight(const QColor& litColor, QWidget* parent = nullptr);
    bool isLit() const { return lit_; }
    void setLit(bool lit);
    QSize sizeHint() const override { return {21, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor litColor_;
    bool lit_ = false;
};

// Watches the running reader's port and lights the receive and transmit lamps while data
// passes in that direction.
class StatusLightController : public QObject {
    Q_OBJECT

public:
    static constexpr int kGlowMs = 100;

    StatusLightController(TStatusLight* receive, TStatusLight* transmit, QObject* parent = nullptr);
    void attach(SerialPortLink* port);
    void detach();
    void setMonitoring(bool on);

private:
    void traffic(bool transmitted);

    // The lamps live in the window's status bar, which may go first.
    QPointer<TStatusLight> receive_;
    QPointer<TStatusLight> transmit_;
    QPointer<SerialPortLink> port_;
    QMetaObject::Connection connection_;
    bool monitoring_ = false;
    QTimer receiveOff_;
    QTimer transmitOff_;
};

// The target window's machine actions: starting, steering and stopping the one reader that may
// run, remembering the choice, and the status lamps of its port. The window inserts the menu
// entries (AddToMenu) and the lamps (slRX, slTX), reads Maschinentyp() for every delivery,
// calls AutoConnect() when it is shown and StopAllMachines() when it closes. A reader started
// while the setting AutoConnect is 1 opens its port again after the line was lost.
class MachineControl : public QObject {
    Q_OBJECT

public:
    // `notifications` are the window's; `window` parents the dialogs.
    MachineControl(TdmINI& settings, ReaderNotifications notifications, QWidget* window);
    ~MachineControl() override;

    // Appends the heading "Ringlesemaschinen", the machine entries and, hidden while no DISAG RM
    // reader runs, "Disag RM Steuerung" with its drop-down.
    void AddToMenu(QMenu* menu);

    // The type of the running reader, kept after it stopped (0 before the first start).
    std::uint8_t Maschinentyp() const { return maschinentyp_; }
    MachineReader* reader() const { return reader_; }
    bool disagRMRuns() const;

    void StartReader(MachineKind kind);
    void StopAllMachines();
    // With AutoConnect 1, starts the machine kept in Mashine (a DISAG RM is logged in as well).
    void AutoConnect();

    QAction* acStopAllMaschines;
    QAction* acSAM4000;
    QAction* acDisagRM4;
    QAction* acRika195;
    QAction* acRikaSag1;
    QAction* acDisagRM;
    QWidgetAction* lbDisagRM;
    QMenu* siDisagRM;
    QAction* acDisagRMAnmelden;
    QAction* acDisagRMConfig;
    QAction* acDisagRMNeueScheibe;
    QAction* acDisagRMAbbruch;
    QAction* acDisagRMAbmelden;
    QAction* acDisagRMSchussNaechsteScheibe;
    TStatusLight* slRX;
    TStatusLight* slTX;
    StatusLightController ApdSLController1;

private:
    void StoreMachineChoice();
    void showDisagRMMenu(bool visible);
    void acDisagRMSchussNaechsteScheibeExecute();
    // Runs `command` on the running DISAG RM reader.
    void onDisagRM(const std::function<void(TfrDisagRM&)>& command);
    QAction* action(const char* name, const char* caption, const std::function<void()>& execute);

    TdmINI& settings_;
    ReaderNotifications notifications_;
    QWidget* window_;
    QPointer<MachineReader> reader_;
    std::uint8_t maschinentyp_ = 0;
    std::unique_ptr<QMenu> ownedMenu_;
};

}  // namespace ovilar

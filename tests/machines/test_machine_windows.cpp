// The DISAG RM dialogs and the machine control of the target window.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QWidgetAction>

#include "common/inifile.h"
#include "db/settings.h"
#include "machine_test_support.h"
#include "machines/disag_rm.h"
#include "machines/disag_rm_config.h"
#include "machines/disag_rm_config_dialog.h"
#include "machines/disag_rm_edit_dialog.h"
#include "machines/machine_control.h"
#include "machines/simulator.h"
#include "support/modal.h"
#include "support/scripted_interaction.h"
#include "support/temp_season.h"

namespace ovilar::test {
namespace {

// Built from the untouched Standart set; the cases below are best read as differences from it.
// Items are joined by semicolons with none at the end, and their order matters because whole
// strings are compared.
const QString kStandart =
    QStringLiteral("SCH=LG10;RIA=GR;RIB=RB;TEA=KT;TEG=250;SSC=1;SGE=40;SZI=10");

TEST(MachineSetupString, ItemsFollowTheControls) {
    struct Case {
        const char* name;
        // Edits the set in place. The loop hands it a fresh Standart set for every case, so no
        // case sees the changes of another.
        std::function<void(DisagRMConfigSet&)> change;
        QString setup;
    };
    // Missing values are handled in two ways: a ring evaluation without selection keeps its
    // separators, giving "LG10;;RIB=RB", while a missing calibre takes its separator along.
    // Semicolons and carriage returns are dropped from the free text, so "A;SSC=9\r" ends up
    // inside the single item DRT=ASSC=9.
    const Case cases[] = {
        {"Standart", [](DisagRMConfigSet&) {}, kStandart},
        {"calibre, no printing, marking, free text",
         [](DisagRMConfigSet& s) {
             // Row 8 brings in the KAL item, which lands between RIA and RIB; row 7 in the next
             // case leaves it out.
             s.lbScheibentyp = 8;
             s.lbKaliber = 9;
             // Switching printing off adds an item, KSD, instead of removing one. TEM follows it,
             // and the free text comes last.
             s.cbScheibendruck = false;
             s.cbTeilerNurMarkieren = true;
             s.edText = QStringLiteral("ABC");
         },
         QStringLiteral(
             "SCH=GK10;RIA=GR;KAL=9MM;RIB=RB;TEA=KT;TEG=250;SSC=1;SGE=40;SZI=10;KSD;TEM;DRT=ABC")},
        {"calibre only from row 8", [](DisagRMConfigSet& s) { s.lbScheibentyp = 7; },
         QStringLiteral("SCH=KK50;RIA=GR;RIB=RB;TEA=KT;TEG=250;SSC=1;SGE=40;SZI=10")},
        {"no calibre chosen leaves the item out",
         [](DisagRMConfigSet& s) {
             // Row 9 would allow a calibre, so it is the -1 below, meaning no selection, that
             // keeps KAL out.
             s.lbScheibentyp = 9;
             s.lbKaliber = -1;
         },
         QStringLiteral("SCH=GK5;RIA=GR;RIB=RB;TEA=KT;TEG=250;SSC=1;SGE=40;SZI=10")},
        {"a list without selection leaves its place",
         [](DisagRMConfigSet& s) { s.lbRingauswertung = -1; },
         QStringLiteral("SCH=LG10;;RIB=RB;TEA=KT;TEG=250;SSC=1;SGE=40;SZI=10")},
        {"free text cannot smuggle items",
         [](DisagRMConfigSet& s) { s.edText = QStringLiteral("A;SSC=9\r"); },
         kStandart + QStringLiteral(";DRT=ASSC=9")},
    };
    for (const Case& c : cases) {
        DisagRMConfigSet set = DisagRMConfigSet::Standart();
        c.change(set);
        EXPECT_EQ(BuildSetupString(set), c.setup) << c.name;
    }
}

class MachineConfigDialog : public ::testing::Test {
protected:
    DisagRMConfigStore store{DisagRMIniFile()};
    TempDataDir home;
    // The dialogs are not handed this object; their questions reach it while it is alive. It gives
    // the prepared answers and keeps the texts for the test to read.
    ScriptedInteraction ui;
};

TEST_F(MachineConfigDialog, WithoutSetsTheStandartIsApplied) {
    DisagRMConfigStore fresh(DisagRMIniFile());
    // Has to be registered before RunDisagRMConfig, which returns only after the dialog has
    // closed. Without the trigger in here nothing would close it.
    whenShown<TfrDisagRMConfig>([](TfrDisagRMConfig& dialog) { dialog.acUebernehmen->trigger(); });
    EXPECT_EQ(RunDisagRMConfig(), kStandart);
    EXPECT_EQ(fresh.SetupString(), kStandart);
    // -1 stands for no named set: the applied values came straight from the controls.
    EXPECT_EQ(fresh.ActivePosition(), -1);
    EXPECT_TRUE(
        IniFile(DisagRMIniFile()).contains(QStringLiteral("Default"), QStringLiteral("Config")));
}

TEST_F(MachineConfigDialog, ClosingWithoutApplyingReturnsNothingAndKeepsTheStoredString) {
    DisagRMConfigStore fresh(DisagRMIniFile());
    // SSC=7 differs from the SSC=1 that the Standart controls would build, so a string stored by
    // mistake on closing would show up below.
    ASSERT_TRUE(fresh.SetSetupString(QStringLiteral("SSC=7")));
    whenShown<TfrDisagRMConfig>([](TfrDisagRMConfig& dialog) { dialog.reject(); });
    // Qt treats null and empty strings as equal, so either one passes as "nothing applied".
    EXPECT_EQ(RunDisagRMConfig(), QString());
    EXPECT_EQ(fresh.SetupString(), QStringLiteral("SSC=7"));
}

// The values of a set are stored under its index in the sorted list of names, not under its name.
// Adding a name can therefore change which set finds the stored values; two dialogs opened one
// after the other on the same store show this.
TEST_F(MachineConfigDialog, SetsAreKeptByTheirSortedPosition) {
    DisagRMConfigStore fresh(DisagRMIniFile());
    {
        TfrDisagRMConfig dialog;
        // Takes the place of the name prompt. It gives the same name on every call, which is what
        // makes the second add a duplicate.
        dialog.askName = [](const QString&, const QString&) { return QStringLiteral("Liga"); };
        dialog.acAddSet->trigger();
        // Row 9 is a type with a calibre, so the next dialog can tell from the visible calibre box
        // that the row was restored as well.
        dialog.lbScheibentyp->setCurrentRow(9);
        dialog.seTeilergrenze->setValue(300);
        dialog.acSaveConfig->trigger();
        dialog.acAddSet->trigger();  // the same name again changes nothing
        EXPECT_EQ(dialog.names(), QStringList{QStringLiteral("Liga")});
        // Rejecting takes nothing back: the add and save actions have already written the name and
        // the values, and the second dialog finds them.
        dialog.reject();
    }
    {
        TfrDisagRMConfig dialog;
        // The new dialog loads the set by itself; nothing has been selected in it yet.
        EXPECT_EQ(dialog.cbConfigSets->currentText(), QStringLiteral("Liga"));
        EXPECT_EQ(dialog.values().seTeilergrenze, 300);
        // The dialog is not shown in this test, so isVisible() would be false for each of its
        // children. isVisibleTo() asks whether the box would appear if the dialog did.
        EXPECT_TRUE(dialog.gbKaliber->isVisibleTo(&dialog));
        // A name that sorts first takes position 0, and with it the values stored there.
        dialog.askName = [](const QString&, const QString&) { return QStringLiteral("Anfänger"); };
        // Puts the limit back to 250 in the controls while 300 stays in the store, so the checks
        // below can tell which of the two they see.
        dialog.acStandartExecute();
        dialog.acAddSet->trigger();
        EXPECT_EQ(dialog.names(),
                  (QStringList{QStringLiteral("Anfänger"), QStringLiteral("Liga")}));
        EXPECT_EQ(dialog.values().seTeilergrenze, 250);  // the controls kept their values
        // A combo box signals a change only when the index really differs. The step to 1 makes
        // sure that going to 0 loads the stored values.
        dialog.cbConfigSets->setCurrentIndex(1);
        dialog.cbConfigSets->setCurrentIndex(0);
        EXPECT_EQ(dialog.values().seTeilergrenze, 300);
        dialog.reject();
    }
    // Both dialogs were rejected, yet the names are in the file: adding a set writes the list at
    // once.
    EXPECT_EQ(fresh.LoadNames(), (QStringList{QStringLiteral("Anfänger"), QStringLiteral("Liga")}));
}

TEST_F(MachineConfigDialog, DeletingAsksFirst) {
    ASSERT_TRUE(
        DisagRMConfigStore(DisagRMIniFile()).SaveNames({QStringLiteral("A"), QStringLiteral("B")}));
    TfrDisagRMConfig dialog;
    // Selects "B", the set to be deleted, so that "A" must be what remains.
    dialog.cbConfigSets->setCurrentIndex(1);
    // One answer is used up per question, so the first delete is refused and the second one goes
    // through.
    ui.answers = {Interaction::Answer::No, Interaction::Answer::Yes};
    dialog.acDeleteSet->trigger();
    EXPECT_EQ(dialog.names().size(), 2);
    dialog.acDeleteSet->trigger();
    EXPECT_EQ(dialog.names(), QStringList{QStringLiteral("A")});
    // value(0) yields an empty string if nothing was asked, so a missing question fails the
    // comparison instead of reading past the end of the list.
    EXPECT_EQ(ui.texts(QStringLiteral("ask")).value(0),
              QStringLiteral("Wollen Sie wirklich die aktuelle Kofiguration löschen?"));
    dialog.reject();
    // Read through a new store, so the deletion is seen in the file and not just in the dialog's
    // own list.
    EXPECT_EQ(DisagRMConfigStore(DisagRMIniFile()).LoadNames(), QStringList{QStringLiteral("A")});
}

TEST_F(MachineConfigDialog, PrintingCaptionFollowsTheCheckBox) {
    TfrDisagRMConfig dialog;
    EXPECT_EQ(dialog.cbScheibendruck->text(), QStringLiteral("Mit Scheibenaufdruck"));
    dialog.cbScheibendruck->setChecked(false);
    EXPECT_EQ(dialog.cbScheibendruck->text(), QStringLiteral("Ohne Scheibenaufdruck"));
    // No set is stored here, so the dialog starts with a target type that takes no calibre.
    EXPECT_FALSE(dialog.gbKaliber->isVisibleTo(&dialog));
}

// The second ring value has two decimals on purpose. The table shows one, so 9.65 comes back as
// 9.7 and counts as changed although nobody typed anything. The statuses "G" and "K" cover a good
// shot and one that is not.
TDisagRMSchussArray TwoShots() {
    return {{1, 9.8, 245, 90, QStringLiteral("G")}, {2, 9.65, 120, 180, QStringLiteral("K")}};
}

TEST(MachineEditDialog, ListsTheShotsWithGermanDecimals) {
    TfrDisagRMEdit dialog(TwoShots());
    // Must stop the test on failure: item() returns null for a missing row and the lines below
    // dereference it.
    ASSERT_EQ(dialog.sg1->rowCount(), 2);
    EXPECT_EQ(dialog.sg1->item(0, 1)->text(), QStringLiteral("9,8"));
    EXPECT_EQ(dialog.sg1->item(0, 2)->text(), QStringLiteral("245,0"));
    EXPECT_EQ(dialog.sg1->item(0, 3)->text(), QStringLiteral("90,000"));
    EXPECT_EQ(dialog.sg1->item(1, 1)->text(), QStringLiteral("9,7"));  // 9.65 shown rounded
    EXPECT_EQ(dialog.sg1->item(1, 1)->foreground().color(), QColor(Qt::red));
}

// Confirming reads the table text back and compares it with the ring value of the shot. A
// difference gives status "V", and an unchanged good shot keeps "G". The third outcome, "U", has a
// test of its own below.
TEST(MachineEditDialog, ConfirmingMarksChangedAndNotGoodShots) {
    ScriptedInteraction ui;
    struct Case {
        QString ring0;
        double ringwert0;
        QString status0;
    };
    // "9,8" reads back as the original 9.8, so the status stays. "9.7" shows that a decimal point
    // is accepted as well, and the new value turns "G" into "V".
    const Case cases[] = {{QStringLiteral("9,8"), 9.8, QStringLiteral("G")},
                          {QStringLiteral("9.7"), 9.7, QStringLiteral("V")}};
    for (const Case& c : cases) {
        TDisagRMSchussArray shots = TwoShots();
        TfrDisagRMEdit dialog(shots);
        dialog.sg1->item(0, 1)->setText(c.ring0);
        dialog.acUebernehmen2->trigger();
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
        // Carries the ring values and statuses of the confirmed table into the array, so it comes
        // after the dialog was accepted.
        dialog.ApplyCorrection(shots);
        EXPECT_DOUBLE_EQ(shots[0].Ringwert, c.ringwert0);
        EXPECT_EQ(shots[0].Status, c.status0);
        EXPECT_DOUBLE_EQ(shots[1].Ringwert, 9.7);  // untouched, but 9.65 came back as 9,7
        // 9.7 against the original 9.65 is a change, so "K" becomes "V" here and not "U".
        EXPECT_EQ(shots[1].Status, QStringLiteral("V"));
    }
}

// 9.8 survives the way through the text "9,8", so no change is found. Since the shot was "K" and
// not "G", confirming it as it stands gives "U".
TEST(MachineEditDialog, UnchangedShotThatWasNotGoodBecomesU) {
    TDisagRMSchussArray shots{{1, 9.8, 245, 90, QStringLiteral("K")}};
    TfrDisagRMEdit dialog(shots);
    dialog.acUebernehmen2->trigger();
    dialog.ApplyCorrection(shots);
    EXPECT_EQ(shots[0].Status, QStringLiteral("U"));
}

TEST(MachineEditDialog, RingValuesOutsideZeroTo109KeepTheDialogOpen) {
    ScriptedInteraction ui;
    TfrDisagRMEdit dialog(TwoShots());
    // Shown for real, because the check after the refused confirmation relies on isVisible().
    dialog.show();
    dialog.sg1->item(0, 1)->setText(QStringLiteral("11"));
    dialog.acUebernehmen2->trigger();
    EXPECT_TRUE(dialog.isVisible());
    dialog.sg1->item(0, 1)->setText(QStringLiteral("-0,1"));
    dialog.acUebernehmen2->trigger();
    // One message for each refused attempt, in order: 11 is above the upper limit and -0,1 below
    // the lower one.
    EXPECT_EQ(ui.texts(QStringLiteral("info")),
              (QStringList{QStringLiteral("Ringwert darf nicht größer als 10,9 sein"),
                           QStringLiteral("Ringwert darf nicht kleiner als 0,0 sein")}));
    // The upper limit itself is allowed. Typed with a point, it is rewritten with a comma when the
    // dialog accepts it.
    dialog.sg1->item(0, 1)->setText(QStringLiteral("10.9"));
    dialog.acUebernehmen2->trigger();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.sg1->item(0, 1)->text(), QStringLiteral("10,9"));
}

// The machine control with a simulated machine on a pseudo-terminal named by ComDevice.
class MachineControlWindow : public ::testing::Test {
protected:
    // Members are built in the order of their declaration, so home has to stand before settings
    // and device, which both take their paths from it.
    MachineControlWindow()
        : settings(home.path() + QStringLiteral("/ovilar.INI"), QString(), securityKey()) {}

    // Call this before a reader is started, since it writes the name of the simulator's terminal
    // into the settings file. An ASSERT in a helper like this ends the helper but not the calling
    // test.
    void connectTo(MachineKind kind) {
        machine = std::make_unique<SimulatorHost>(kind, SimulatorOptions{});
        fromReader.clear();
        QObject::connect(machine.get(), &SimulatorHost::traffic,
                         [this](bool byMachine, const QByteArray& b) {
                             // The signal reports both directions; just the bytes coming from the
                             // reader are collected.
                             if (!byMachine)
                                 fromReader += b;
                         });
        ASSERT_TRUE(IniFile::writeValue(settings.settingsFile(), QStringLiteral("Ringlesemaschine"),
                                        QStringLiteral("ComDevice"), machine->path()));
    }
    // Tries again until the simulator agrees to send, which it does once the reader has greeted it
    // or logged in. Waiting ends at the first success, so one call sends one target.
    void sendTarget(int ms) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return machine->machine().sendTarget(); }, ms));
    }
    // Opens the settings file anew on each call, so the result is what was written to disk; -1
    // means that the key is missing.
    int storedMashine() const {
        return SettingsStore(settings.settingsFile())
            .readInt(QStringLiteral("Ringlesemaschine"), QStringLiteral("Mashine"), -1);
    }
    // Searches everything collected since the last clear, so bytes that came in before the call
    // count too.
    bool readerGot(const QByteArray& bytes) {
        return QTest::qWaitFor([&] { return fromReader.contains(bytes); }, 3000);
    }
    // A simulated machine of `kind` behind `device`, a name that stays while the line is pulled
    // and plugged in again.
    void plugIn(MachineKind kind) {
        // Unlike connectTo, this keeps the bytes collected so far and leaves the settings alone. A
        // test that wants the new session by itself clears fromReader first.
        machine = std::make_unique<SimulatorHost>(kind, SimulatorOptions{});
        QObject::connect(machine.get(), &SimulatorHost::traffic,
                         [this](bool byMachine, const QByteArray& b) {
                             if (!byMachine)
                                 fromReader += b;
                         });
        ASSERT_TRUE(PointDeviceName(device, machine->path()));
    }
    // Dropping the simulator ends the open line, and removing the name makes attempts to open it
    // again fail until the next plugIn.
    void pull() {
        machine.reset();
        QFile::remove(device);
    }
    // Starts the machine kept in the settings when the window opens, with AutoConnect.
    void autoConnectTo(MachineKind kind) {
        ASSERT_TRUE(IniFile::writeValue(settings.settingsFile(), QStringLiteral("Ringlesemaschine"),
                                        QStringLiteral("ComDevice"), device));
        settings.AutoConnect = 1;
        // The settings keep the machine as a number; in these tests 1 is the SAM4000, 3 the
        // RikaSag1 and 4 the DisagRM.
        settings.Mashine = MaschinentypOf(kind);
        settings.ReadWriteSettings(TdmINI::Write);
        makeControl();
        control->AutoConnect();
    }

    TempDataDir home;
    const QString device = home.path() + QStringLiteral("/ttyMachine");
    ScriptedInteraction ui;
    TdmINI settings;
    QWidget window;
    NotificationLog log;
    std::unique_ptr<SimulatorHost> machine;
    QByteArray fromReader;
    // Declared last and so destroyed first: its callbacks write into log, which must still exist
    // while the control shuts down.
    std::unique_ptr<MachineControl> control;

    void makeControl() {
        // A stored setup string: the login must not open the configuration dialog.
        ASSERT_TRUE(DisagRMConfigStore(DisagRMIniFile()).SetSetupString(QStringLiteral("SSC=10")));
        ReaderNotifications notifications;
        notifications.ShotsReceived = [this](QObject*, const TKoordinatenArray& shots,
                                             const QString&) { log.deliveries << shots; };
        // Both lists grow together, so the same index in connections and machineNames belongs to
        // one report.
        notifications.ConnectionChanged = [this](QObject*, bool connected, const QString& name) {
            log.connections << connected;
            log.machineNames << name;
        };
        notifications.StatusText = [this](QObject*, const QString& text) {
            log.statusTexts << text;
        };
        control = std::make_unique<MachineControl>(settings, notifications, &window);
    }
};

TEST_F(MachineControlWindow, MenuCarriesTheEntriesAndHidesTheDisagRMPart) {
    makeControl();
    QMenu menu;
    control->AddToMenu(&menu);
    QStringList captions;
    for (QAction* a : menu.actions())
        captions << a->text();
    // Compared as a whole list, so an entry that moves fails the test just like a missing one. The
    // leading spaces are part of the Rika captions, and the empty string is an action without
    // text.
    EXPECT_EQ(captions,
              (QStringList{QStringLiteral("Ringlesemaschinen"), QStringLiteral("Maschine stoppen"),
                           QStringLiteral("SAM4000"), QStringLiteral("Disag RM IV"),
                           QStringLiteral(" Rika bis V1.95"), QStringLiteral(" Rika ab V1.96"),
                           QStringLiteral("Disag RM II, RM III oder RM III Universal"), QString(),
                           QStringLiteral("Disag RM Steuerung"),
                           QStringLiteral("DisagRM Einstellungen")}));
    EXPECT_FALSE(control->lbDisagRM->isVisible());
    // A submenu appears in its parent menu through its menuAction, so that action decides whether
    // the entry is seen.
    EXPECT_FALSE(control->siDisagRM->menuAction()->isVisible());
}

TEST_F(MachineControlWindow, DisagRM4AndRika195StartTheSAM4000Reader) {
    // Pointers to members, so that the same steps run for both entries, each time with a new
    // simulator and a new control.
    for (QAction* MachineControl::*entry :
         {&MachineControl::acDisagRM4, &MachineControl::acRika195}) {
        connectTo(MachineKind::SAM4000);
        makeControl();
        (control.get()->*entry)->trigger();
        ASSERT_NE(control->reader(), nullptr);
        EXPECT_EQ(control->reader()->kind(), MachineKind::SAM4000);
        EXPECT_EQ(control->Maschinentyp(), 1);
        // Both entries store the same number as the SAM4000 itself, so the settings do not tell
        // which entry was used.
        EXPECT_EQ(storedMashine(), 1);
        EXPECT_TRUE(readerGot("\xb1"));
        control.reset();  // closing the window stops the reader with its closing byte
        EXPECT_TRUE(readerGot("\xb0"));
    }
}

TEST_F(MachineControlWindow, StartingRikaWhileDisagRMRunsSwitchesReaders) {
    connectTo(MachineKind::DisagRM);
    makeControl();
    control->acDisagRM->trigger();
    EXPECT_TRUE(control->lbDisagRM->isVisible());
    EXPECT_EQ(storedMashine(), 4);
    // Used before the switch only; afterwards the link is fetched again from the reader that is
    // then current.
    SerialPortLink* disagPort = &control->reader()->link();
    EXPECT_TRUE(disagPort->isOpen());
    control->acRikaSag1->trigger();
    EXPECT_FALSE(control->lbDisagRM->isVisible());
    EXPECT_EQ(control->reader()->kind(), MachineKind::RikaSag1);
    // The simulator behind the port is still a DisagRM, so the test looks at the open port and
    // expects no conversation with a Rika.
    EXPECT_TRUE(control->reader()->link().isOpen());
    EXPECT_EQ(control->Maschinentyp(), 3);
    EXPECT_EQ(storedMashine(), 3);
    control->acStopAllMaschines->trigger();
    EXPECT_EQ(control->reader(), nullptr);
    EXPECT_EQ(control->Maschinentyp(), 3);  // kept after the stop
    EXPECT_EQ(storedMashine(), 3);
}

TEST_F(MachineControlWindow, NextTargetShotCountIsAskedAndSentAfterStx) {
    connectTo(MachineKind::DisagRM);
    makeControl();
    control->acDisagRM->trigger();
    control->acDisagRMAnmelden->trigger();
    // The count can be sent only to a machine that is logged in, so the test waits for the first
    // report of a connection.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.connections.contains(true); }, 3000));
    ui.answers = {Interaction::Answer::Cancel};
    control->acDisagRMSchussNaechsteScheibe->trigger();
    // Something that must not arrive cannot be waited for, so this gives an unwanted command a
    // moment to show up.
    QTest::qWait(50);
    EXPECT_FALSE(fromReader.contains("SNS="));
    ui.numbers = {6};
    control->acDisagRMSchussNaechsteScheibe->trigger();
    EXPECT_TRUE(readerGot(CommandFrame("SNS=6")));
    EXPECT_EQ(ui.texts(QStringLiteral("input")).value(0),
              QStringLiteral("Schusszahl der nächsten Scheibe bestimmen"));
}

TEST_F(MachineControlWindow, AutoConnectStartsAndLogsInTheKeptMachine) {
    connectTo(MachineKind::DisagRM);
    settings.AutoConnect = 1;
    settings.Mashine = 4;
    settings.ReadWriteSettings(TdmINI::Write);
    makeControl();
    control->AutoConnect();
    ASSERT_TRUE(control->disagRMRuns());
    // "W" and a carriage return ask the machine to change the baud rate; the ENQ right behind them
    // is the first byte sent after the switch.
    EXPECT_TRUE(readerGot(QByteArray("W\r\x05")));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return log.machineNames.contains(QStringLiteral("DisagRM")); }, 3000));
}

TEST_F(MachineControlWindow, LightsShowTrafficInEachDirection) {
    connectTo(MachineKind::SAM4000);
    makeControl();
    control->acSAM4000->trigger();
    // The lights go on and off with the traffic, so the test watches until it catches each of them
    // lit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return control->slTX->isLit(); }, 3000));  // the poll
    EXPECT_TRUE(QTest::qWaitFor([&] { return control->slRX->isLit(); }, 3000));  // NAK to the poll
    control->acStopAllMaschines->trigger();
    // No waiting here: stopping has to put out both lights at once.
    EXPECT_FALSE(control->slRX->isLit());
    EXPECT_FALSE(control->slTX->isLit());
}

// The machine control with AutoConnect, its machine behind a device name that stays while the
// line is pulled and plugged in again.
class MachineControlReconnect : public MachineControlWindow,
                                public ::testing::WithParamInterface<MachineKind> {};

TEST_P(MachineControlReconnect, ReaderResumesByItselfWhenThePulledLineReturns) {
    plugIn(GetParam());
    autoConnectTo(GetParam());
    sendTarget(3000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.deliveries.size() == 1; }, 8000));
    const QList<int> first = RingTenths(log.deliveries[0]);

    // Marks the end of the reports so far, so that the checks below look just at what follows the
    // pull.
    const qsizetype before = log.connections.size();
    pull();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.connections.mid(before).contains(false); }, 3000));
    // Everything from the first false onwards must be that one false: the loss is reported once
    // and not again with each failed try.
    EXPECT_EQ(log.connections.mid(log.connections.indexOf(false, before)), QList<bool>{false});
    EXPECT_FALSE(control->reader()->link().isOpen());

    // Cleared before the line returns, because the reader may open it at any moment and the login
    // check below needs the first bytes of the new session.
    fromReader.clear();
    plugIn(GetParam());
    // A fresh machine takes targets only once the reader has greeted or logged it in again.
    sendTarget(int(2 * ReaderCore::kReopenIntervalMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.deliveries.size() == 2; }, 8000));
    QList<int> sent;
    // Rounded before the conversion, because a product such as ringwert * 10 may lie just below
    // the whole number and would lose a tenth if it were cut off.
    for (const SimulatedShot& shot : machine->machine().lastTarget())
        sent << int(std::lround(shot.ringwert * 10));
    EXPECT_EQ(RingTenths(log.deliveries[1]), sent);
    EXPECT_EQ(RingTenths(log.deliveries[0]), first);  // nothing delivered before is lost
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.connections.last(); }, 3000));
    if (GetParam() == MachineKind::DisagRM) {  // logged in at 2400 baud, switched to 38400
        // startsWith demands a complete new login: the switch of the baud rate, then the setup
        // string that makeControl stored.
        EXPECT_TRUE(fromReader.startsWith(QByteArray("W\r\x05") + CommandFrame("SSC=10")));
    }
}

INSTANTIATE_TEST_SUITE_P(Machines, MachineControlReconnect, kAllMachineKinds, MachineKindName);

TEST_F(MachineControlWindow, DisagRMGoesOnTryingWhenTheReturnedLineGoesAtTheSwitchTo38400) {
    const QString retrying =
        QStringLiteral("Verbindung zum Auswertegerät unterbrochen – neuer Versuch …");
    plugIn(MachineKind::DisagRM);
    autoConnectTo(MachineKind::DisagRM);
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.connections.contains(true); }, 3000));
    pull();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.statusTexts.contains(retrying); }, 3000));

    // The line returns and goes once more as the reader switches the machine to 38400 baud,
    // after the "W" and before the port is opened at the new rate.
    log.statusTexts.clear();
    // Makes the removal happen once. std::exchange clears the flag at the first "W", so later
    // logins pass undisturbed.
    bool pullAtSwitch = true;
    // Context object of the connection. It is destroyed at the end of the test before the flag the
    // lambda refers to, which cuts the connection while the control lives on in the fixture.
    QObject watch;
    QObject::connect(&control->reader()->link(), &SerialPortLink::traffic, &watch,
                     [&](bool transmitted, const QByteArray& bytes) {
                         if (transmitted && bytes == "W\r" && std::exchange(pullAtSwitch, false))
                             QFile::remove(device);
                     });
    plugIn(MachineKind::DisagRM);
    const int tries = int(2 * ReaderCore::kReopenIntervalMs);
    // Both conditions are needed: the name was removed during the switch, and the reader has
    // reported a retry since the texts were cleared.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pullAtSwitch && log.statusTexts.contains(retrying); },
                                tries));
    EXPECT_FALSE(control->reader()->link().isOpen());
    // A failure in the middle of the login must not end the retries, nor bring up an error
    // message.
    EXPECT_TRUE(control->reader()->core().isReopening());
    EXPECT_EQ(ui.texts(QStringLiteral("error")), QStringList());

    // Only the name had gone, so the same simulator is made reachable again; pull() would have
    // destroyed it.
    ASSERT_TRUE(PointDeviceName(device, machine->path()));
    sendTarget(tries);
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.deliveries.size() == 1; }, 8000));
    EXPECT_TRUE(fromReader.contains(QByteArray("W\r\x05") + CommandFrame("SSC=10")));
    EXPECT_TRUE(log.connections.last());
    // No question and no message of any kind: loss and return are handled without the user.
    EXPECT_TRUE(ui.entries.isEmpty());
}

TEST_F(MachineControlWindow, WithoutAutoConnectALostLineStaysClosed) {
    connectTo(MachineKind::SAM4000);
    makeControl();
    control->acSAM4000->trigger();
    ASSERT_TRUE(control->reader()->link().isOpen());
    machine.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !control->reader()->link().isOpen(); }, 3000));
    // The reader object remains after the loss, but with AutoConnect off it must not be trying to
    // open the port again.
    EXPECT_FALSE(control->reader()->core().isReopening());
}

}  // namespace
}  // namespace ovilar::test

// A simulated machine on a real pseudo-terminal delivers a target to the target window, which
// stores, totals and draws it: for each of the three machine families.
#include <gtest/gtest.h>

#include <QTest>

#include "db/settings.h"
#include "machines/disag_rm_config.h"
#include "machines/machine_control.h"
#include "machines/simulator.h"
#include "target/scheibe_window.h"
#include "target_fixture.h"

using namespace ovilar;
using namespace ovilar::test;

namespace {

// The test parameter is the machine family, so the same body runs once for each value listed at
// the end of the file.
class MachineDelivery : public SharedTargetSeason<::testing::TestWithParam<MachineKind>> {
protected:
    void SetUp() override {
        SharedTargetSeason::SetUp();
        // The setup string goes into the ini file before the test opens the window, so the DISAG
        // RM case can find it there when its machine control starts.
        ASSERT_TRUE(DisagRMConfigStore(DisagRMIniFile())
                        .SetSetupString(QStringLiteral("SCH=LG10;RIA=ZR;RIB=RB;TEA=HT;SSC=10")));
    }
    // A window that closed itself has already nulled the QPointer, and deleting null does nothing.
    // Deleting here also ends the window while `ui` still exists.
    void TearDown() override { delete window.data(); }

    ScriptedInteraction ui;
    QPointer<TfrScheibe> window;
};

TEST_P(MachineDelivery, ATargetOfTenShotsIsStoredAndDrawn) {
    SimulatorHost machine(GetParam(), SimulatorOptions{});
    ASSERT_TRUE(machine.isOpen()) << machine.errorString().toStdString();
    // The terminal's path is known once the simulator has opened it, so it can't be set in SetUp,
    // and it has to be stored before the window opens.
    ASSERT_TRUE(SettingsStore().writeString(QStringLiteral("Ringlesemaschine"),
                                            QStringLiteral("ComDevice"), machine.path()));

    TdmINI ini;
    window = OpenTargetWindow(window, nullptr, target.season.dm, ini, target.headerId, {});
    ASSERT_NE(window, nullptr);
    window->ChooseShooter(Side::Heim, 0);
    // At speed 0 the shots reach the board without waiting for the animation timer, so the size
    // check right after storing finds ten.
    window->board().SetSpeed(0);
    MachineControl& control = *window->machineControl;
    switch (GetParam()) {
        case MachineKind::SAM4000:
            control.acSAM4000->trigger();
            break;
        case MachineKind::RikaSag1:
            control.acRikaSag1->trigger();
            break;
        // This family needs a second action after the first one before it can take a target.
        case MachineKind::DisagRM:
            control.acDisagRM->trigger();
            control.acDisagRMAnmelden->trigger();
            break;
    }
    // The wait runs the event loop and repeats sendTarget until it returns true, then stops, so a
    // single target is sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return machine.machine().sendTarget(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return CountEinschuesse(target.season.dm, target.heim) == 10; }, 8000));
    EXPECT_EQ(window->board().shots().size(), 10);
    EXPECT_EQ(window->board().shots().first().Maschinentyp, MaschinentypOf(GetParam()));

    // RINGE counts whole rings: each value is cut before adding, so 9.8 and 9.8 give 18, not 19.
    double whole = 0;
    for (const SimulatedShot& shot : machine.machine().lastTarget())
        whole += std::trunc(shot.ringwert);
    EXPECT_DOUBLE_EQ(target.rowValue("RINGE", target.heim).toDouble(), whole);
    EXPECT_TRUE(ui.texts(QStringLiteral("error")).isEmpty())
        << ui.allTexts().join('\n').toStdString();
    window->close();
}

INSTANTIATE_TEST_SUITE_P(Machines, MachineDelivery,
                         ::testing::Values(MachineKind::SAM4000, MachineKind::RikaSag1,
                                           MachineKind::DisagRM),
                         [](const auto& param) {
                             // The names become part of the test names and must be unique, so
                             // another machine kind needs a case of its own instead of falling
                             // into the default.
                             switch (param.param) {
                                 case MachineKind::SAM4000:
                                     return std::string("SAM4000");
                                 case MachineKind::RikaSag1:
                                     return std::string("RikaSag1");
                                 default:
                                     return std::string("DisagRM");
                             }
                         });

}  // namespace

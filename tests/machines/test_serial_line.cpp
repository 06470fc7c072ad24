// The readers on a real pseudo-terminal against the simulated machines.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "machine_test_support.h"
#include "machines/disag_rm.h"
#include "machines/disag_rm_config.h"
#include "machines/machine_reader.h"
#include "machines/polling_readers.h"
#include "machines/simulator.h"
#include "support/scripted_interaction.h"
#include "support/temp_season.h"

namespace ovilar::test {
namespace {

// A simulated machine on a pseudo-terminal and the real reader on its other end.
class MachineSerialLineKinds : public ::testing::TestWithParam<MachineKind> {
protected:
    void start(MachineKind kind, SimulatorOptions options = {}) {
        ASSERT_TRUE(
            DisagRMConfigStore(DisagRMIniFile())
                .SetSetupString(QStringLiteral("SCH=LG10;RIA=ZR;RIB=RB;TEA=HT;TEG=250;SSC=10")));
        machine = std::make_unique<SimulatorHost>(kind, options);
        ASSERT_TRUE(machine->isOpen()) << machine->errorString().toStdString();
        reader = std::make_unique<MachineReader>(kind, PortSettings{1, machine->path()},
                                                 home.path() + QStringLiteral("/ovilar.INI"),
                                                 DisagRMIniFile());
        log.bind(reader->core());
        reader->core().OpenComPort();
        if (TfrDisagRM* disag = reader->disagRM())
            disag->MachineLogin();
    }

    // Waits until the machine can send a target and sends one.
    void sendTarget() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return machine->machine().sendTarget(); }, 5000));
    }

    bool waitForDeliveries(int count, int ms = 8000) {
        return QTest::qWaitFor([&] { return log.deliveries.size() >= count; }, ms);
    }

    TempDataDir home;
    ScriptedInteraction ui;
    std::unique_ptr<SimulatorHost> machine;
    std::unique_ptr<MachineReader> reader;
    NotificationLog log;
};

// The shots of the simulated target as the reader of `kind` delivers them.
void ExpectSameShots(MachineKind kind, const QList<SimulatedShot>& sent,
                     const TKoordinatenArray& got) {
    ASSERT_EQ(got.size(), sent.size());
    for (int i = 0; i < sent.size(); ++i) {
        EXPECT_NEAR(got[i].Ringwert, sent[i].ringwert, 1e-9) << i;
        switch (kind) {
            case MachineKind::SAM4000:  // 1/100 mm as sent
                EXPECT_EQ(got[i].X, sent[i].x);
                EXPECT_EQ(got[i].Y, sent[i].y);
                EXPECT_EQ(got[i].Teiler, sent[i].teiler);
                break;
            case MachineKind::RikaSag1:  // mm
                EXPECT_NEAR(got[i].X, sent[i].x / 100.0, 1e-9);
                EXPECT_NEAR(got[i].Y, sent[i].y / 100.0, 1e-9);
                break;
            case MachineKind::DisagRM:  // mm from teiler and angle
                EXPECT_NEAR(got[i].X,
                            sent[i].teiler / 100.0 * std::sin(sent[i].winkel * M_PI / 180), 1e-9);
                EXPECT_NEAR(got[i].Y,
                            sent[i].teiler / 100.0 * std::cos(sent[i].winkel * M_PI / 180), 1e-9);
                EXPECT_EQ(got[i].Teiler, sent[i].teiler);
                break;
        }
    }
}

TEST_P(MachineSerialLineKinds, TargetOfTenShotsArrivesWhole) {
    start(GetParam());
    sendTarget();
    ASSERT_TRUE(waitForDeliveries(1));
    ExpectSameShots(GetParam(), machine->machine().lastTarget(), log.deliveries[0]);
    EXPECT_EQ(log.errorTexts[0], QString());
}

TEST_P(MachineSerialLineKinds, FaultyFirstTransmissionIsRecoveredFromTheRepetition) {
    SimulatorOptions options;
    options.corruptChecksum = GetParam() != MachineKind::RikaSag1;
    options.dropTerminator = GetParam() == MachineKind::RikaSag1;
    options.shotsPerTarget = 3;
    start(GetParam(), options);
    sendTarget();
    ASSERT_TRUE(waitForDeliveries(1));
    ExpectSameShots(GetParam(), machine->machine().lastTarget(), log.deliveries[0]);
    QTest::qWait(100);
    EXPECT_EQ(log.deliveries.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Machines, MachineSerialLineKinds,
                         ::testing::Values(MachineKind::SAM4000, MachineKind::RikaSag1,
                                           MachineKind::DisagRM),
                         [](const auto& param) {
                             switch (param.param) {
                                 case MachineKind::SAM4000:
                                     return std::string("SAM4000");
                                 case MachineKind::RikaSag1:
                                     return std::string("RikaSag1");
                                 case MachineKind::DisagRM:
                                     return std::string("DisagRM");
                             }
                             return std::string();
                         });

TEST(MachineSerialLine, PollingReadersSeeTheMachineComeAndGo) {
    for (const MachineKind kind : {MachineKind::SAM4000, MachineKind::RikaSag1}) {
        TempDataDir home;
        auto machine = std::make_unique<SimulatorHost>(kind, SimulatorOptions{});
        MachineReader reader(kind, PortSettings{1, machine->path()}, QString(), QString());
        NotificationLog log;
        log.bind(reader.core());
        reader.core().OpenComPort();
        ASSERT_TRUE(QTest::qWaitFor([&] { return log.connections.contains(true); }, 3000));
        machine.reset();  // the cable is pulled: the port goes away
        ASSERT_TRUE(QTest::qWaitFor([&] { return !reader.link().isOpen(); }, 3000));
        EXPECT_FALSE(log.connections.last());
    }
}

TEST(MachineSerialLine, StopSendsTheClosingByteBeforeThePortCloses) {
    TempDataDir home;
    SimulatorHost machine(MachineKind::SAM4000, {});
    MachineReader reader(MachineKind::SAM4000, PortSettings{1, machine.path()}, QString(),
                         QString());
    QByteArray received;
    QObject::connect(&machine, &SimulatorHost::traffic,
                     [&](bool byMachine, const QByteArray& bytes) {
                         if (!byMachine)
                             received += bytes;
                     });
    reader.core().OpenComPort();
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.startsWith("\xb1"); }, 2000));
    QElapsedTimer clock;
    clock.start();
    reader.StopAndWait();
    EXPECT_GE(clock.elapsed(), 450);
    EXPECT_FALSE(reader.link().isOpen());
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.endsWith("\xb0"); }, 2000));
}

TEST(MachineSerialLine, MissingDeviceIsReportedByItsPath) {
    TempDataDir home;
    ScriptedInteraction ui;
    MachineReader reader(MachineKind::RikaSag1,
                         PortSettings{7, QStringLiteral("/dev/ovilar-gibt-es-nicht")}, QString(),
                         QString());
    reader.core().OpenComPort();
    EXPECT_EQ(ui.texts(QStringLiteral("info")),
              QStringList{QStringLiteral("Der Comport /dev/ovilar-gibt-es-nicht für die RikaSag1 "
                                         "konnte nicht geöffnet werden")});
}

TEST(MachineSerialLine, PortNumberNamesTheSystemDevice) {
    EXPECT_EQ((PortSettings{1, {}}.deviceName()), QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ((PortSettings{3, QStringLiteral("/dev/ttyUSB0")}.deviceName()),
              QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ((PortSettings{3, {}}.displayName()), QStringLiteral("3"));
}

}  // namespace
}  // namespace ovilar::test

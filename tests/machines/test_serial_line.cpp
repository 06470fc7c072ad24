// The readers on a real pseudo-terminal against the simulated machines.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>

#include "machine_test_support.h"
#include "machines/disag_rm.h"
#include "machines/disag_rm_config.h"
#include "machines/machine_reader.h"
#include "machines/polling_readers.h"
#include "machines/pseudo_terminal.h"
#include "machines/simulator.h"
#include "support/scripted_interaction.h"
#include "support/temp_season.h"

namespace ovilar::test {
namespace {

// A simulated machine on a pseudo-terminal and the real reader on its other end.
class MachineSerialLineKinds : public ::testing::TestWithParam<MachineKind> {
protected:
    // The order matters: the setup is stored before a reader exists that may read it, the machine
    // is made before the reader because it supplies the path, and the log is bound before the port
    // opens so that the first reports are caught.
    void start(MachineKind kind, SimulatorOptions options = {}) {
        ASSERT_TRUE(
            DisagRMConfigStore(DisagRMIniFile())
                .SetSetupString(QStringLiteral("SCH=LG10;RIA=ZR;RIB=RB;TEA=HT;TEG=250;SSC=10")));
        machine = std::make_unique<SimulatorHost>(kind, options);
        ASSERT_TRUE(machine->isOpen()) << machine->errorString().toStdString();
        // The path wins over the port number, so the 1 here has no effect.
        reader = std::make_unique<MachineReader>(kind, PortSettings{1, machine->path()},
                                                 home.path() + QStringLiteral("/ovilar.INI"),
                                                 DisagRMIniFile());
        log.bind(reader->core());
        reader->core().OpenComPort();
        // disagRM() gives null for the other kinds. Those begin to talk once the port is open,
        // while a DISAG RM has to be logged in.
        if (TfrDisagRM* disag = reader->disagRM())
            disag->MachineLogin();
    }

    // Waits until the machine can send a target and sends one.
    void sendTarget() {
        // sendTarget() is tried again after each false, and the first true ends the wait, so the
        // repeated calls lead to a single target.
        ASSERT_TRUE(QTest::qWaitFor([&] { return machine->machine().sendTarget(); }, 5000));
    }

    // Waits for at least `count` deliveries and runs the event loop meanwhile. One delivery too
    // many passes here, so a test that forbids it waits a little longer and compares the size
    // itself.
    bool waitForDeliveries(int count, int ms = 8000) {
        return QTest::qWaitFor([&] { return log.deliveries.size() >= count; }, ms);
    }

    TempDataDir home;
    ScriptedInteraction ui;
    // Members are destroyed in reverse order, so the reader goes before the machine at the far end
    // of its line, and both go before the directory in `home`.
    std::unique_ptr<SimulatorHost> machine;
    std::unique_ptr<MachineReader> reader;
    NotificationLog log;
};

// The shots of the simulated target as the reader of `kind` delivers them.
void ExpectSameShots(MachineKind kind, const QList<SimulatedShot>& sent,
                     const TKoordinatenArray& got) {
    // A different count has to end the function here, because the loop indexes `got` by the
    // positions in `sent`.
    ASSERT_EQ(got.size(), sent.size());
    for (int i = 0; i < sent.size(); ++i) {
        EXPECT_NEAR(got[i].Ringwert, sent[i].ringwert, 1e-9) << i;
        switch (kind) {
            // The simulator's units are the reader's units here, so the values must be exactly
            // equal. The other kinds convert, and their coordinates are compared with a tolerance.
            case MachineKind::SAM4000:  // 1/100 mm as sent
                EXPECT_EQ(got[i].X, sent[i].x);
                EXPECT_EQ(got[i].Y, sent[i].y);
                EXPECT_EQ(got[i].Teiler, sent[i].teiler);
                break;
            // Sent 1/100 mm become mm: x = 250 must arrive as 2.5. The teiler is not compared for
            // this machine.
            case MachineKind::RikaSag1:  // mm
                EXPECT_NEAR(got[i].X, sent[i].x / 100.0, 1e-9);
                EXPECT_NEAR(got[i].Y, sent[i].y / 100.0, 1e-9);
                break;
            // The angle counts from the Y axis towards X, hence sine for X and cosine for Y. A
            // teiler of 500 at 90 degrees gives X = 5 mm and Y = 0.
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

// The expected shots come from the simulator's own record of its last target, so the comparison
// covers both their number and their values.
TEST_P(MachineSerialLineKinds, TargetOfTenShotsArrivesWhole) {
    start(GetParam());
    sendTarget();
    ASSERT_TRUE(waitForDeliveries(1));
    ExpectSameShots(GetParam(), machine->machine().lastTarget(), log.deliveries[0]);
    EXPECT_EQ(log.errorTexts[0], QString());
}

TEST_P(MachineSerialLineKinds, FaultyFirstTransmissionIsRecoveredFromTheRepetition) {
    SimulatorOptions options;
    // Each kind gets one fault: RikaSag1 loses its packet end, the other two send a wrong
    // checksum.
    options.corruptChecksum = GetParam() != MachineKind::RikaSag1;
    options.dropTerminator = GetParam() == MachineKind::RikaSag1;
    options.shotsPerTarget = 3;
    start(GetParam(), options);
    sendTarget();
    ASSERT_TRUE(waitForDeliveries(1));
    ExpectSameShots(GetParam(), machine->machine().lastTarget(), log.deliveries[0]);
    // Leaves time for a second delivery to show up, should the faulty transmission and its
    // repetition both count as targets.
    QTest::qWait(100);
    EXPECT_EQ(log.deliveries.size(), 1);
}

TEST_P(MachineSerialLineKinds, HangUpOfTheFarEndIsOneLossAndClosesThePort) {
    start(GetParam());
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.connections.contains(true); }, 3000));
    // Reports up to here belong to the working line. With {true} logged before the hang-up and
    // {true, false} after it, mid(1) leaves {false}, the single loss the test wants.
    const qsizetype before = log.connections.size();
    machine.reset();  // the far end closes: the terminal hangs up
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reader->link().isOpen(); }, 3000));
    // A poll due meanwhile would report the machine again.
    QTest::qWait(int(PollingReader::kPollIntervalMs) + 200);
    EXPECT_EQ(log.connections.mid(before), QList<bool>{false});
    EXPECT_FALSE(reader->core().isReopening());  // no reopen interval was set
}

// A machine's end of a line, as the test writes it, behind a device name that stays.
struct PluggedTerminal {
    // The reader is given `name`, which stays the same, while each plugIn() makes a new
    // pseudo-terminal, whose own path may differ, and points the name at it.
    explicit PluggedTerminal(QString deviceName) : name(std::move(deviceName)) { plugIn(); }
    ~PluggedTerminal() { QFile::remove(name); }
    void plugIn() {
        terminal = std::make_unique<PseudoTerminal>();
        ASSERT_TRUE(PointDeviceName(name, terminal->path()));
    }
    // Destroying the terminal hangs up the line. Removing the name as well leaves the reader's
    // tries to reopen without a device until plugIn() is called.
    void pull() {
        terminal.reset();
        QFile::remove(name);
    }

    QString name;
    // Null between pull() and plugIn(). As plugIn() makes a new object, connections to the old
    // terminal's signals are gone and have to be made again.
    std::unique_ptr<PseudoTerminal> terminal;
};

TEST_P(MachineSerialLineKinds, PacketCutByALossIsDiscardedAndItsRepetitionDeliveredOnce) {
    const MachineKind kind = GetParam();
    PluggedTerminal line(home.path() + QStringLiteral("/ttyMachine"));
    reader = std::make_unique<MachineReader>(kind, PortSettings{1, line.name}, QString(),
                                             DisagRMIniFile());
    // Short enough for several tries within the 3 seconds that the test waits for the port to open
    // again.
    reader->core().setReopenInterval(200);
    log.bind(reader->core());
    QByteArray fromMachine;
    QObject::connect(&reader->link(), &SerialPortLink::traffic,
                     [&](bool transmitted, const QByteArray& bytes) {
                         if (!transmitted)
                             fromMachine += bytes;
                     });
    reader->core().OpenComPort();
    ASSERT_TRUE(reader->link().isOpen());

    // The first target arrives whole; the loss cuts a packet of the second six bytes before its
    // end. Bytes still in the terminal at the hang-up go with it, so the cut comes once they
    // were read. A DISAG RM takes the target up again with the packet it has no answer for, the
    // others repeat the whole target.
    const QByteArray second = TargetBytes(kind, {93, 94});
    const bool disag = kind == MachineKind::DisagRM;
    // For a DISAG RM the cut packet is the one that starts at SCH=2 and ends where WSC= begins.
    // For the others the whole target counts as the packet. If packetEnd were 40, the cut would be
    // at 34: 34 bytes go out before the loss and the last 6 after it.
    const qsizetype repeatFrom = disag ? second.indexOf("SCH=2") : 0;
    const qsizetype packetEnd = disag ? second.indexOf("WSC=") : second.size();
    const qsizetype cut = packetEnd - 6;
    const QByteArray beforeLoss = TargetBytes(kind, {101}) + second.first(cut);
    ASSERT_TRUE(line.terminal->write(beforeLoss));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fromMachine.size() >= beforeLoss.size(); }, 3000));
    ASSERT_TRUE(waitForDeliveries(1));
    line.pull();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reader->link().isOpen(); }, 3000));

    // Nothing tells the reader about the new terminal; its own timed tries have to find it.
    line.plugIn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader->link().isOpen(); }, 3000));
    // The rest of the cut packet would complete it; then the machine's repetition follows.
    ASSERT_TRUE(
        line.terminal->write(second.sliced(cut, packetEnd - cut) + second.sliced(repeatFrom)));
    ASSERT_TRUE(waitForDeliveries(2));
    // Time for a third delivery, which would come if the late end of the cut packet were joined to
    // its start from before the loss.
    QTest::qWait(100);
    ASSERT_EQ(log.deliveries.size(), 2);
    EXPECT_EQ(RingTenths(log.deliveries[0]), QList<int>{101});
    // A DISAG RM repeats only from SCH=2, so its 93 has to be kept across the loss and joined with
    // the 94 that arrives afterwards. Only the cut packet may be dropped, not the target received
    // so far.
    EXPECT_EQ(RingTenths(log.deliveries[1]), (QList<int>{93, 94}));
}

// Here the machine does not repeat the cut target. The reader has to answer the leftover end
// although it delivers nothing, and the next target must then arrive as usual.
TEST(MachineSerialLine, RikaSag1AnswersTheEndOfAPacketCutByALossAndTakesTheNext) {
    TempDataDir home;
    PluggedTerminal line(home.path() + QStringLiteral("/ttyMachine"));
    MachineReader reader(MachineKind::RikaSag1, PortSettings{1, line.name}, QString(), QString());
    reader.core().setReopenInterval(200);
    NotificationLog log;
    log.bind(reader.core());
    qsizetype fromMachine = 0;
    QObject::connect(&reader.link(), &SerialPortLink::traffic,
                     [&](bool transmitted, const QByteArray& bytes) {
                         if (!transmitted)
                             fromMachine += bytes.size();
                     });
    reader.core().OpenComPort();
    ASSERT_TRUE(reader.link().isOpen());

    const QByteArray target = TargetBytes(MachineKind::RikaSag1, {93, 94});
    const qsizetype cut = target.size() / 2;
    ASSERT_TRUE(line.terminal->write(target.first(cut)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fromMachine >= cut; }, 3000));
    line.pull();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reader.link().isOpen(); }, 3000));
    line.plugIn();
    QByteArray toMachine;
    // Connected after plugIn(), which made this terminal, and before the reader has opened it
    // again, so that none of its bytes are missed.
    QObject::connect(line.terminal.get(), &PseudoTerminal::received,
                     [&](const QByteArray& bytes) { toMachine += bytes; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader.link().isOpen(); }, 3000));

    // The rest of the cut packet: the machine hears its FF and goes on with the next target.
    ASSERT_TRUE(line.terminal->write(target.sliced(cut)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return toMachine.contains('\x0c'); }, 3000));
    EXPECT_TRUE(log.deliveries.isEmpty());
    // Forgets the FF given to the leftover, so that the one awaited at the end can only be the
    // answer to the complete target.
    toMachine.clear();
    ASSERT_TRUE(line.terminal->write(TargetBytes(MachineKind::RikaSag1, {101})));
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.deliveries.size() == 1; }, 3000));
    EXPECT_EQ(RingTenths(log.deliveries[0]), QList<int>{101});
    EXPECT_TRUE(QTest::qWaitFor([&] { return toMachine.contains('\x0c'); }, 3000));
}

TEST_P(MachineSerialLineKinds, TenMegabytesWhileTheWindowWaitsStayBounded) {
    const MachineKind kind = GetParam();
    PseudoTerminal machineEnd;
    reader = std::make_unique<MachineReader>(kind, PortSettings{1, machineEnd.path()}, QString(),
                                             DisagRMIniFile());
    qint64 arrived = 0;
    qsizetype mostQueued = 0;
    // After the reader's own connection: the bytes have reached it.
    QObject::connect(&reader->link(), &SerialPortLink::received, [&](const QByteArray& bytes) {
        // Counts what came through the link, while the queue is measured after each chunk, so that
        // its peak is caught and not just its final size.
        arrived += bytes.size();
        mostQueued = std::max(mostQueued, reader->core().queuedBytes());
    });
    constexpr qint64 kFlood = 10 * 1024 * 1024;
    // Set directly in place of log.bind(), because the handler itself has to hold up the reader.
    // It does not return until the flood is over.
    reader->core().notifications.ShotsReceived = [&](QObject*, const TKoordinatenArray& shots,
                                                    const QString&) {
        log.deliveries << shots;
        if (log.deliveries.size() > 1)
            return;
        // The window shows a message while the machine sends 10 MB without a packet end.
        const qint64 start = arrived;
        // The nested loop stands in for an open message box: events go on, so the port is still
        // read, but the reader is inside its notification and has to queue the bytes.
        QEventLoop messageBox;
        QTimer writer;
        QObject::connect(&writer, &QTimer::timeout, [&] {
            // `start` leaves out what arrived before the flood. At 4096 bytes per turn it takes at
            // least 2560 writes to reach the 10 MB, and the reader gets to read in between.
            if (arrived - start >= kFlood)
                messageBox.quit();
            else
                machineEnd.write(QByteArray(4096, '7'));
        });
        writer.start(0);
        messageBox.exec();
    };
    reader->core().OpenComPort();
    ASSERT_TRUE(machineEnd.write(TargetBytes(kind, {101})));
    // The delivery is logged before the flood begins, but this wait checks its condition again
    // only once the handler has returned. The flood is therefore complete when the next line looks
    // at it, and the limit has to cover its whole duration.
    ASSERT_TRUE(waitForDeliveries(1, 30000));
    EXPECT_GE(arrived, kFlood);
    EXPECT_LE(mostQueued, ReaderCore::kMaxQueuedBytes);
    EXPECT_EQ(reader->core().queuedBytes(), 0);
    ASSERT_TRUE(machineEnd.write(TargetBytes(kind, {93, 94})));
    ASSERT_TRUE(waitForDeliveries(2));
    EXPECT_EQ(RingTenths(log.deliveries[1]), (QList<int>{93, 94}));
}

// The start of a packet as each machine sends it, which a flood without its end then follows.
QByteArray PacketStart(MachineKind kind) {
    switch (kind) {
        case MachineKind::SAM4000:
            return QByteArray(1, '\x02');
        case MachineKind::RikaSag1:
            return QByteArray(1, '\x01');
        case MachineKind::DisagRM:
            // The other two start with a single byte. Here a complete STA frame goes first, and
            // the packet left open is the SCH= behind it.
            return CommandFrame("STA") + "SCH=";
    }
    // Reached only by a value outside the enumeration, as the switch handles each kind.
    return {};
}

TEST_P(MachineSerialLineKinds, TenMegabytesWithoutAPacketEndKeepTheReadersBufferSmall) {
    const MachineKind kind = GetParam();
    PseudoTerminal machineEnd;
    reader = std::make_unique<MachineReader>(kind, PortSettings{1, machineEnd.path()}, QString(),
                                             DisagRMIniFile());
    log.bind(reader->core());
    qint64 arrived = 0;
    qsizetype mostKept = 0;
    // Nothing holds up the window in this test, so the flood goes into the packet being assembled
    // and not into the queue. Its size is taken after each chunk to catch the peak.
    QObject::connect(&reader->link(), &SerialPortLink::received, [&](const QByteArray& bytes) {
        arrived += bytes.size();
        mostKept = std::max(mostKept, reader->core().unfinishedPacketBytes());
    });
    reader->core().OpenComPort();
    ASSERT_TRUE(machineEnd.write(PacketStart(kind)));
    constexpr qint64 kFlood = 10 * 1024 * 1024;
    QTimer writer;
    // Small writes: a full terminal would block the writer, and the reader runs on this thread.
    QObject::connect(&writer, &QTimer::timeout, [&] { machineEnd.write(QByteArray(4096, '7')); });
    writer.start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived >= kFlood; }, 120000));
    // No more filler may be written once the real target is sent, or it would land behind that
    // target's bytes and disturb what follows.
    writer.stop();

    // 16 KB is 1/640 of the flood, so a buffer that grew along with the input would be far over
    // it.
    EXPECT_LE(mostKept, 16 * 1024) << "far above the longest packet, far below the flood";
    EXPECT_TRUE(log.deliveries.isEmpty());
    ASSERT_TRUE(machineEnd.write(TargetBytes(kind, {93, 94})));
    ASSERT_TRUE(waitForDeliveries(1));
    EXPECT_EQ(RingTenths(log.deliveries.last()), (QList<int>{93, 94}));
}

// CPU seconds the whole test process has used so far.
double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // User and system time are added: 1 s and 500000 µs give 1.5. The figure covers the test's end
    // of the line and the event loop as well as the reader.
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

TEST_P(MachineSerialLineKinds, MachineThatAnswersEverythingWithNakForeverCostsNoCpu) {
    const MachineKind kind = GetParam();
    ASSERT_TRUE(DisagRMConfigStore(DisagRMIniFile()).SetSetupString(QStringLiteral("SSC=10")));
    PseudoTerminal machineEnd;
    reader = std::make_unique<MachineReader>(kind, PortSettings{1, machineEnd.path()}, QString(),
                                             DisagRMIniFile());
    log.bind(reader->core());
    int writes = 0;
    QObject::connect(&machineEnd, &PseudoTerminal::received, [&](const QByteArray& bytes) {
        ++writes;
        // One NAK for each byte heard, so a reader that answered every NAK would keep both ends
        // busy without a pause. `writes` counts chunks received, not bytes.
        machineEnd.write(QByteArray(bytes.size(), '\x15'));
    });
    reader->core().OpenComPort();
    if (TfrDisagRM* disag = reader->disagRM())
        disag->MachineLogin();

    const double cpuBefore = ProcessCpuSeconds();
    QTest::qWait(3000);
    const double cpu = ProcessCpuSeconds() - cpuBefore;

    RecordProperty("cpu_ms", int(cpu * 1000));
    // A busy loop would use close to the full 3 seconds, so half a second tells the two apart and
    // leaves room for a slow computer.
    EXPECT_LT(cpu, 0.5) << "CPU seconds in 3 s of refusals";
    // Without this, a reader that sent nothing at all would pass the two limits.
    EXPECT_GT(writes, 0) << "the machine heard the reader";
    EXPECT_LE(writes, 20) << "a poll a second at most, not an answer to every refusal";
    EXPECT_TRUE(log.deliveries.isEmpty());
    // Refusals are answers, so they must not be taken for a lost line.
    EXPECT_TRUE(reader->link().isOpen());
}

INSTANTIATE_TEST_SUITE_P(Machines, MachineSerialLineKinds, kAllMachineKinds, MachineKindName);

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
    // Waits until the reader is talking to the machine, so that the stop meets a running line.
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.startsWith("\xb1"); }, 2000));
    QElapsedTimer clock;
    clock.start();
    reader.StopAndWait();
    // StopAndWait() has to hold the port open for a while, because a close right after the write
    // could discard the last byte before it has left.
    EXPECT_GE(clock.elapsed(), 450);
    EXPECT_FALSE(reader.link().isOpen());
    // The simulator reads on this thread's event loop, so the byte may reach it only after
    // StopAndWait() has returned and the port is closed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.endsWith("\xb0"); }, 2000));
}

TEST(MachineSerialLine, MissingDeviceIsReportedByItsPath) {
    TempDataDir home;
    ScriptedInteraction ui;
    MachineReader reader(MachineKind::RikaSag1,
                         PortSettings{7, QStringLiteral("/dev/ovilar-gibt-es-nicht")}, QString(),
                         QString());
    reader.core().OpenComPort();
    // The whole list is compared, so the failure must give exactly one message. It names the path
    // and not the configured number 7, which would mislead a user whose device was chosen by path.
    EXPECT_EQ(ui.texts(QStringLiteral("info")),
              QStringList{QStringLiteral("Der Comport /dev/ovilar-gibt-es-nicht für die RikaSag1 "
                                         "konnte nicht geöffnet werden")});
}

TEST(MachineSerialLine, PortNumberNamesTheSystemDevice) {
    // Port numbers count from 1 and the system's devices from 0, so port 1 is ttyS0. A given path
    // replaces the number entirely.
    EXPECT_EQ((PortSettings{1, {}}.deviceName()), QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ((PortSettings{3, QStringLiteral("/dev/ttyUSB0")}.deviceName()),
              QStringLiteral("/dev/ttyUSB0"));
    // With no path, the user sees the number as configured and not the device derived from it,
    // which would be /dev/ttyS2.
    EXPECT_EQ((PortSettings{3, {}}.displayName()), QStringLiteral("3"));
}

}  // namespace
}  // namespace ovilar::test

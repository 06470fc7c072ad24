// What every reader does with its line, on a fake line with a clock moved by hand: a loss, the
// tries to open the port again, bytes that wait while the window waits for the user, and a
// machine that refuses everything.
#include <gtest/gtest.h>

#include "machine_test_support.h"
#include "machines/disag_rm_config.h"
#include "support/scripted_interaction.h"
#include "support/temp_season.h"

namespace ovilar::test {
namespace {

const QByteArray STX(1, '\x02');
const QByteArray NAK(1, '\x15');

class MachineReaderLine : public ::testing::TestWithParam<MachineKind> {
protected:
    MachineReaderLine() {
        EXPECT_TRUE(DisagRMConfigStore(DisagRMIniFile()).SetSetupString(QStringLiteral("SSC=10")));
        core = MakeCore(GetParam(), link, clock, DisagRMIniFile());
        log.bind(*core);
    }

    // Opens the port, logs a DISAG RM in, and forgets what happened so far.
    void started() {
        core->OpenComPort();
        if (TfrDisagRM* disag = dynamic_cast<TfrDisagRM*>(core.get())) {
            disag->MachineLogin();
            core->received(STX);
        }
        link.take();
        link.events.clear();
        log = {};
        log.bind(*core);
    }
    void advance(qint64 ms) { clock.advance(core->timeline(), ms); }

    TempDataDir home;
    ScriptedInteraction ui;
    FakeLink link;
    ManualClock clock;
    std::unique_ptr<ReaderCore> core;
    NotificationLog log;
};

// What the reader does on the line right after its port opened again.
QStringList Greeting(MachineKind kind) {
    switch (kind) {
        case MachineKind::SAM4000:
            return {QStringLiteral("open 9600"), QStringLiteral("write b1")};
        case MachineKind::RikaSag1:
            return {QStringLiteral("open 9600"), QStringLiteral("write d3 d3")};
        case MachineKind::DisagRM:  // the login at 2400 baud switches the machine to 38400
            return {QStringLiteral("open 2400"), QStringLiteral("write 57 0d"),
                    QStringLiteral("close"), QStringLiteral("open 38400"),
                    QStringLiteral("write 05")};
    }
    return {};
}

TEST_P(MachineReaderLine, LostLineIsReportedOnceTriedEveryThreeSecondsAndResumed) {
    core->setReopenInterval(ReaderCore::kReopenIntervalMs);
    started();
    link.openFails = true;
    core->portLost();
    EXPECT_FALSE(link.opened);
    EXPECT_EQ(log.connections, QList<bool>{false});
    const int opens = link.opens;
    advance(ReaderCore::kReopenIntervalMs - 1);
    EXPECT_EQ(link.opens, opens);
    advance(1);
    EXPECT_EQ(link.opens, opens + 1);
    for (int i = 0; i < 10; ++i)
        advance(ReaderCore::kReopenIntervalMs);
    EXPECT_EQ(link.opens, opens + 11);
    // The tries are silent: no polls reporting the state, no message.
    EXPECT_EQ(log.connections, QList<bool>{false});
    EXPECT_TRUE(ui.entries.isEmpty());

    link.openFails = false;
    link.events.clear();
    advance(ReaderCore::kReopenIntervalMs);
    EXPECT_EQ(link.events, Greeting(GetParam()));
    EXPECT_FALSE(core->isReopening());
    link.take();
    if (GetParam() == MachineKind::DisagRM) {
        core->received(STX);
        EXPECT_EQ(link.take(), CommandFrame("SSC=10"));
        EXPECT_EQ(log.connections, (QList<bool>{false, true}));
    } else {
        advance(PollingReader::kPollIntervalMs);
        EXPECT_EQ(link.take().size(), 1);  // polling again
    }
}

TEST_P(MachineReaderLine, StoppingOrNoIntervalEndsTheTries) {
    struct Case {
        const char* name;
        qint64 interval;
        bool stopBeforeTheLoss;  // the loss is reported after the stop, as a queued one can be
        bool stopAfterTheLoss;
    };
    const Case cases[] = {
        {"stopped while trying", ReaderCore::kReopenIntervalMs, false, true},
        {"loss reported after the stop", ReaderCore::kReopenIntervalMs, true, false},
        {"no interval", 0, false, false},
    };
    for (const Case& c : cases) {
        FakeLink line;
        const std::unique_ptr<ReaderCore> reader =
            MakeCore(GetParam(), line, clock, DisagRMIniFile());
        reader->setReopenInterval(c.interval);
        reader->OpenComPort();
        if (c.stopBeforeTheLoss)
            reader->Stop();
        reader->portLost();
        if (c.stopAfterTheLoss)
            reader->Stop();
        const int opens = line.opens;
        for (int i = 0; i < 5; ++i)
            clock.advance(reader->timeline(), ReaderCore::kReopenIntervalMs);
        EXPECT_EQ(line.opens, opens) << c.name;
        EXPECT_FALSE(line.opened) << c.name;
    }
}

TEST_P(MachineReaderLine, LineThatFailsAtEachFirstWriteIsTriedNoMoreOftenThanTheInterval) {
    core->setReopenInterval(ReaderCore::kReopenIntervalMs);
    started();
    // The device opens, but the line is dead: every write ends it.
    link.onWrite = [this](const QByteArray&) { core->portLost(); };
    core->portLost();
    const int opens = link.opens;
    for (int i = 0; i < 600; ++i)
        advance(100);
    // 60 seconds: one try every 3 seconds, a DISAG RM opening twice per try (the baud switch).
    const int perTry = GetParam() == MachineKind::DisagRM ? 2 : 1;
    EXPECT_LE(link.opens - opens, 20 * perTry);
    EXPECT_GE(link.opens - opens, 19);
    EXPECT_LE(log.connections.size(), 1 + 20 * perTry);
    EXPECT_FALSE(log.connections.contains(true));
}

TEST_P(MachineReaderLine, MachineThatAnswersEveryByteWithNakCausesNoBusyLoop) {
    started();
    QByteArray answers;
    int writes = 0;
    link.onWrite = [&](const QByteArray&) {
        ++writes;
        answers += NAK;
    };
    if (TfrDisagRM* disag = dynamic_cast<TfrDisagRM*>(core.get()))
        disag->MachineLogin();
    for (int step = 0; step < 600; ++step) {
        for (int turn = 0; !answers.isEmpty(); ++turn) {
            ASSERT_LT(turn, 100) << "every NAK is answered at once";
            core->received(std::exchange(answers, {}));
        }
        advance(100);
    }
    // 60 seconds: at most one poll a second, or the login's single ENQ.
    EXPECT_LE(writes, 60);
}

TEST_P(MachineReaderLine, BytesWaitingForTheWindowStayBoundedAndAPacketCutByThemIsNotDelivered) {
    started();
    const MachineKind kind = GetParam();
    qsizetype mostQueued = 0;
    core->notifications.ShotsReceived = [&](QObject*, const TKoordinatenArray& shots,
                                            const QString&) {
        log.deliveries << shots;
        if (log.deliveries.size() > 1)
            return;
        // The window shows a message: meanwhile a target begins, 10 MB follow without an end,
        // and only then the target's end comes.
        const QByteArray target = TargetBytes(kind, {91});
        core->received(target.first(target.size() / 2));
        const QByteArray chunk(64 * 1024, '7');
        for (int i = 0; i < 160; ++i) {
            core->received(chunk);
            mostQueued = std::max(mostQueued, core->queuedBytes());
        }
        core->received(target.sliced(target.size() / 2));
    };
    core->received(TargetBytes(kind, {101}));
    EXPECT_LE(mostQueued, ReaderCore::kMaxQueuedBytes);
    EXPECT_EQ(core->queuedBytes(), 0);
    EXPECT_EQ(log.deliveries.size(), 1);  // the target whose start went is not delivered
    core->received(TargetBytes(kind, {93, 94}));
    ASSERT_EQ(log.deliveries.size(), 2);
    EXPECT_EQ(RingTenths(log.deliveries[1]), (QList<int>{93, 94}));
}

INSTANTIATE_TEST_SUITE_P(Machines, MachineReaderLine, kAllMachineKinds, MachineKindName);

TEST(MachinePollingLine, PollThatFindsTheLineGoneReportsNothingMore) {
    const std::pair<MachineKind, QByteArray> machines[] = {{MachineKind::SAM4000, NAK},
                                                           {MachineKind::RikaSag1, "200"}};
    for (const auto& [kind, signOfLife] : machines) {
        FakeLink link;
        ManualClock clock;
        const std::unique_ptr<ReaderCore> core = MakeCore(kind, link, clock, QString());
        NotificationLog log;
        log.bind(*core);
        core->OpenComPort();
        core->received(signOfLife);
        // The port fails on the poll: it closes at once, and the loss is reported just after.
        link.onWrite = [&link](const QByteArray&) { link.opened = false; };
        clock.advance(core->timeline(), PollingReader::kPollIntervalMs);
        core->portLost();
        for (int i = 0; i < 5; ++i)
            clock.advance(core->timeline(), PollingReader::kPollIntervalMs);
        EXPECT_EQ(log.connections, QList<bool>{false}) << MaschinentypOf(kind);
    }
}

}  // namespace
}  // namespace ovilar::test

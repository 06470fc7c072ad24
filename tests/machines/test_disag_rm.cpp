/*
 * Tests the DISAG RM protocol from single packets up to whole sessions, without a real serial
 * line. A FakeLink records what the reader writes, `received` plays the bytes of the machine, and
 * a ManualClock moves time on for reopening, timeouts and delayed requests. A command takes two
 * exchanges: the reader writes ENQ, and the text follows only when the machine has answered STX.
 * Shots are collected packet by packet and handed to the NotificationLog when a WSC packet closes
 * the target.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>

#include "machine_test_support.h"
#include "machines/disag_rm.h"
#include "machines/disag_rm_config.h"
#include "support/scripted_interaction.h"

namespace ovilar::test {
namespace {

// In these tests ENQ announces a command, STX is the machine's permission to send it, NAK its
// refusal, and ACK is the reader's answer to a packet with a correct checksum.
const QByteArray STX(1, '\x02');
const QByteArray ENQ(1, '\x05');
const QByteArray ACK(1, '\x06');
const QByteArray NAK(1, '\x15');

TEST(MachineFrameChecksum, IsTheXorMovedAboveTheControlCharacters) {
    struct Case {
        QByteArray text;
        char checksum;
    };
    // All bytes are combined by XOR, and a result in the control range is moved up, so a checksum
    // cannot be mistaken for the CR that ends a packet. For "END", 0x45 ^ 0x4E ^ 0x44 gives 0x4F,
    // which is 'O' and stays. 0xF0 must stay as well, although it is negative where char is
    // signed.
    const Case cases[] = {
        {"ABR", 'Q'},                                             // 0x41 ^ 0x42 ^ 0x52
        {"END", 'O'},     {"STA", 'F'}, {"WSE", 'A'}, {"", ' '},  // x = 0 becomes a blank
        {"A@", '!'},                                              // x = 1 becomes 33
        {"\xF0", '\xF0'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FrameChecksum(c.text), c.checksum) << c.text.toStdString();
}

TEST(MachineFrameChecksum, CommandGoesOutWithChecksumAndCr) {
    EXPECT_EQ(CommandFrame("END"), QByteArray("ENDO\r"));
}

TEST(MachineDisagRMShot, ConvertsGoodShotsToMillimetresAndKeepsOthersAtTheCentre) {
    struct Case {
        QByteArray status;
        double x, y;
        int code;
    };
    // The teiler is in hundredths of a millimetre and the angle in degrees, so 245 at 90 degrees
    // gives X = 2.45 * sin(90°) = 2.45 and Y = 0. Only the exact letter "G" yields a position;
    // unknown letters, a small "g" among them, get code 1.
    const Case cases[] = {{"G", 2.45, 0, 0}, {"K", 0, 0, 2}, {"U", 0, 0, 3},
                          {"V", 0, 0, 4},    {"X", 0, 0, 1}, {"g", 0, 0, 1}};
    for (const Case& c : cases) {
        const QByteArray packet = CommandFrame("SCH=3;9.8;245.0;90.0;" + c.status);
        const TDisagRMSchussRecord shot = ParseSchussPacket(packet);
        EXPECT_EQ(shot.Nr, 3);
        const TKoordinate k = ToKoordinate(shot);
        EXPECT_DOUBLE_EQ(k.Ringwert, 9.8);
        EXPECT_DOUBLE_EQ(k.Teiler, 245);
        EXPECT_DOUBLE_EQ(k.TeilerFaktor, 1.0);
        EXPECT_NEAR(k.X, c.x, 1e-12) << c.status.toStdString();
        EXPECT_NEAR(k.Y, c.y, 1e-12) << c.status.toStdString();
        EXPECT_EQ(k.Status, c.code) << c.status.toStdString();
    }
}

TEST(MachineDisagRMShot, AngleZeroIsStraightUpAndCommaDecimalsCount) {
    // Y = 50 / 100 * cos(0°) = 0.5 and X = 0, so the angle is counted from the vertical and not
    // from the X axis.
    const TKoordinate k = ToKoordinate(ParseSchussPacket(CommandFrame("SCH=1;10,4;50,0;0;G")));
    EXPECT_NEAR(k.X, 0, 1e-12);
    EXPECT_NEAR(k.Y, 0.5, 1e-12);
    EXPECT_DOUBLE_EQ(k.Ringwert, 10.4);
}

TEST(MachineDisagRMShot, UnreadableAndMissingFieldsBecomeZero) {
    // Number, ring value and teiler each fail in their own way: "x" and "abc" are not numbers, and
    // 1e999 is too large for a double. The angle is missing altogether.
    const TDisagRMSchussRecord shot = ParseSchussPacket(CommandFrame("SCH=x;1e999;abc"));
    EXPECT_EQ(shot.Nr, 0);
    EXPECT_EQ(shot.Ringwert, 0);
    EXPECT_EQ(shot.Teiler, 0);
    EXPECT_EQ(shot.Winkel, 0);
}

// A reader on a fake line with its store in a temporary folder.
class MachineDisagRM : public ::testing::Test {
protected:
    MachineDisagRM()
        : store(dir.path() + QStringLiteral("/DisagRM.INI")),
          reader(link, clock, PortSettings{3, {}}, store.file()) {
        log.bind(reader);
    }

    void setSetup(const QString& setup) { ASSERT_TRUE(DisagRMStore().SetSetupString(setup)); }
    // Builds a new store on the reader's file at each call, so what a test sets up reaches the
    // reader through the file.
    DisagRMConfigStore DisagRMStore() const { return DisagRMConfigStore(store.file()); }

    // The machine sends a packet with its checksum.
    void machineSends(const QByteArray& body) { reader.received(CommandFrame(body)); }
    // Logs in and forgets the bytes written so far.
    void loggedIn() {
        // The order matters: the login needs the open port, and STX releases the setup text that
        // the login left pending. Only the written bytes are cleared at the end; link.events and
        // the log keep their entries from the login.
        reader.OpenComPort();
        reader.MachineLogin();
        reader.received(STX);
        link.take();
    }

    // Members are built in this order, and the reader takes the link, the clock and the path of
    // the store in its constructor. They therefore have to stay above it.
    QTemporaryDir dir;
    // Holds just the path and creates no file, so a test that saves nothing starts with an empty
    // store.
    struct StoreFile {
        explicit StoreFile(QString path) : path_(std::move(path)) {}
        const QString& file() const { return path_; }
        QString path_;
    } store;
    FakeLink link;
    ManualClock clock;
    TfrDisagRM reader;
    NotificationLog log;
    ScriptedInteraction ui;
};

TEST_F(MachineDisagRM, FirstLoginSwitchesTo38400OnceThenSendsTheSetupString) {
    setSetup(QStringLiteral("SCH=LG10;RIA=ZR;RIB=RB;TEA=HT;TEG=250;SSC=10;SGE=40;SZI=0"));
    reader.OpenComPort();
    EXPECT_EQ(link.events, QStringList{QStringLiteral("open 2400")});
    reader.MachineLogin();
    // "57 0d" is "W" with CR, sent at 2400 baud. The baud rate is changed by closing and reopening
    // the port, and only then does ENQ (05) start the login at the new speed.
    EXPECT_EQ(link.events, (QStringList{QStringLiteral("open 2400"), QStringLiteral("write 57 0d"),
                                        QStringLiteral("close"), QStringLiteral("open 38400"),
                                        QStringLiteral("write 05")}));
    link.take();
    reader.received(STX);
    EXPECT_EQ(link.take(),
              CommandFrame("SCH=LG10;RIA=ZR;RIB=RB;TEA=HT;TEG=250;SSC=10;SGE=40;SZI=0"));
    // Taken from SSC=10 in the setup string. The same number comes back with a minus sign in the
    // request for a target, WSC=-10.
    EXPECT_EQ(reader.ShotsPerTarget, 10);
    EXPECT_EQ(log.connections, QList<bool>{true});
    EXPECT_EQ(log.machineNames, QStringList{QStringLiteral("DisagRM")});

    reader.RequestNewTarget();
    EXPECT_EQ(link.take(), ENQ);
    reader.received(STX);
    EXPECT_EQ(link.take(), CommandFrame("WSC=-10"));

    reader.MachineLogin();  // no second "W"
    EXPECT_EQ(link.take(), ENQ);
    // One opening at 2400 and one at 38400; the second login used the port as it was.
    EXPECT_EQ(link.opens, 2);
}

TEST_F(MachineDisagRM, SetupWithoutShotCountSendsAnEmptyString) {
    setSetup(QStringLiteral("SCH=LG10;RIA=ZR"));
    loggedIn();
    EXPECT_EQ(reader.ShotsPerTarget, 1);
    reader.MachineLogin();
    reader.received(STX);
    // ENQ, then the frame of an empty text: no characters, the blank that is its checksum, and CR.
    // The shot count falls back to 1 because the setup has no SSC.
    EXPECT_EQ(link.take(), QByteArray("\x05 \r"));
}

TEST_F(MachineDisagRM, EmptyStoreAsksForAConfigurationAndACancelSendsOnlyABlank) {
    int asked = 0;
    // Stands in for the configuration dialog; the null string it returns is what a cancelled
    // dialog gives.
    reader.RunDisagRMConfig = [&] {
        ++asked;
        return QString();
    };
    loggedIn();
    EXPECT_EQ(asked, 1);
    reader.MachineLogin();
    reader.received(STX);
    EXPECT_EQ(link.take(), QByteArray("\x05 \r"));
}

TEST_F(MachineDisagRM, LoginShowsTheActiveSetName) {
    setSetup(QStringLiteral("SSC=5"));
    ASSERT_TRUE(DisagRMStore().SaveNames({QStringLiteral("Liga"), QStringLiteral("Training")}));
    // Positions count from 0, so 1 selects "Training".
    ASSERT_TRUE(DisagRMStore().SetActivePosition(1));
    loggedIn();
    EXPECT_EQ(reader.ConfigSetName, QStringLiteral("Training"));
    EXPECT_EQ(log.statusTexts, QStringList{QStringLiteral("Training")});
}

TEST_F(MachineDisagRM, EveryCommandGoesOutOnlyAfterTheMachinesStx) {
    setSetup(QStringLiteral("SSC=4"));
    loggedIn();
    struct Case {
        std::function<void()> start;
        QByteArray text;
    };
    // The order is part of the test. WSC=-4 after SNS=6 shows that a count set for the next target
    // leaves the 4 from the setup alone, and END comes last because it ends the connection.
    const Case cases[] = {
        {[&] { reader.AbortTarget(); }, "ABR"},
        {[&] { reader.QuerySerialNo(); }, "SNR"},
        {[&] { reader.QueryType(); }, "TYP"},
        {[&] { reader.SetNextTargetShots(6); }, "SNS=6"},
        {[&] { reader.RequestNewTarget(); }, "WSC=-4"},
        {[&] { reader.MachineLogoff(); }, "END"},
    };
    for (const Case& c : cases) {
        c.start();
        EXPECT_EQ(link.take(), ENQ);
        reader.received(STX);
        EXPECT_EQ(link.take(), CommandFrame(c.text));
        reader.received(STX);  // nothing is pending any more
        EXPECT_EQ(link.take(), QByteArray());
    }
    EXPECT_EQ(log.connections, (QList<bool>{true, false}));
}

TEST_F(MachineDisagRM, NakDropsThePendingCommand) {
    loggedIn();
    reader.AbortTarget();
    reader.received(NAK);
    EXPECT_EQ(reader.PendingCommand, TCommandos::cmdIdle);
    link.take();
    // A late STX must find nothing to send; otherwise the refused ABR would still go out.
    reader.received(STX);
    EXPECT_EQ(link.take(), QByteArray());
}

TEST_F(MachineDisagRM, CommandOnAClosedPortOpensItSilentlyOrShowsTheSerialError) {
    reader.AbortTarget();
    // ENQ alone was written, so opening the port for a command does not repeat the "W" of the
    // login.
    EXPECT_EQ(link.take(), ENQ);
    reader.CloseComPort();
    link.openFails = true;
    reader.AbortTarget();
    EXPECT_EQ(ui.texts(QStringLiteral("error")),
              QStringList{QStringLiteral("Gerät nicht gefunden")});
}

TEST_F(MachineDisagRM, ReopenThatLosesThePortAtTheSwitchTo38400TriesAgainWithoutAMessage) {
    setSetup(QStringLiteral("SSC=10"));
    // Reopening after a lost port is set up here; the clock steps below then bring on one attempt
    // each.
    reader.setReopenInterval(ReaderCore::kReopenIntervalMs);
    loggedIn();
    reader.portLost();
    EXPECT_EQ(log.statusTexts.last(),
              QStringLiteral("Verbindung zum Auswertegerät unterbrochen – neuer Versuch …"));
    // The line returns, but goes again while the machine is switched to 38400 baud.
    link.onWrite = [this](const QByteArray& bytes) { link.openFails = bytes == "W\r"; };
    link.events.clear();
    clock.advance(reader.timeline(), ReaderCore::kReopenIntervalMs);
    // The hook makes opening fail as soon as "W" is written. The link records only successful
    // openings, so the failed one at 38400 leaves no entry after "close".
    EXPECT_EQ(link.events, (QStringList{QStringLiteral("open 2400"), QStringLiteral("write 57 0d"),
                                        QStringLiteral("close")}));
    EXPECT_TRUE(ui.entries.isEmpty());
    EXPECT_TRUE(reader.isReopening());
    EXPECT_EQ(log.statusTexts.last(),
              QStringLiteral("Verbindung zum Auswertegerät unterbrochen – neuer Versuch …"));

    // The hook has to go as well, because it would make the next switch to 38400 fail again.
    link.onWrite = nullptr;
    link.openFails = false;
    link.events.clear();
    clock.advance(reader.timeline(), ReaderCore::kReopenIntervalMs);
    EXPECT_EQ(link.events, (QStringList{QStringLiteral("open 2400"), QStringLiteral("write 57 0d"),
                                        QStringLiteral("close"), QStringLiteral("open 38400"),
                                        QStringLiteral("write 05")}));
    EXPECT_FALSE(reader.isReopening());
    link.take();
    reader.received(STX);
    EXPECT_EQ(link.take(), CommandFrame("SSC=10"));
    // One loss and one return: the attempt that failed halfway is not announced as a connection.
    EXPECT_EQ(log.connections, (QList<bool>{true, false, true}));
    EXPECT_TRUE(ui.entries.isEmpty());
}

TEST_F(MachineDisagRM, PortThatCannotBeOpenedIsReported) {
    link.openFails = true;
    reader.OpenComPort();
    // Opening the port directly reports an "info" with the port number, unlike a command on a
    // closed port, which shows the link's own text as an "error".
    EXPECT_EQ(
        ui.texts(QStringLiteral("info")),
        QStringList{QStringLiteral("Der Comport 3 für die DisagRM konnte nicht geöffnet werden")});
}

TEST_F(MachineDisagRM, TargetIsDeliveredWhenTheMachineWaitsForTheNext) {
    loggedIn();
    machineSends("STA");
    EXPECT_EQ(link.take(), ACK);
    machineSends("SCH=1;9.8;245.0;90.0;G");
    machineSends("SSG=9.8");
    machineSends("SCH=2;10.1;80.0;180.0;K");
    // Three packets are acknowledged but only two shots are delivered later: SSG is answered and
    // adds no shot.
    EXPECT_EQ(link.take(), ACK + ACK + ACK);
    EXPECT_TRUE(log.deliveries.isEmpty());
    machineSends("WSC=2");
    ASSERT_EQ(log.deliveries.size(), 1);
    const TKoordinatenArray& shots = log.deliveries[0];
    ASSERT_EQ(shots.size(), 2);
    EXPECT_NEAR(shots[0].X, 2.45, 1e-12);
    EXPECT_EQ(shots[1].Status, 2);
    EXPECT_EQ(log.errorTexts, QStringList{QString()});
    EXPECT_TRUE(reader.Shots.isEmpty());
    machineSends("WSC=0");  // nothing collected: nothing delivered
    EXPECT_EQ(log.deliveries.size(), 1);
}

TEST_F(MachineDisagRM, WrongChecksumNeitherDeliversNorEmpties) {
    loggedIn();
    machineSends("SCH=1;9.8;245.0;90.0;G");
    link.take();
    // Flipping the lowest bit turns the correct checksum 'K' (0x4B) into 'J' (0x4A). Without an
    // ACK the machine can tell that the packet was not accepted, and the collected shot stays for
    // the correct WSC.
    reader.received(QByteArray("WSC=1") + char(FrameChecksum("WSC=1") ^ 1) + '\r');
    EXPECT_EQ(link.take(), QByteArray());  // no answer
    EXPECT_TRUE(log.deliveries.isEmpty());
    EXPECT_EQ(reader.Shots.size(), 1);
    machineSends("WSC=1");
    ASSERT_EQ(log.deliveries.size(), 1);
    EXPECT_EQ(log.deliveries[0].size(), 1);
}

TEST_F(MachineDisagRM, CorrectionRunsBeforeDeliveryAndAsksForTheNextTargetASecondLater) {
    setSetup(QStringLiteral("SSC=2"));
    loggedIn();
    reader.EditDisagRMShots = [](TDisagRMSchussArray& shots) {
        shots[0].Ringwert = 9.7;
        shots[0].Status = QStringLiteral("V");
    };
    machineSends("SCH=1;9.8;245.0;90.0;G");
    machineSends("WSC=-2");
    link.take();
    EXPECT_TRUE(log.deliveries.isEmpty());  // the dialog runs once the bytes are handled
    // Moves no time and only runs what is already due, which here is the correction and the
    // delivery that follows it.
    clock.advance(reader.timeline(), 0);
    ASSERT_EQ(log.deliveries.size(), 1);
    EXPECT_DOUBLE_EQ(log.deliveries[0][0].Ringwert, 9.7);
    EXPECT_EQ(log.deliveries[0][0].Status, 4);
    // The new status "V" also moves the shot to the centre, so the position is worked out after
    // the correction and not before.
    EXPECT_EQ(log.deliveries[0][0].X, 0);
    // 999 ms is still too early; the next millisecond completes the second and sends the ENQ for
    // the new target.
    clock.advance(reader.timeline(), 999);
    EXPECT_EQ(link.take(), QByteArray());
    clock.advance(reader.timeline(), 1);
    EXPECT_EQ(link.take(), ENQ);
    reader.received(STX);
    EXPECT_EQ(link.take(), CommandFrame("WSC=-2"));
}

TEST_F(MachineDisagRM, ShotsOfTheNextTargetDoNotMixWithOneBeingCorrected) {
    loggedIn();
    machineSends("SCH=1;9.8;245.0;90.0;G");
    machineSends("WSC=-1");
    machineSends("STA");
    machineSends("SCH=1;10.0;20.0;0.0;G");
    clock.advance(reader.timeline(), 0);
    ASSERT_EQ(log.deliveries.size(), 1);
    EXPECT_EQ(log.deliveries[0].size(), 1);
    EXPECT_DOUBLE_EQ(log.deliveries[0][0].Ringwert, 9.8);
    // The first target was set aside when its WSC arrived. The 9.8 is delivered alone, and the
    // 10.0 that came in before the delivery remains collected for the second target.
    EXPECT_EQ(reader.Shots.size(), 1);
}

TEST_F(MachineDisagRM, WaitingEndedLogsInAgain) {
    loggedIn();
    machineSends("WSE");
    // The packet is acknowledged first and the login starts afterwards. There is no "W", since the
    // line already runs at 38400.
    EXPECT_EQ(link.take(), ACK + ENQ);
    EXPECT_EQ(reader.PendingCommand, TCommandos::cmdAnmeldung);
}

TEST_F(MachineDisagRM, MachineNoticesGoToTheStatusText) {
    loggedIn();
    log.statusTexts.clear();
    machineSends("SNR=123");
    machineSends("typ=RM III");  // start texts in any letter case
    machineSends("MEL");
    EXPECT_EQ(log.statusTexts,
              (QStringList{QStringLiteral("Die letzte drei ziffern der SerienNr sind: SNR=123"),
                           QStringLiteral("Typ der Maschine ist: typ=RM III"),
                           QStringLiteral("Bitte scheibe zum bedrucken einlegen")}));
}

TEST_F(MachineDisagRM, GarbageSplitPacketsAndTimeoutsLeaveTheReaderWorking) {
    loggedIn();
    // Garbage before the packet, then the packet in single bytes.
    reader.received(QByteArray("\xff\x00xyzSC", 7));
    // The garbage ended in "SC", so mid(2) sends the packet from "H" on, and its start has to be
    // recognised across two calls.
    for (const char c : CommandFrame("SCH=1;9.8;245.0;90.0;G").mid(2))
        reader.received(QByteArray(1, c));
    EXPECT_EQ(reader.Shots.size(), 1);
    // A packet whose CR comes after two minutes is dropped; the next one counts.
    reader.received("SCH=2;9.0;300;0;G");
    // Only the clock moves here and the timeline is not run, so the reader must notice the timeout
    // when the next bytes arrive. The checksum sent below is correct, which leaves the delay as
    // the reason for dropping the packet.
    clock.advance(TfrDisagRM::kPacketTimeoutMs);
    reader.received(QByteArray(1, FrameChecksum("SCH=2;9.0;300;0;G")) + '\r');
    EXPECT_EQ(reader.Shots.size(), 1);
    // A megabyte without CR is dropped on the way; it does not pile up.
    reader.received("SCH=");
    reader.received(QByteArray(1 << 20, '7'));
    machineSends("SCH=3;9.0;300;0;G");
    // Shots 1 and 3 were kept; number 2 was lost to the timeout.
    EXPECT_EQ(reader.Shots.size(), 2);
    machineSends("WSC=2");
    EXPECT_EQ(log.deliveries.size(), 1);
}

}  // namespace
}  // namespace ovilar::test

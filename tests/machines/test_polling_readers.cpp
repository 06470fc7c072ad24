/*
 * Checks how shot packets of the SAM4000 and RikaSag1 are parsed and how the polling readers
 * greet, poll, answer, log and stop. The parser is tried alone first; the reader tests then pass
 * bytes straight to received() and compare what the reader wrote to a FakeLink. Time stands still
 * unless a test advances the ManualClock, which makes poll and answer delays exact. Most reader
 * tests open the port, discard the greeting with take() and then look at the answers, at the
 * deliveries and connection reports in a NotificationLog, and at the messages caught by
 * ScriptedInteraction.
 */
#include <gtest/gtest.h>

#include <QFileInfo>

#include "common/cp1252.h"
#include "common/error_log.h"
#include "machine_test_support.h"
#include "machines/polling_readers.h"
#include "machines/shot_packet.h"
#include "support/files.h"
#include "support/scripted_interaction.h"
#include "support/temp_season.h"

namespace ovilar::test {
namespace {

// Byte arrays and not chars, so that NAK + ACK joins two bytes instead of adding two numbers.
const QByteArray ACK(1, '\x06');
const QByteArray NAK(1, '\x15');

using Shots = QList<QList<QByteArray>>;

// Each shot is ring value, Teiler, X and Y as the machine sends them, in text. One ring value has
// a point and the other a comma, since both must be read as decimals.
Shots ExampleShots() {
    return {{"9.8", "245", "120", "-210"}, {"10,3", "40", "0", "40"}};
}

// A packet with a broken checksum.
QByteArray Corrupted(QByteArray packet) {
    // The byte before the closing "$" is the checksum. Flipping one bit of it makes it wrong for
    // sure and leaves the framing as it was; the packet needs at least two bytes.
    packet[packet.size() - 2] = char(packet.at(packet.size() - 2) ^ 0x40);
    return packet;
}

TEST(MachineShotPacket, ReadsTheValuesAsSent) {
    const ShotPacket parsed =
        ParseShotPacket(SamPacket(PacketLines("1.5", ExampleShots())), ShotScaling::AsSent);
    EXPECT_EQ(parsed.errorText, QString());
    ASSERT_EQ(parsed.shots.size(), 2);
    const TKoordinate& s = parsed.shots[0];
    EXPECT_DOUBLE_EQ(s.Ringwert, 9.8);
    EXPECT_DOUBLE_EQ(s.Teiler, 245);
    EXPECT_DOUBLE_EQ(s.X, 120);
    EXPECT_DOUBLE_EQ(s.Y, -210);
    // The factor is sent once per packet and copied into each shot; the second shot below has the
    // same 1.5.
    EXPECT_DOUBLE_EQ(s.TeilerFaktor, 1.5);
    EXPECT_EQ(s.Status, 0);
    EXPECT_DOUBLE_EQ(parsed.shots[1].Ringwert, 10.3);
    EXPECT_DOUBLE_EQ(parsed.shots[1].TeilerFaktor, 1.5);
}

// Positive values are divided: ring 98 by 10 to 9.8, Teiler 2450 by 1000 to 2.45, factor 10 by 10
// to 1. Negative ones keep their value, as -5, -7 and -10 show. X and Y are divided by 100
// whatever their sign, so -50 becomes -0.5.
TEST(MachineShotPacket, ScalesRikaValuesOnlyWhereTheMachineDoes) {
    struct Case {
        QList<QByteArray> shot;
        QByteArray factor;
        double ring, teiler, x, y, faktor;
    };
    const Case cases[] = {
        {{"98", "2450", "120", "-210"}, "10", 9.8, 2.45, 1.2, -2.1, 1},
        {{"0", "0", "0", "0"}, "0", 0, 0, 0, 0, 0},
        {{"-5", "-7", "-50", "5"}, "-10", -5, -7, -0.5, 0.05, -10},
    };
    for (const Case& c : cases) {
        // This frame carries no checksum: a start byte, the data and EOT, unlike the packets built
        // by SamPacket.
        QByteArray packet = '\x01' + PacketData(PacketLines(c.factor, {c.shot})) + '\x04';
        const ShotPacket parsed = ParseShotPacket(packet, ShotScaling::RikaSag1);
        ASSERT_EQ(parsed.shots.size(), 1);
        const TKoordinate& s = parsed.shots[0];
        EXPECT_DOUBLE_EQ(s.Ringwert, c.ring);
        EXPECT_DOUBLE_EQ(s.Teiler, c.teiler);
        EXPECT_DOUBLE_EQ(s.X, c.x);
        EXPECT_DOUBLE_EQ(s.Y, c.y);
        EXPECT_DOUBLE_EQ(s.TeilerFaktor, c.faktor);
    }
}

TEST(MachineShotPacket, BadCountsAndValues) {
    struct Case {
        const char* name;
        QList<QByteArray> lines;
        int shots;
        QString error;
    };
    const QString none = QStringLiteral("Es wurden keine Einschüsse übertragen!");
    // Text that is no number and lines that are missing read as 0 without an error. Values too
    // large for a double are reported, one line each, while 1e-999 is so small that it passes
    // without a message. A count of 500 is cut to kMaxPacketShots, and that many shots come back
    // although no shot lines were sent.
    const Case cases[] = {
        {"no shots", PacketLines("1", {}), 0, none},
        {"negative count", PacketLines("1", {}, "-3"), 0, none},
        {"count not a number", PacketLines("1", {}, "abc"), 0, none},
        {"text reads as 0 silently", PacketLines("abc", {{"abc", "", " ", "x1"}}), 1, QString()},
        {"missing lines read as 0", PacketLines("1", {{"9.8"}}, "2"), 2, QString()},
        {"out of range", PacketLines("1e999", {{"1e999", "9", "-1E400", "1e-999"}}), 1,
         QStringLiteral("Der Wert 1e999 ist keine gültiger Teilerfaktor\r\n"
                        "Fehler im Einschuss Nr. 1. Der Wert 1e999 ist keine gültiger Ringwert\r\n"
                        "Fehler im Einschuss Nr. 1. Der Wert -1E400 ist keine gültiger X-Wert")},
        {"too many shots", PacketLines("1", {}, "500"), kMaxPacketShots,
         QStringLiteral("Das Datenpaket meldet 500 Einschüsse; übernommen werden 23.")},
    };
    for (const Case& c : cases) {
        const ShotPacket parsed = ParseShotPacket(SamPacket(c.lines), ShotScaling::AsSent);
        EXPECT_EQ(parsed.shots.size(), c.shots) << c.name;
        EXPECT_EQ(parsed.errorText, c.error) << c.name;
        for (const TKoordinate& s : parsed.shots) {
            // An overflowing value such as 1e999 is reported but must not reach the shots as
            // infinity.
            EXPECT_TRUE(std::isfinite(s.Ringwert) && std::isfinite(s.X) && std::isfinite(s.Y));
            EXPECT_EQ(s.Status, 0);
        }
    }
}

TEST(MachineShotPacket, ErrorsNameTheShotTheyBelongTo) {
    // Shots are counted from 1 in the messages, so the bad Teiler of the second shot belongs to
    // Nr. 2. The text is quoted as it was sent, before any scaling.
    const ShotPacket parsed = ParseShotPacket(
        SamPacket(PacketLines("1", {{"9", "1", "1", "1"}, {"9", "9e9999", "1", "1"}})),
        ShotScaling::RikaSag1);
    EXPECT_EQ(
        parsed.errorText,
        QStringLiteral("Fehler im Einschuss Nr. 2. Der Wert 9e9999 ist keine gültiger Teilerwert"));
}

class MachineSAM4000 : public ::testing::Test {
protected:
    // link and clock are declared before reader because it is built from them. log comes after
    // reader, but the constructor body runs when all members exist, so it can be bound there.
    MachineSAM4000() : reader(link, clock, PortSettings{2, {}}) { log.bind(reader); }

    // Opens the port and throws the greeting away, so that later comparisons start with an empty
    // record.
    void opened() {
        reader.OpenComPort();
        link.take();
    }
    // What the reader answered, without its polls.
    QByteArray answers() { return link.take().replace("\x05", ""); }

    TempDataDir home;
    FakeLink link;
    ManualClock clock;
    TfrSAM4000 reader;
    NotificationLog log;
    ScriptedInteraction ui;
};

TEST_F(MachineSAM4000, OpensAt9600GreetsAndPollsEverySecond) {
    reader.OpenComPort();
    EXPECT_EQ(link.events, (QStringList{QStringLiteral("open 9600"), QStringLiteral("write b1")}));
    link.take();
    // One millisecond short of the interval nothing may be sent; the next one brings the poll.
    clock.advance(reader.timeline(), 999);
    EXPECT_EQ(link.take(), QByteArray());
    clock.advance(reader.timeline(), 1);
    EXPECT_EQ(link.take(), QByteArray("\x05"));
    // The counter of silent ticks starts above its limit, so the very first tick reports the
    // machine as absent instead of giving it a few ticks first.
    EXPECT_EQ(log.connections, QList<bool>{false});  // the count starts at 10
    EXPECT_EQ(log.machineNames, QStringList{QStringLiteral("SAM4000")});
}

// A sign of life lasts for three ticks. The first tick reports false from the start value, the NAK
// resets the counter, three ticks report true and the fourth reports false again.
TEST_F(MachineSAM4000, AnyNakStxOrDollarMeansTheMachineIsThere) {
    opened();
    clock.advance(reader.timeline(), 1000);
    reader.received(NAK);
    clock.advance(reader.timeline(), 1000);
    clock.advance(reader.timeline(), 1000);
    clock.advance(reader.timeline(), 1000);
    clock.advance(reader.timeline(), 1000);  // the fourth tick without a sign of life
    EXPECT_EQ(log.connections, (QList<bool>{false, true, true, true, false}));
}

TEST_F(MachineSAM4000, PortThatCannotBeOpenedIsReportedAndNotPolled) {
    link.openFails = true;
    reader.OpenComPort();
    EXPECT_EQ(
        ui.texts(QStringLiteral("info")),
        QStringList{QStringLiteral("Der Comport 2 für die SAM4000 konnte nicht geöffnet werden")});
    // No timer may be left over, or the reader would go on polling a port that is not open.
    EXPECT_FALSE(reader.timeline().nextDue().has_value());
}

TEST_F(MachineSAM4000, GoodPacketIsAcknowledgedAndDelivered) {
    opened();
    // The bytes before the STX have to be skipped without spoiling the packet behind them.
    reader.received(QByteArray("noise") + SamPacket(PacketLines("1", ExampleShots().mid(0, 1))));
    EXPECT_EQ(answers(), ACK);
    ASSERT_EQ(log.deliveries.size(), 1);
    EXPECT_DOUBLE_EQ(log.deliveries[0][0].Y, -210);
    // Nothing of a finished packet may stay behind, where it would be taken for part of the next
    // one.
    EXPECT_TRUE(reader.ReceiveBuffer.isEmpty());
}

TEST_F(MachineSAM4000, ChecksumThatIsItselfTheTerminatorIsAcceptedAtThatByte) {
    opened();
    // Line 0 is chosen so that the block's checksum is "$".
    QList<QByteArray> lines = PacketLines("1", ExampleShots().mid(0, 1));
    QByteArray packet = SamPacket(lines);
    const char sum = packet.at(packet.size() - 2);
    // The checksum is an XOR, so the two added bytes change it by their own XOR. With this byte
    // and the 'A' below, sum ^ (sum ^ '$' ^ 'A') ^ 'A' leaves just '$'.
    lines[0] += char(sum ^ '$' ^ 'A');
    lines[0] += 'A';
    packet = SamPacket(lines);
    ASSERT_EQ(packet.right(2), QByteArray("$$"));
    reader.received(packet);
    // One single ACK: the packet is complete at the first "$", and the second one must not bring
    // another answer.
    EXPECT_EQ(answers(), ACK);
    EXPECT_EQ(log.deliveries.size(), 1);
}

TEST_F(MachineSAM4000, WrongChecksumIsRefusedHalfASecondLater) {
    opened();
    reader.received(Corrupted(SamPacket(PacketLines("1", ExampleShots()))));
    EXPECT_EQ(answers(), QByteArray());
    // The refusal comes exactly 500 ms after the bad packet, so at 499 ms there is still silence.
    clock.advance(reader.timeline(), 499);
    EXPECT_EQ(answers(), QByteArray());
    clock.advance(reader.timeline(), 1);
    EXPECT_EQ(answers(), NAK);
    EXPECT_EQ(reader.ChecksumErrors, 1);
    EXPECT_TRUE(log.deliveries.isEmpty());
}

// Each bad packet gets a NAK, which asks for it again. From the 20th in a row an ACK follows the
// NAK, so that the machine lets go of the packet, and the failure is logged and shown. A good
// packet sets the count back to 0.
TEST_F(MachineSAM4000, TwentyBadPacketsAreGivenUpAndAGoodOneStartsAfresh) {
    opened();
    const QByteArray bad = Corrupted(SamPacket(PacketLines("1", ExampleShots())));
    for (int i = 1; i <= 19; ++i) {
        reader.received(bad);
        clock.advance(500);
        reader.timeline().runDue();
        EXPECT_EQ(answers(), NAK) << i;
    }
    // Nineteen failures leave no trace for the user: neither a log file nor a message.
    EXPECT_FALSE(QFile::exists(SAM4000ErrorLog()));
    EXPECT_TRUE(ui.texts(QStringLiteral("error")).isEmpty());
    reader.received(bad);
    clock.advance(500);
    reader.timeline().runDue();
    EXPECT_EQ(answers(), NAK + ACK);
    const QString logText = decodeCp1252(readBytes(SAM4000ErrorLog()));
    // The entry names the computed checksum first and the one from the machine after it.
    EXPECT_TRUE(logText.contains(QStringLiteral(" Checksumme Fehler \r\nErrechnet=")));
    EXPECT_TRUE(logText.contains(QStringLiteral("\r\nMaschine=")));
    EXPECT_EQ(ui.texts(QStringLiteral("error")),
              QStringList{QStringLiteral("ACHTUNG, nach 20 einlese versuche ist das Datenpaket \r\n"
                                         "immer noch Fehlerhaft. Somit können die Daten nicht \r\n"
                                         "übernommen werden!")});
    reader.received(bad);  // the 21st: the same again
    clock.advance(reader.timeline(), 500);
    EXPECT_EQ(answers(), NAK + ACK);
    reader.received(SamPacket(PacketLines("1", ExampleShots())));
    EXPECT_EQ(answers(), ACK);
    EXPECT_EQ(reader.ChecksumErrors, 0);
    EXPECT_EQ(log.deliveries.size(), 1);
}

// A message box that lets the event loop run while it is open.
struct ModalErrors : ScriptedInteraction {
    void showError(const QString& text) override {
        ScriptedInteraction::showError(text);
        // Counted up before whileOpen runs, so a message that opens inside another one would raise
        // mostOpen to 2.
        ++open;
        mostOpen = std::max(mostOpen, open);
        if (whileOpen)
            whileOpen();
        --open;
    }
    std::function<void()> whileOpen;
    int open = 0;
    int mostOpen = 0;
};

TEST_F(MachineSAM4000, MessageOfTwentyBadPacketsIsOpenOnlyOnceAtATime) {
    opened();
    const QByteArray bad = Corrupted(SamPacket(PacketLines("1", ExampleShots())));
    // One failure from start to end: the packet arrives, and the half second until its refusal
    // passes.
    auto badPacket = [&] {
        reader.received(bad);
        clock.advance(reader.timeline(), 500);
    };
    // Created after the fixture's own ui, and from then on it receives the messages instead of it.
    ModalErrors messages;
    // The machine repeats the packet while the message is open, and the reader's timer runs.
    messages.whileOpen = [&] {
        // These three failures come on top of the 20 outside, 23 in all: 19 plain refusals, then
        // four of NAK and ACK together. None of the three may open a second message.
        for (int i = 0; i < 3; ++i)
            badPacket();
    };
    for (int i = 0; i < 20; ++i)
        badPacket();
    EXPECT_EQ(messages.mostOpen, 1);
    EXPECT_EQ(messages.texts(QStringLiteral("error")).size(), 1);
    // Every failure was answered all the same: the machine drops each packet from the 20th on.
    EXPECT_EQ(answers(), NAK.repeated(19) + (NAK + ACK).repeated(4));
    // Without this the next message would again run three more failures while it is open.
    messages.whileOpen = nullptr;
    badPacket();  // the message was closed: the next failure shows it again
    EXPECT_EQ(messages.texts(QStringLiteral("error")).size(), 2);
}

TEST(MachineErrorLog, StaysBelowItsCapWithOneEarlierFile) {
    TempDataDir home;
    ScriptedInteraction ui;
    // Both machine kinds write a log of their own, and the same limits must hold for each.
    const std::pair<MachineKind, QString> logs[] = {{MachineKind::SAM4000, SAM4000ErrorLog()},
                                                    {MachineKind::RikaSag1, RikaSag1ErrorLog()}};
    for (const auto& [kind, logFile] : logs) {
        FakeLink link;
        ManualClock clock;
        const std::unique_ptr<ReaderCore> core = MakeCore(kind, link, clock, QString());
        core->OpenComPort();
        // A packet without shots is logged whole; these have a long first line and their number.
        qint64 entry = 0;
        // 300 packets of a little more than 8000 bytes make about 2.4 million bytes, enough for
        // the log to be moved to its earlier file.
        for (int i = 0; i < 300; ++i) {
            QList<QByteArray> lines = PacketLines("1", {});
            lines[0] = QByteArray(8000, 'x');
            // The running number follows the long line, so "x\r299\r" finds the last packet and no
            // other.
            lines[1] = QByteArray::number(i);
            const QByteArray packet = kind == MachineKind::SAM4000
                                          ? SamPacket(lines)
                                          : '\x01' + PacketData(lines) + '\x04';
            entry = packet.size() + 100;  // with the date and the error text
            core->received(packet);
        }
        const QString earlier = logFile + QStringLiteral(".1");
        // A log may pass the cap by one entry, since an entry is written whole.
        EXPECT_LE(QFileInfo(logFile).size(), kMaxErrorLogSize + entry);
        // The lower bound shows that the file was set aside only after it had reached the cap, not
        // earlier.
        EXPECT_GE(QFileInfo(earlier).size(), kMaxErrorLogSize);
        EXPECT_LE(QFileInfo(earlier).size(), kMaxErrorLogSize + entry);
        EXPECT_TRUE(readBytes(logFile).contains("x\r299\r"));  // the newest entry
        EXPECT_FALSE(readBytes(earlier).contains("x\r299\r"));
    }
}

TEST_F(MachineSAM4000, PacketWithoutShotsIsLoggedAndDeliveredEmpty) {
    opened();
    reader.received(SamPacket(PacketLines("1", {})));
    // A packet without shots still counts as a delivery, with an empty list, and is not silently
    // dropped.
    ASSERT_EQ(log.deliveries.size(), 1);
    EXPECT_TRUE(log.deliveries[0].isEmpty());
    EXPECT_EQ(log.errorTexts,
              QStringList{QStringLiteral("Es wurden keine Einschüsse übertragen!")});
    // The raw packet follows the error text in the log, beginning with its STX.
    EXPECT_TRUE(
        decodeCp1252(readBytes(SAM4000ErrorLog()))
            .contains(QStringLiteral("Es wurden keine Einschüsse übertragen!\r\n\x02MACHINE\r")));
}

// Three kinds of junk come in one after the other: a terminator without a start, a start without
// the end of the block, and a flood without any framing. None may be answered, and the good packet
// behind them must still be found.
TEST_F(MachineSAM4000, UnframedOrEndlessInputIsIgnoredAndTheNextPacketCounts) {
    opened();
    reader.received("$");  // no STX
    reader.received(
        QByteArray("\x02"
                   "abc$"));                    // no ETB
    reader.received(QByteArray(1 << 20, 'x'));  // a megabyte without framing
    // The buffer is cut back while bytes come in, so a line that sends without end cannot use up
    // the memory.
    EXPECT_LE(reader.ReceiveBuffer.size(), PollingReader::kMaxBufferSize);
    EXPECT_EQ(answers(), QByteArray());
    reader.received(SamPacket(PacketLines("1", ExampleShots())));
    EXPECT_EQ(answers(), ACK);
    EXPECT_EQ(log.deliveries.size(), 1);
}

TEST_F(MachineSAM4000, BytesArrivingWhileTheWindowWaitsAreHandledInOrderAfterwards) {
    opened();
    const QByteArray first = SamPacket(PacketLines("1", ExampleShots().mid(0, 1)));
    const QByteArray second = SamPacket(PacketLines("2", ExampleShots().mid(1, 1)));
    // The packets carry the factors 1 and 2, so this list shows the order of delivery.
    QList<double> factors;
    reader.notifications.ShotsReceived = [&](QObject*, const TKoordinatenArray& shots,
                                             const QString&) {
        factors << shots[0].TeilerFaktor;
        // Only the first delivery feeds in another packet; otherwise each delivery would cause the
        // next one.
        if (factors.size() == 1) {
            // The window shows a message: the event loop runs and the next packet arrives.
            reader.received(second);
            // The nested call must just store its bytes. The second packet is delivered after this
            // callback has returned.
            EXPECT_EQ(factors.size(), 1);
        }
    };
    // The extra STX is left in the buffer when the second packet is added behind it, so parsing
    // has to cope with two starts in a row.
    reader.received(first + QByteArray(1, '\x02'));
    EXPECT_EQ(factors, (QList<double>{1, 2}));
    EXPECT_EQ(answers(), ACK + ACK);
}

TEST_F(MachineSAM4000, StopSendsTheClosingByteAndClosesHalfASecondLater) {
    opened();
    reader.StopReader();
    EXPECT_EQ(answers(), QByteArray("\xb0"));
    // The port stays open for another half second after the closing byte and is closed by the
    // timer, not by StopReader itself.
    EXPECT_TRUE(link.opened);
    EXPECT_TRUE(reader.isStopping());
    clock.advance(reader.timeline(), 500);
    EXPECT_FALSE(link.opened);
    EXPECT_FALSE(reader.timeline().nextDue().has_value());  // no more polling
}

TEST_F(MachineSAM4000, LostPortStopsPollingAndReportsTheMachineGone) {
    opened();
    reader.portLost();
    EXPECT_FALSE(link.opened);
    // Reported at once, without waiting for the silent ticks that a quiet machine is allowed.
    EXPECT_EQ(log.connections, QList<bool>{false});
    EXPECT_FALSE(reader.timeline().nextDue().has_value());
}

class MachineRikaSag1 : public ::testing::Test {
protected:
    MachineRikaSag1() : reader(link, clock, PortSettings{4, {}}) { log.bind(reader); }

    TempDataDir home;
    FakeLink link;
    ManualClock clock;
    TfrRikaSag1 reader;
    NotificationLog log;
    ScriptedInteraction ui;
};

TEST_F(MachineRikaSag1, GreetsTwicePollsWithSynAndStopsWithD0) {
    reader.OpenComPort();
    // Unlike the SAM4000, this reader sends its greeting byte twice.
    EXPECT_EQ(link.take(), QByteArray("\xd3\xd3"));
    EXPECT_EQ(link.baud, 9600);
    clock.advance(reader.timeline(), 1000);
    EXPECT_EQ(link.take(), QByteArray("\x16"));
    EXPECT_EQ(log.machineNames, QStringList{QStringLiteral("RikaSag1")});
    reader.StopReader();
    EXPECT_EQ(link.take(), QByteArray("\xd0"));
    clock.advance(reader.timeline(), 500);
    EXPECT_FALSE(link.opened);
}

TEST_F(MachineRikaSag1, PacketEndSendsFormFeedBeforeTheShotsAreDelivered) {
    reader.OpenComPort();
    link.take();
    QByteArray writtenAtDelivery;
    reader.notifications.ShotsReceived = [&](QObject*, const TKoordinatenArray& shots,
                                             const QString&) {
        // Taken inside the callback, because once received() has returned it can no longer be told
        // whether the form feed or the delivery came first.
        writtenAtDelivery = link.written;
        log.deliveries << shots;
    };
    // This packet starts with a zero byte and not with \x01 as in the other tests, and is
    // delivered all the same.
    reader.received('\x00' + PacketData(PacketLines("10", {{"98", "2450", "120", "-210"}})) +
                    '\x04');
    EXPECT_EQ(writtenAtDelivery, QByteArray("\x0c"));
    ASSERT_EQ(log.deliveries.size(), 1);
    EXPECT_DOUBLE_EQ(log.deliveries[0][0].Teiler, 2.45);
}

// Four ticks report false, then the split "200" resets the counter and three ticks report true.
// The second "200" comes after the first of these; if it counted, the last report would still be
// true and not false.
TEST_F(MachineRikaSag1, OnlyTheFirst200CountsAsASignOfLife) {
    reader.OpenComPort();
    for (int i = 0; i < 4; ++i)
        clock.advance(reader.timeline(), 1000);
    reader.received("2");
    reader.received("00");  // split over two reads
    clock.advance(reader.timeline(), 1000);
    reader.received("200");
    for (int i = 0; i < 3; ++i)
        clock.advance(reader.timeline(), 1000);
    EXPECT_EQ(log.connections, (QList<bool>{false, false, false, false, true, true, true, false}));
}

TEST_F(MachineRikaSag1, EotWithoutStartParsesEverythingSinceTheLastPacket) {
    reader.OpenComPort();
    reader.received('\x01' + PacketData(PacketLines("10", {{"98", "2450", "120", "-210"}})) +
                    '\x04');
    // The second packet lacks its start byte and its EOT comes in a separate read. No data was
    // lost before it, so it is taken as complete and delivered.
    reader.received(PacketData(PacketLines("10", {{"100", "1000", "10", "10"}})));
    reader.received("\x04");
    ASSERT_EQ(log.deliveries.size(), 2);
    EXPECT_DOUBLE_EQ(log.deliveries[1][0].Ringwert, 10.0);
}

// Once the beginning of a packet is lost, the rest must not pass for shots. Its EOT is still
// answered, but the remaining bytes go to the log and nothing is delivered.
TEST_F(MachineRikaSag1, EndOfACutPacketIsAnsweredAndThePacketDroppedAndLogged) {
    struct Case {
        const char* name;
        std::function<void()> cut;
    };
    const Case cases[] = {
        {"line lost and opened again",
         [&] {
             // Losing the port drops the first half, so the second half arrives after the
             // reopening as data without a beginning.
             reader.portLost();
             reader.OpenComPort();
         }},
        {"packet beyond the buffer",
         [&] { reader.received(QByteArray(PollingReader::kMaxBufferSize, '7')); }},
    };
    const QByteArray target = TargetBytes(MachineKind::RikaSag1, {93, 94});
    const qsizetype half = target.size() / 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed for each case, so that the entry found below comes from this cut and not from
        // the one before.
        QFile::remove(RikaSag1ErrorLog());
        log = {};
        reader.OpenComPort();
        reader.received(target.first(half));
        c.cut();
        // Clears the greetings, so that the form feed is the one thing left to compare.
        link.take();
        reader.received(target.sliced(half));
        // The machine waits for the FF of every EOT before it goes on.
        EXPECT_EQ(link.take(), QByteArray("\x0c"));
        EXPECT_TRUE(log.deliveries.isEmpty());
        const QString logged = decodeCp1252(readBytes(RikaSag1ErrorLog()));
        EXPECT_TRUE(logged.contains(QStringLiteral("Unvollständiges Datenpaket verworfen\r\n")));
        EXPECT_TRUE(logged.contains(decodeCp1252(target.sliced(half))));

        // The dropping ends with the EOT of the cut packet: the next whole one is answered and
        // delivered as usual, with 101 tenths for a ring value of 10.1.
        reader.received(TargetBytes(MachineKind::RikaSag1, {101}));
        EXPECT_EQ(link.take(), QByteArray("\x0c"));
        ASSERT_EQ(log.deliveries.size(), 1);
        EXPECT_EQ(RingTenths(log.deliveries[0]), QList<int>{101});
    }
}

// Start byte and EOT are both there, so this is a whole packet with too little in it and not a cut
// one. It is delivered with an empty list and logged as well.
TEST_F(MachineRikaSag1, IncompletePacketIsDeliveredAndLogged) {
    reader.OpenComPort();
    reader.received(
        QByteArray("\x01"
                   "RIKA\r1\r1\r0\r10\r0\r\x04"));
    ASSERT_EQ(log.deliveries.size(), 1);
    EXPECT_TRUE(log.deliveries[0].isEmpty());
    EXPECT_TRUE(QFile::exists(RikaSag1ErrorLog()));
}

}  // namespace
}  // namespace ovilar::test

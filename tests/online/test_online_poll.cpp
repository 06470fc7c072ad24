/*
 * Drives whole online polls against local peers: a message lookup with its notices and downloads,
 * then the lookups for a program update and for new pass data. The Poll fixture supplies the
 * season and a scripted user interface that collects notices; runPoll starts a poll and waits for
 * finished, and PollRecord keeps the signals sent on the way. A poll object that is done does not
 * poll again, so tests that need another full poll build a new one. The last tests put an
 * InternetCheck in front, whose timer probes the connection and then triggers the poll.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include "online/online_poll.h"
#include "online/update_check.h"
#include "support/files.h"
#include "support/online_peers.h"
#include "support/scripted_interaction.h"
#include "support/temp_season.h"

using namespace ovilar;
using namespace ovilar::test;

namespace {

// These texts are compared as whole strings, so the space before the CR LF in the two update
// notices matters as well.
const QString kNewMessage = QStringLiteral("Sie haben eine neue Nachricht!");
const QString kProgramUpdate = QStringLiteral(
    "Ein Programmupdate steht zum Download bereit. \r\nBitte klicken Sie auf Updates zum "
    "Downloaden");
const QString kDataUpdate = QStringLiteral(
    "Eine Datenaktualisierung steht zum Download bereit. \r\nBitte klicken Sie auf Updates zum "
    "Downloaden");
// Handed to each poll as the program version to look for: the package asked for is 1.0.0.7.zip,
// and 1.0.0.6.zip is not announced.
const QString kVersion = QStringLiteral("1.0.0.7");

// Half a second each for connecting and for silence, so a test whose server fails or says nothing
// ends soon. The other limits keep their defaults.
NetworkLimits shortLimits() {
    NetworkLimits limits;
    limits.connectMs = 500;
    limits.silenceMs = 500;
    return limits;
}

// SV Altdorf (1201) logged in on the demo season.
class Poll : public ::testing::Test {
protected:
    // The club number decides which messages concern this user: those numbered 1201 and those
    // numbered 0 for all clubs.
    void SetUp() override {
        season.dm.VereinNr = 1201;
        season.dm.ReadSaison();
    }

    // gtest builds a new fixture for each test, so notices collected in ui do not carry over
    // between tests. Within one test they do, which is why loops clear ui.entries.
    TempSeason season{DemoAt(11)};
    ScriptedInteraction ui;
};

// What a poll reported, in order: notices, status texts and progress in one list.
struct PollRecord {
    // The lambdas hold this, ui and dm by address, so the record must stay alive and must not be
    // copied or moved while the poll can still emit. Info notices do not enter events; they are
    // read from ui.
    explicit PollRecord(OnlinePoll& poll, ScriptedInteraction& ui, Tdm1& dm) {
        QObject::connect(&poll, &OnlinePoll::statusText, [this](const QString& text) {
            events << QStringLiteral("status:") + text;
        });
        QObject::connect(&poll, &OnlinePoll::messageProgress,
                         [this, &ui, &dm](int number, qint64, qint64) {
                             // Taken at the first progress signal alone: how many notices the user
                             // had seen by then, and whether the download flag was set. After the
                             // poll the flag is false again, so it could not be checked later.
                             if (firstProgressInfos < 0) {
                                 firstProgressInfos = int(ui.texts(QStringLiteral("info")).size());
                                 downloadFlagWhileLoading = dm.NachrichtenAbruf;
                             }
                             events << QStringLiteral("progress:%1").arg(number);
                         });
        QObject::connect(&poll, &OnlinePoll::wentOffline,
                         [this] { events << QStringLiteral("offline"); });
        QObject::connect(&poll, &OnlinePoll::messagesDownloaded,
                         [this](const QStringList& files) { downloaded = files; });
    }
    QStringList events;
    QStringList downloaded;
    // -1 means that no progress came at all, which differs from 0, a download that began without
    // any notice.
    int firstProgressInfos = -1;
    bool downloadFlagWhileLoading = false;
};

// Returns false if the poll has not finished after 20 seconds, and then leaves *failed untouched.
// Otherwise *failed receives the argument of finished, true when a lookup went wrong.
bool runPoll(OnlinePoll& poll, bool* failed = nullptr) {
    QSignalSpy finished(&poll, &OnlinePoll::finished);
    poll.PollServer();
    // finished may already have been sent from within PollServer(); wait() would then wait for a
    // second signal, so the spy is looked at first.
    if (finished.isEmpty() && !finished.wait(20000))
        return false;
    if (failed)
        *failed = finished.first().at(0).toBool();
    return true;
}

}  // namespace

TEST_F(Poll, MessagesAreFetchedAfterTheirNoticesThenBothUpdatesAreAnnounced) {
    LeagueServerPeer server;
    ASSERT_TRUE(server.running());
    // Two files for club 1201 and one for everybody make three notices. Info_45_1.rtf is meant for
    // another club and must bring neither a notice nor a download.
    server.put(QStringLiteral("Nachrichten/Rundschreiben_1201_1.rtf"), "{\\rtf1 Verein}");
    server.put(QStringLiteral("Nachrichten/Rundschreiben_1201_1.png"), QByteArray(70000, 'p'));
    server.put(QStringLiteral("Nachrichten/Info_0_1.rtf"), "{\\rtf1 Alle}");
    server.put(QStringLiteral("Nachrichten/Info_45_1.rtf"), "{\\rtf1 Fremd}");
    server.put(QStringLiteral("downloads/quenry/") + kVersion + QStringLiteral(".zip"), "zip");
    // The pass-data package sits in a folder named after the season path, and its name carries the
    // data version the season reports.
    server.put(
        season.dm.SaisonPfad + QStringLiteral("/DAT.%1.zip").arg(season.dm.GetDatenVersion()),
        "zip");

    // In order: the root for messages and pass data, the download server for program updates, the
    // certificate to accept, and the version.
    OnlinePoll poll(season.dm, {server.rootUrl(), server.origin(), {}, kVersion});
    PollRecord record(poll, ui, season.dm);
    // Starts with the opposite of the expected value, so the check passes only if runPoll really
    // wrote false.
    bool failed = true;
    ASSERT_TRUE(runPoll(poll, &failed));
    EXPECT_FALSE(failed);

    EXPECT_EQ(ui.texts(QStringLiteral("info")),
              (QStringList{kNewMessage, kNewMessage, kNewMessage, kProgramUpdate, kDataUpdate}));
    // With three messages, the value 3 at the first progress signal shows that the notices are not
    // mixed in between the downloads.
    EXPECT_EQ(record.firstProgressInfos, 3) << "every notice comes before the first byte";
    EXPECT_TRUE(record.downloadFlagWhileLoading);
    EXPECT_FALSE(season.dm.NachrichtenAbruf);
    EXPECT_EQ(record.downloaded, (QStringList{QStringLiteral("Info_0_1.rtf"),
                                              QStringLiteral("Rundschreiben_1201_1.png"),
                                              QStringLiteral("Rundschreiben_1201_1.rtf")}));
    EXPECT_EQ(record.events.first(), QStringLiteral("status:Prüfe auf Nachrichten und Updates..."));
    EXPECT_TRUE(record.events.contains(QStringLiteral("status:Nachrichten 3 wird abgerufen")));
    // An empty status text comes last, so no message about a running lookup is left standing.
    EXPECT_EQ(record.events.last(), QStringLiteral("status:"));
    EXPECT_FALSE(record.events.contains(QStringLiteral("offline")));
    EXPECT_TRUE(poll.done());
    // Downloads arrived in name order here, so the sorted folder listing can be compared with the
    // reported list directly.
    EXPECT_EQ(QDir(MessageFolder()).entryList(QDir::Files, QDir::Name), record.downloaded);

    // Polled once per run: a message published later is not asked for.
    const qsizetype requests = server.requests().size();
    server.put(QStringLiteral("Nachrichten/Spaet_0_2.rtf"), "{\\rtf1 spät}");
    poll.PollServer();
    EXPECT_FALSE(poll.running());
    // Gives an unwanted request time to reach the server before the requests are counted again.
    QTest::qWait(200);
    EXPECT_EQ(server.requests().size(), requests);
}

// A copy that cannot take a program update (installed by the package manager, no key of the
// league office) announces none; the pass data still is.
TEST_F(Poll, AProgramUpdateThisCopyCannotTakeIsNotAnnounced) {
    LeagueServerPeer server;
    server.put(QStringLiteral("downloads/quenry/") + kVersion + QStringLiteral(".zip"), "zip");
    server.put(
        season.dm.SaisonPfad + QStringLiteral("/DAT.%1.zip").arg(season.dm.GetDatenVersion()),
        "zip");
    // Both values run against the same server files, so the callback alone makes the difference:
    // {data} for false, {program, data} for true.
    for (const bool installable : {false, true}) {
        ui.entries.clear();
        // A new object for each pass, since the poll of the first pass is done and would ignore
        // another PollServer().
        OnlinePoll poll(season.dm, {server.rootUrl(), server.origin(), {}, kVersion});
        poll.programUpdateInstallable = [installable] { return installable; };
        ASSERT_TRUE(runPoll(poll));
        const QStringList announced =
            installable ? QStringList{kProgramUpdate, kDataUpdate} : QStringList{kDataUpdate};
        EXPECT_EQ(ui.texts(QStringLiteral("info")), announced);
    }
}

// A lookup answer naming another package than the one asked for (an older program, another
// data version) announces nothing: the update would refuse it.
TEST_F(Poll, OnlyThePackagesAskedForAreAnnounced) {
    const QString data = QStringLiteral("DAT.%1.zip").arg(season.dm.GetDatenVersion());
    // The first case answers with the pass-data name in lower case and it is still announced, so
    // letter case does not matter there. The program package is stricter: 1.0.0.7.ZIP is not
    // accepted for 1.0.0.7.zip.
    const struct {
        const char* what;
        QByteArray program;  // the program lookup's answer
        QByteArray passData;
        QStringList announced;
    } cases[] = {
        {"the packages asked for",
         "<fl>" + kVersion.toUtf8() + ".zip;01.12.2026;10</fl>",
         "<fl>" + data.toLower().toUtf8() + ";01.12.2026;10</fl>",
         {kProgramUpdate, kDataUpdate}},
        {"an older program, another data version",
         "<fl>1.0.0.6.zip;01.12.2026;10</fl>",
         "<fl>DAT.99.zip;01.12.2026;10</fl>",
         {}},
        {"the program's own name, in other letter case",
         "<fl>ovilar;01.12.2026;10</fl><fl>" + kVersion.toUtf8() + ".ZIP;01.12.2026;10</fl>",
         "",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HttpPeer peer;
        // One peer plays all servers and tells the lookups apart by their request line:
        // existnachricht asks for messages, pfad=quenry for the program, and what remains is the
        // pass data.
        peer.answer = [&](const QByteArray& request) {
            // Status 200 without any entry is a successful lookup that found no messages, so the
            // poll goes on to the updates.
            if (request.contains("existnachricht"))
                return HttpPeer::reply(200, "");
            return HttpPeer::reply(200, request.contains("pfad=quenry") ? c.program : c.passData);
        };
        ui.entries.clear();
        OnlinePoll poll(season.dm, {peer.rootUrl(), peer.rootUrl(), {}, kVersion});
        ASSERT_TRUE(runPoll(poll));
        EXPECT_EQ(ui.texts(QStringLiteral("info")), c.announced);
    }
}

// The offer holds the files each lookup names, read once from their "name;date;size" entries;
// a size that is no number reads as -1.
TEST_F(Poll, TheUpdateOfferHoldsTheFilesBothLookupsName) {
    HttpPeer peer;
    peer.answer = [](const QByteArray& request) {
        // The second pass-data entry has a word in the size field to show that a bad size does not
        // cost the entry itself.
        return HttpPeer::reply(200, request.contains("pfad=quenry")
                                        ? "<fl>" + kVersion.toUtf8() + ".zip;01.12.2026;1234</fl>"
                                        : "<fl>DAT.3.zip;02.12.2026;56</fl>"
                                          "<fl>DAT.4.zip;03.12.2026;groß</fl>");
    };
    // Uses UpdateCheck without a poll around it. The offer therefore lists what the server named,
    // DAT.3.zip and DAT.4.zip alike, with no selection by data version.
    UpdateCheck check(season.dm, {peer.rootUrl(), peer.rootUrl(), {}, kVersion}, shortLimits());
    // Stays empty until finished is delivered, which lets the wait below tell an offer without
    // files from no offer yet.
    std::optional<UpdateOffer> offer;
    QObject::connect(&check, &UpdateCheck::finished,
                     [&offer](const UpdateOffer& finished) { offer = finished; });
    check.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return offer.has_value(); }, 20000));
    EXPECT_FALSE(offer->lookupFailed);
    EXPECT_EQ(offer->programUpdate, (QList<UpdateFile>{{kVersion + QStringLiteral(".zip"),
                                                        QStringLiteral("01.12.2026"), 1234}}));
    EXPECT_EQ(offer->dataUpdate,
              (QList<UpdateFile>{{QStringLiteral("DAT.3.zip"), QStringLiteral("02.12.2026"), 56},
                                 {QStringLiteral("DAT.4.zip"), QStringLiteral("03.12.2026"), -1}}));
}

// A server naming thousands of messages gets a notice and a download for 20 of them; the
// others are still new for the next run's poll.
TEST_F(Poll, AtMostTwentyMessagesComeWithOnePoll) {
    LeagueServerPeer server;
    ASSERT_TRUE(server.running());
    // 25 messages for all clubs: the first poll takes 20 and leaves 5 for the second, and together
    // they fill the folder with 25 files.
    for (int i = 1; i <= 25; ++i)
        server.put(QStringLiteral("Nachrichten/Info_0_%1.rtf").arg(i), "{\\rtf1 Alle}");
    for (const int expected : {20, 5}) {
        SCOPED_TRACE(expected);
        ui.entries.clear();
        // Each pass stands for a new program run. Nothing is remembered in the object; the 20
        // files already saved are what keeps the second poll from choosing them again.
        OnlinePoll poll(season.dm, {server.rootUrl(), QString(), {}, kVersion});
        PollRecord record(poll, ui, season.dm);
        ASSERT_TRUE(runPoll(poll));
        EXPECT_EQ(ui.texts(QStringLiteral("info")).size(), expected);
        EXPECT_EQ(record.downloaded.size(), expected);
    }
    EXPECT_EQ(QDir(MessageFolder()).entryList(QDir::Files).size(), 25);
}

TEST_F(Poll, MessagesAlreadyHereAreNotFetchedAgain) {
    LeagueServerPeer server;
    server.put(QStringLiteral("Nachrichten/Info_0_1.rtf"), "{\\rtf1 Alle}");
    QDir().mkpath(MessageFolder());
    // The text differs from the one on the server, so overwriting the file would be noticed in the
    // comparison below.
    writeBytes(MessageFolder() + QStringLiteral("/Info_0_1.rtf"), "{\\rtf1 schon da}");

    OnlinePoll poll(season.dm, {server.rootUrl(), QString(), {}, kVersion});
    PollRecord record(poll, ui, season.dm);
    ASSERT_TRUE(runPoll(poll));
    EXPECT_TRUE(ui.texts(QStringLiteral("info")).isEmpty());
    EXPECT_EQ(record.firstProgressInfos, -1);
    EXPECT_EQ(readBytes(MessageFolder() + QStringLiteral("/Info_0_1.rtf")),
              QByteArray("{\\rtf1 schon da}"));
    // A poll that found nothing new still counts as done.
    EXPECT_TRUE(poll.done());
}

// What a server sends reaches the online error log with its control characters written out:
// no forged line, no escape sequence for the terminal that shows the log.
TEST_F(Poll, AServersControlCharactersReachTheLogWrittenOut) {
    HttpPeer peer;
    peer.answer = [](const QByteArray&) {
        // The name carries an escape sequence, a backspace and a DEL, which makes it a refused
        // entry that is logged instead of fetched.
        return HttpPeer::reply(200, "<html><fl>Info_0_1\x1b[2J\x08\x7f.rtf</fl></html>");
    };
    OnlinePoll poll(season.dm, {peer.rootUrl(), QString(), {}, kVersion});
    ASSERT_TRUE(runPoll(poll));
    const QByteArray log = readBytes(OnlineErrorLog());
    const QList<QByteArray> lines = log.split('\n');
    // Splitting at LF gives the entry and an empty rest after the final line end. A line break let
    // through from the server would add further parts.
    ASSERT_EQ(lines.size(), 2) << log.toStdString();  // one entry, CR LF
    // The doubled backslash stands for a real one: the log holds the four characters \x1b where
    // the server sent a single byte.
    EXPECT_TRUE(lines.first().contains("Info_0_1\\x1b[2J\\x08\\x7f.rtf")) << log.toStdString();
    // chopped(1) removes the CR that is left over from the line end. The cast is needed because
    // char may be signed, and the bytes of a UTF-8 letter would then be negative and fail the
    // comparison with 0x20.
    for (const char c : lines.first().chopped(1))  // UTF-8 text, CR LF at the end
        EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) << log.toStdString();
}

TEST_F(Poll, AFailedMessageLookupGoesOfflineAndTheNextPollTriesAgain) {
    HttpPeer peer;
    int calls = 0;
    // Only the first request fails, so the second poll on the same object meets a working server.
    peer.answer = [&](const QByteArray&) {
        return ++calls == 1 ? HttpPeer::reply(500, "") : HttpPeer::reply(200, "<html></html>");
    };
    OnlinePoll poll(season.dm, {peer.rootUrl(), QString(), {}, kVersion}, SystemClock(),
                    shortLimits());
    PollRecord record(poll, ui, season.dm);
    bool failed = false;
    ASSERT_TRUE(runPoll(poll, &failed));
    EXPECT_TRUE(failed);
    EXPECT_TRUE(record.events.contains(QStringLiteral("offline")));
    // Without a message lookup that succeeded the poll does not count as done, and that is what
    // lets the next PollServer() start again.
    EXPECT_FALSE(poll.done());
    EXPECT_TRUE(readBytes(OnlineErrorLog()).contains("Nachrichten: "));

    // The failed poll ended after its one request. This one adds the message lookup and the
    // pass-data lookup, which makes three.
    ASSERT_TRUE(runPoll(poll, &failed));
    EXPECT_FALSE(failed);
    EXPECT_TRUE(poll.done());
    // Messages, then the pass-data package (no download server is set).
    EXPECT_EQ(peer.requests.size(), 3);
    EXPECT_TRUE(peer.requests.last().startsWith("GET /existfile.php?pfad="));
}

// A certificate that does not verify would keep the program offline for good without a word:
// the user is told once per run, whatever the number of polls; a sound trust tells nothing.
TEST_F(Poll, ACertificateThatDoesNotVerifyIsToldOncePerRun) {
    TestCertificate own;
    TestCertificate other;
    ASSERT_TRUE(own.made && other.made);
    // The server presents the first certificate; the second exists to supply a pin that does not
    // match.
    LeagueServerPeer server(own.certificate, own.key);
    ASSERT_TRUE(server.running());
    const struct {
        const char* what;
        QString trust;
        int told;
    } cases[] = {
        {"the system's CAs", QString(), 1},
        {"another server's key", other.pin, 1},
        {"the server's own key", own.pin, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OnlinePoll poll(season.dm, {server.rootUrl(), QString(), c.trust, kVersion}, SystemClock(),
                        shortLimits());
        QSignalSpy told(&poll, &OnlinePoll::certificateRefused);
        bool failed = false;
        // Two polls on one object show that the second failure is not told again. With the
        // matching key the first poll succeeds, done() becomes true and the loop ends there.
        for (int run = 0; run < 2 && !poll.done(); ++run)
            ASSERT_TRUE(runPoll(poll, &failed));
        EXPECT_EQ(failed, c.told > 0);
        ASSERT_EQ(told.size(), c.told);
        // With nothing told the spy is empty, and first() must not be called on it.
        if (c.told) {
            // Compares just the beginning, up to the point where the reason for the refusal
            // follows.
            EXPECT_TRUE(told.first().at(0).toString().startsWith(QStringLiteral(
                "Die Verbindung zum Server der Ligaleitung wurde nicht aufgebaut, weil sein "
                "Zertifikat nicht geprüft werden konnte:\r\nNachrichten: Das Zertifikat des "
                "Servers")))
                << told.first().at(0).toString().toStdString();
        }
    }
}

TEST_F(Poll, AFailedUpdateLookupEndsThePollButItStaysDone) {
    HttpPeer peer;
    // The message lookup succeeds without entries and every other request gets 404, so the failure
    // falls on the program lookup, the first of the two for updates.
    peer.answer = [&](const QByteArray& request) {
        return request.contains("existnachricht") ? HttpPeer::reply(200, "")
                                                  : HttpPeer::reply(404, "");
    };
    OnlinePoll poll(season.dm, {peer.rootUrl(), peer.rootUrl(), {}, kVersion});
    PollRecord record(poll, ui, season.dm);
    bool failed = false;
    ASSERT_TRUE(runPoll(poll, &failed));
    EXPECT_TRUE(failed);
    EXPECT_TRUE(record.events.contains(QStringLiteral("offline")));
    // Unlike a failed message lookup, this failure leaves the poll done: the messages were dealt
    // with, and the updates are not asked for again in this run.
    EXPECT_TRUE(poll.done());
    EXPECT_EQ(peer.requests.size(), 2) << "the pass-data lookup is skipped after a failed one";
}

TEST_F(Poll, ACallWhileAPollRunsStartsNoSecondOne) {
    HttpPeer peer;
    // The answer has no content, so the first poll is still under way when the further calls
    // arrive, and the short limits bring it to an end.
    peer.answer = [](const QByteArray&) { return HttpPeer::Answer{{}, false, true}; };
    OnlinePoll poll(season.dm, {peer.rootUrl(), QString(), {}, kVersion}, SystemClock(),
                    shortLimits());
    QSignalSpy finished(&poll, &OnlinePoll::finished);
    poll.PollServer();
    EXPECT_TRUE(poll.running());
    poll.PollServer();
    poll.PollServer();
    ASSERT_TRUE(finished.wait(10000));
    // One request and one finished signal: the extra calls are dropped, not queued for later.
    EXPECT_EQ(peer.requests.size(), 1);
    EXPECT_EQ(finished.size(), 1);
}

// ---------------------------------------------------------------------------------------------

namespace {

struct CheckRecord {
    // Going offline can be reported by the check or by the poll, so the two get different texts,
    // "symbol offline" and "poll offline", and a test can see which one spoke.
    CheckRecord(InternetCheck& check, OnlinePoll& poll) {
        QObject::connect(&check, &InternetCheck::onlineChanged, [this](bool online) {
            events << (online ? QStringLiteral("online") : QStringLiteral("symbol offline"));
        });
        QObject::connect(&poll, &OnlinePoll::wentOffline,
                         [this] { events << QStringLiteral("poll offline"); });
        QObject::connect(&check, &InternetCheck::statusText, [this](const QString& text) {
            events << QStringLiteral("status:") + text;
        });
        // Looks at the timer at the moment the poll finishes, while the tick that started it has
        // not yet restarted the timer.
        QObject::connect(&poll, &OnlinePoll::finished, [this, &check](bool) {
            timerActiveWhenPolled = check.timer().isActive();
        });
    }
    QStringList events;
    // Starts as true, so a false found afterwards must come from the finished signal.
    bool timerActiveWhenPolled = true;
};

}  // namespace

TEST_F(Poll, TheFirstTickBeepsProbesAndPollsWithTheTimerStoppedThenEveryMinute) {
    LeagueServerPeer server;
    OnlinePoll poll(season.dm, {server.rootUrl(), QString(), {}, kVersion});
    InternetCheck check(ConnectivityProbe(QStringLiteral("127.0.0.1")), poll);
    // Before start() the timer is set to ten seconds and not running; the change to one minute
    // comes with the first tick.
    EXPECT_EQ(check.timer().interval(), 10000);
    EXPECT_FALSE(check.timer().isActive());
    CheckRecord record(check, poll);
    QSignalSpy polled(&poll, &OnlinePoll::finished);

    check.timer().setInterval(0);  // the first tick at once
    check.start();
    ASSERT_TRUE(polled.wait(20000));
    EXPECT_EQ(ui.beeps, 1);
    EXPECT_FALSE(record.timerActiveWhenPolled);
    // finished is sent in the middle of the tick, so the event loop gets a moment to run the rest,
    // in which the timer is started again.
    QTest::qWait(50);
    EXPECT_TRUE(check.timer().isActive());
    EXPECT_EQ(check.timer().interval(), 60000);
    EXPECT_TRUE(poll.done());
    // The second "online" comes from another check of the connection after the poll has succeeded.
    EXPECT_EQ(record.events, (QStringList{QStringLiteral("status:Prüfe Internetverbindung..."),
                                          QStringLiteral("online"), QStringLiteral("status:"),
                                          QStringLiteral("online")}));
    check.stop();
    EXPECT_FALSE(check.timer().isActive());
}

TEST_F(Poll, WithTheServerDownTheSymbolTurnsOnlineThenOffline) {
    // Nothing listens on this port while the probe address still answers, so the connection counts
    // as present and just the poll fails.
    OnlinePoll poll(
        season.dm,
        {QStringLiteral("http://127.0.0.1:%1/").arg(ClosedPort()), QString(), {}, kVersion});
    InternetCheck check(ConnectivityProbe(QStringLiteral("127.0.0.1")), poll);
    CheckRecord record(check, poll);
    QSignalSpy polled(&poll, &OnlinePoll::finished);
    check.timer().setInterval(0);
    check.start();
    ASSERT_TRUE(polled.wait(20000));
    QTest::qWait(50);
    // The failed first poll skips the tick's second check; the timer runs on.
    EXPECT_EQ(record.events, (QStringList{QStringLiteral("status:Prüfe Internetverbindung..."),
                                          QStringLiteral("online"), QStringLiteral("poll offline"),
                                          QStringLiteral("status:")}));
    EXPECT_TRUE(check.timer().isActive());
    // Not done, so a later tick can try the poll again.
    EXPECT_FALSE(poll.done());
}

TEST_F(Poll, WithoutAProbeAddressTheProgramStaysOfflineAndNeverPolls) {
    HttpPeer peer;
    OnlinePoll poll(season.dm, {peer.rootUrl(), QString(), {}, kVersion});
    // Without an address the probe cannot succeed, and the tick ends before it reaches the poll.
    InternetCheck check(ConnectivityProbe{QString()}, poll);
    CheckRecord record(check, poll);
    check.timer().setInterval(0);
    check.start();
    QTest::qWait(100);
    check.stop();
    // contains() on the list compares whole entries, so "symbol offline" and "online" are kept
    // apart. The full list is not compared, because the test does not fix how many ticks fit into
    // the 100 ms.
    EXPECT_TRUE(record.events.startsWith(QStringLiteral("status:Prüfe Internetverbindung...")));
    EXPECT_TRUE(record.events.contains(QStringLiteral("symbol offline")));
    EXPECT_FALSE(record.events.contains(QStringLiteral("online")));
    // The peer would have recorded any lookup, so an empty list shows that no poll reached the
    // server.
    EXPECT_TRUE(peer.requests.isEmpty());
}

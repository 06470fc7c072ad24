/*
 * Tests the lookup that asks a web server for file names and reads them out of the fl elements of
 * its answer. Three pieces are covered: the functions that build the request address, the parser
 * that turns the answer text into entries, and ServerLookup, which fetches over the network. The
 * network tests start a local peer, give it files or a canned answer, and pass its address to
 * lookUp, which runs one ServerLookup to its finished signal and copies out what that signal
 * carried. Failure cases expect an error flag rather than an endless wait, so the tests check that
 * a lookup ended before they judge its result.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>

#include "online/server_lookup.h"
#include "support/online_peers.h"

using namespace ovilar;
using namespace ovilar::test;

namespace {

// What one lookup reported. While ended is false the other fields still hold their defaults, so
// error being false means success only together with ended being true.
struct LookupOutcome {
    bool ended = false;
    bool error = false;
    QStringList entries;
    QString errorText;
};

// Runs a single lookup in a fresh ServerLookup, so neither limits nor trust carry over from one
// call to the next. The finished signal carries the error flag, the entries and the error text in
// this order, and they are read by position.
LookupOutcome lookUp(const QString& url, NetworkLimits limits = {}, const QString& trust = {}) {
    ServerLookup lookup(limits, trust);
    // The spy has to be connected before start. Its wait counts only signals that arrive while it
    // waits, so the helper relies on finished coming from the event loop after start has returned.
    QSignalSpy done(&lookup, &ServerLookup::finished);
    lookup.start(QUrl(url));
    LookupOutcome outcome;
    // This bound is far above the short limits used below, so a lookup that works ends by its own
    // limit and not by this one.
    outcome.ended = done.wait(20000);
    if (outcome.ended) {
        outcome.error = done.first().at(0).toBool();
        outcome.entries = done.first().at(1).toStringList();
        outcome.errorText = done.first().at(2).toString();
    }
    return outcome;
}

// Limits short enough for a test; the program waits 30 s and 60 s.
NetworkLimits shortLimits() {
    NetworkLimits limits;
    // Only these two limits are shortened. The total limit keeps its default, and the test that
    // needs it sets it itself.
    limits.connectMs = 500;
    limits.silenceMs = 500;
    return limits;
}

}  // namespace

// Feeds texts straight to the parser, without a server. Tag names match in lower case only and as
// whole names, attributes are allowed, and an empty element still yields an empty entry. A line
// break inside an element drops that element but not the ones after it.
TEST(ServerLookup, EveryFlElementIsOneEntryShortestFirstNeverAcrossALineBreak) {
    const struct {
        QString answer;
        QStringList entries;
    } cases[] = {
        {QStringLiteral("<html><fl>A_0_1.rtf</fl><br>\n<fl>B_0_2.png</fl></html>"),
         {QStringLiteral("A_0_1.rtf"), QStringLiteral("B_0_2.png")}},
        {QStringLiteral("<fl class=\"x\">DAT.3.zip;01.02.2027;123</fl>"),
         {QStringLiteral("DAT.3.zip;01.02.2027;123")}},
        {QStringLiteral("<fl>a</fl><fl></fl><fl>b</fl>"),
         {QStringLiteral("a"), QString(), QStringLiteral("b")}},
        // The first closing tag ends the element: the inner opening tag is part of the entry.
        {QStringLiteral("<fl><fl>a</fl></fl>"), {QStringLiteral("<fl>a")}},
        {QStringLiteral("<fl>a\nb</fl><fl>c</fl>"), {QStringLiteral("c")}},
        {QStringLiteral("<FL>a</FL><Fl>b</Fl>"), {}},
        {QStringLiteral("<flag>a</flag>"), {}},
        {QStringLiteral("<fl>a</fl\n>"), {}},
        {QStringLiteral("keine Liste"), {}},
        {QString(), {}},
        {QStringLiteral("<fl>A_123_1.rtf\r\n</fl><fl>Ä_0_1.rtf</fl>"),
         {QStringLiteral("Ä_0_1.rtf")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseLookupAnswer(c.answer), c.entries) << c.answer.toStdString();

    // A long list must come back complete and in the order of the answer, which the count and the
    // two end entries show.
    QString many;
    for (int i = 0; i < 10000; ++i)
        many += QStringLiteral("<fl>N_0_%1.rtf</fl>\n").arg(i);
    const QStringList entries = ParseLookupAnswer(many);
    ASSERT_EQ(entries.size(), 10000);
    EXPECT_EQ(entries.first(), QStringLiteral("N_0_0.rtf"));
    EXPECT_EQ(entries.last(), QStringLiteral("N_0_9999.rtf"));

    // An answer at the size limit that opens elements on one line and closes only at its end
    // (or never) is read in one pass, not retried from every opening tag.
    const QString opened = QStringLiteral("<fl>").repeated(1 << 20);
    EXPECT_TRUE(ParseLookupAnswer(opened).isEmpty());
    // The first opening tag pairs with the only closing tag, so the other 1048575 opening tags,
    // 4194300 characters, become the text of one entry.
    EXPECT_EQ(ParseLookupAnswer(opened + QStringLiteral("</fl>")),
              QStringList{QStringLiteral("<fl>").repeated((1 << 20) - 1)});
}

TEST(ServerLookup, QueryValuesArePercentEncoded) {
    EXPECT_EQ(MessageLookupUrl(QStringLiteral("http://liga.example/rwk/")).toString(),
              QStringLiteral("http://liga.example/rwk/existnachricht.php?pfad=Nachrichten"));
    // The slash in 12/2027 belongs to the value and must arrive as %2F. The number 255 becomes the
    // file name DAT.255.zip.
    EXPECT_EQ(
        DataUpdateLookupUrl(QStringLiteral("http://liga.example/rwk/"), QStringLiteral("12/2027"),
                            255)
            .toString(QUrl::FullyEncoded),
        QStringLiteral("http://liga.example/rwk/existfile.php?pfad=12%2F2027&datei=DAT.255.zip"));
    // Unescaped, the & would begin another parameter, the # would cut off the rest as a fragment,
    // and the % would look like the start of an escape.
    EXPECT_EQ(DataUpdateLookupUrl(QStringLiteral("http://h/"), QStringLiteral("a&b=c #%"), 0)
                  .toString(QUrl::FullyEncoded),
              QStringLiteral("http://h/existfile.php?pfad=a%26b%3Dc%20%23%25&datei=DAT.0.zip"));
    EXPECT_EQ(
        ProgramUpdateLookupUrl(QStringLiteral("https://download.example/"),
                               QStringLiteral("1.0.0.7"))
            .toString(QUrl::FullyEncoded),
        QStringLiteral(
            "https://download.example/downloads/existfile.php?pfad=quenry&datei=1.0.0.7.zip"));
}

TEST(ServerLookup, TheLeagueServerListsItsMessagesAndFiles) {
    LeagueServerPeer server;
    ASSERT_TRUE(server.running());
    // The files are put in the order B, A, while the listing is expected with A first.
    server.put(QStringLiteral("Nachrichten/B_0_2.rtf"), "{\\rtf1 b}");
    server.put(QStringLiteral("Nachrichten/A_1201_1.png"), "png");
    // The 321 bytes come back as the last field of the entry, after the name and a field that is
    // not compared here.
    server.put(QStringLiteral("12/2027/DAT.4.zip"), QByteArray(321, 'z'));

    LookupOutcome messages = lookUp(MessageLookupUrl(server.rootUrl()).toString());
    ASSERT_TRUE(messages.ended);
    EXPECT_FALSE(messages.error) << messages.errorText.toStdString();
    EXPECT_EQ(messages.entries,
              (QStringList{QStringLiteral("A_1201_1.png"), QStringLiteral("B_0_2.rtf")}));

    LookupOutcome package =
        lookUp(DataUpdateLookupUrl(server.rootUrl(), QStringLiteral("12/2027"), 4).toString());
    ASSERT_EQ(package.entries.size(), 1);
    EXPECT_TRUE(package.entries.first().startsWith(QStringLiteral("DAT.4.zip;")));
    EXPECT_TRUE(package.entries.first().endsWith(QStringLiteral(";321")));

    // Version 5 was never put on the server. A file that does not exist is a successful lookup
    // with no entries, not an error.
    LookupOutcome none =
        lookUp(DataUpdateLookupUrl(server.rootUrl(), QStringLiteral("12/2027"), 5).toString());
    EXPECT_FALSE(none.error);
    EXPECT_TRUE(none.entries.isEmpty());
}

TEST(ServerLookup, AnswersThatAreNoSuccessAreErrorsWithoutEntries) {
    HttpPeer peer;
    // The failing answers with a status of 404 or 500 and the cut one carry a well-formed element,
    // so an empty entry list shows that the body of a failed answer is not used. The cut answer
    // announces 100 bytes and sends 18.
    const struct {
        HttpPeer::Answer answer;
        bool error;
    } cases[] = {
        {HttpPeer::reply(404, "<fl>A_0_1.rtf</fl>"), true},
        {HttpPeer::reply(500, "<fl>A_0_1.rtf</fl>"), true},
        {HttpPeer::reply(200, ""), false},
        {HttpPeer::reply(200, "\x89PNG\r\n\x1a\n<fl>A_0_1.rtf</fl>", "image/png"), false},
        // Cut: fewer bytes than announced.
        {{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n<fl>A_0_1.rtf</fl>"}, true},
        {{"kein HTTP\r\n\r\n"}, true},
    };
    for (const auto& c : cases) {
        peer.answer = [&](const QByteArray&) { return c.answer; };
        const LookupOutcome outcome = lookUp(peer.rootUrl() + QStringLiteral("x.php"));
        // The leading line break makes the match start at the beginning of a header line, not
        // somewhere inside another header's value.
        EXPECT_TRUE(peer.heads.last().contains("\r\nUser-Agent: Ovilar"))
            << peer.heads.last().toStdString();
        ASSERT_TRUE(outcome.ended) << c.answer.bytes.left(20).toStdString();
        EXPECT_EQ(outcome.error, c.error) << c.answer.bytes.left(20).toStdString();
        if (c.error) {
            EXPECT_TRUE(outcome.entries.isEmpty());
            EXPECT_FALSE(outcome.errorText.isEmpty());
        }
    }
}

// The server may move a page; a refusal is told with its status, in German.
TEST(ServerLookup, ARedirectIsFollowedAndAStatusThatIsNoSuccessIsNamed) {
    HttpPeer peer;
    peer.answer = [](const QByteArray& requestLine) {
        if (requestLine.startsWith("GET /alt.php"))
            return HttpPeer::Answer{
                "HTTP/1.1 302 Found\r\nLocation: /neu.php\r\n"
                "Content-Length: 0\r\nConnection: close\r\n\r\n"};
        if (requestLine.startsWith("GET /neu.php"))
            return HttpPeer::reply(200, "<fl>A_0_1.rtf</fl>");
        // Any other path lands here, which the second lookup uses to get its 404.
        return HttpPeer::reply(404, "<html>fehlt</html>");
    };
    const LookupOutcome moved = lookUp(peer.rootUrl() + QStringLiteral("alt.php"));
    ASSERT_TRUE(moved.ended);
    EXPECT_FALSE(moved.error) << moved.errorText.toStdString();
    EXPECT_EQ(moved.entries, QStringList{QStringLiteral("A_0_1.rtf")});
    // Exactly two requests, the old address and its target. The assertion also guards the access
    // to the second one below.
    ASSERT_EQ(peer.requests.size(), 2);
    EXPECT_TRUE(peer.requests.at(1).startsWith("GET /neu.php"));

    const LookupOutcome missing = lookUp(peer.rootUrl() + QStringLiteral("anders.php"));
    ASSERT_TRUE(missing.ended);
    EXPECT_TRUE(missing.error);
    // The text names the host without its port, although the peer's address contains one.
    EXPECT_EQ(missing.errorText,
              QStringLiteral("Der Server 127.0.0.1 antwortet mit dem Status 404."));
}

TEST(ServerLookup, AHugeAnswerIsRefusedInsteadOfKept) {
    HttpPeer peer;
    QByteArray huge;
    // Each line has 19 bytes, so the loop stops at 551883 lines or 10485777 bytes, which has to
    // stay above the size the lookup accepts.
    while (huge.size() < 10 * 1024 * 1024)
        huge += "<fl>A_0_1.rtf</fl>\n";
    peer.answer = [&](const QByteArray&) { return HttpPeer::reply(200, huge); };
    const LookupOutcome announced = lookUp(peer.rootUrl());
    ASSERT_TRUE(announced.ended);
    EXPECT_TRUE(announced.error);
    EXPECT_TRUE(announced.entries.isEmpty());

    // Without a length the bytes themselves are counted.
    peer.answer = [&](const QByteArray&) {
        // In HTTP/1.0 without a Content-Length the body ends when the connection closes, so the
        // size is not known beforehand.
        return HttpPeer::Answer{"HTTP/1.0 200 OK\r\n\r\n" + huge};
    };
    const LookupOutcome streamed = lookUp(peer.rootUrl());
    ASSERT_TRUE(streamed.ended);
    EXPECT_TRUE(streamed.error);
}

TEST(ServerLookup, AServerThatNeverAnswersOrNeverAcceptsEndsAtTheTimeLimits) {
    HttpPeer silent;
    silent.answer = [](const QByteArray&) { return HttpPeer::Answer{{}, false, true}; };
    // Runs across the four lookups that must end by a time limit, and is read before the refused
    // connection is tried.
    QElapsedTimer waited;
    waited.start();
    const LookupOutcome quiet = lookUp(silent.rootUrl(), shortLimits());
    ASSERT_TRUE(quiet.ended);
    EXPECT_TRUE(quiet.error);
    // The request did reach the peer, and once only, so the error comes from the missing answer
    // and not from a failed connection or a retry.
    EXPECT_EQ(silent.requests.size(), 1);

    // Half an answer, then silence.
    silent.answer = [](const QByteArray&) {
        return HttpPeer::Answer{"HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n<fl>A", false};
    };
    const LookupOutcome stalledBody = lookUp(silent.rootUrl(), shortLimits());
    ASSERT_TRUE(stalledBody.ended);
    EXPECT_TRUE(stalledBody.error);

    // A byte now and then: never silent, never done.
    silent.answer = [](const QByteArray&) {
        return HttpPeer::Answer{"HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n<fl>", false};
    };
    QTimer drip;
    // The timer fires in the event loop that lookUp runs while it waits, which is how bytes arrive
    // during the blocking call.
    QObject::connect(&drip, &QTimer::timeout, [&] { silent.sendOpen("x"); });
    // A byte every 100 ms stays below the silence limit of 500 ms. The announced 5000 bytes would
    // take over eight minutes, so only the total limit of 2000 ms can end this lookup.
    drip.start(100);
    NetworkLimits total = shortLimits();
    total.totalMs = 2000;
    const LookupOutcome dripping = lookUp(silent.rootUrl(), total);
    drip.stop();
    ASSERT_TRUE(dripping.ended);
    EXPECT_TRUE(dripping.error);
    EXPECT_EQ(dripping.errorText,
              QStringLiteral("Die Antwort des Servers dauerte länger als 2 Sekunden."));

    const StalledPort stalled;
    const LookupOutcome unaccepted =
        lookUp(QStringLiteral("http://127.0.0.1:%1/").arg(stalled.port()), shortLimits());
    ASSERT_TRUE(unaccepted.ended);
    EXPECT_TRUE(unaccepted.error);
    EXPECT_LT(waited.elapsed(), 15000);

    // Nothing listens on this port, so the connection is refused outright instead of running into
    // the connect limit.
    const LookupOutcome refused =
        lookUp(QStringLiteral("http://127.0.0.1:%1/").arg(ClosedPort()), shortLimits());
    ASSERT_TRUE(refused.ended);
    EXPECT_TRUE(refused.error);
}

TEST(ServerLookup, HttpsIsVerifiedAgainstTheSystemTheCertificateFileOrThePinnedKey) {
    const TestCertificate certificate;
    ASSERT_TRUE(certificate.made);
    LeagueServerPeer server(certificate.certificate, certificate.key);
    ASSERT_TRUE(server.running());
    ASSERT_TRUE(server.rootUrl().startsWith(QStringLiteral("https://")));
    server.put(QStringLiteral("Nachrichten/A_0_1.rtf"), "{\\rtf1 a}");
    const QString url = MessageLookupUrl(server.rootUrl()).toString();

    // Without a trust argument only the system's own certificates count, and the one made for this
    // test is not among them.
    EXPECT_TRUE(lookUp(url).error) << "a certificate nobody vouches for must be refused";
    EXPECT_EQ(lookUp(url, {}, certificate.certificate).entries,
              QStringList{QStringLiteral("A_0_1.rtf")});
    EXPECT_EQ(lookUp(url, {}, certificate.pin).entries, QStringList{QStringLiteral("A_0_1.rtf")});
    // A pin in the right form that does not belong to the server's key must fail, which shows that
    // the pin is compared and not merely accepted.
    EXPECT_TRUE(
        lookUp(url, {}, QStringLiteral("sha256//AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="))
            .error);
}

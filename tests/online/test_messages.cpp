/*
 * Checks what becomes of the message names a league server hands out: which are chosen, under
 * which bare name they are saved and how they are requested. The naming and choosing functions are
 * called directly, while downloads go through one helper that runs a MessageDownload against a
 * local HTTP peer until it finishes. The tests then compare what the job reported with what lies
 * in the folder and, in some cases, with the requests the peer recorded. A TempDataDir has to
 * exist before MessageFolder() is asked, because the folder is expected below it.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>

#include "online/messages.h"
#include "online/server_lookup.h"
#include "support/files.h"
#include "support/online_peers.h"
#include "support/small_disk.h"
#include "support/temp_season.h"

using namespace ovilar;
using namespace ovilar::test;

namespace {

// Runs a download to its end and returns the files it reports as saved.
struct DownloadOutcome {
    // Bare file names from the argument of finished, whereas failed holds the entries as
    // fileFailed passes them. It stays empty if the job never finishes.
    QStringList saved;
    QStringList failed;
    QList<int> numbers;  // the job numbers progress was reported for, each once
};

// Runs the event loop inside QSignalSpy until the job ends, so a test can treat the download as
// one blocking call. All connections are made before start(), so a signal sent from within start()
// is recorded too.
DownloadOutcome download(const QString& root, const QStringList& entries, const QString& folder) {
    MessageDownload job({}, {});
    DownloadOutcome outcome;
    QObject::connect(&job, &MessageDownload::fileProgress, [&](int number, qint64, qint64) {
        if (!outcome.numbers.contains(number))
            outcome.numbers << number;
    });
    QObject::connect(&job, &MessageDownload::fileFailed,
                     [&](const QString& entry, const QString&) { outcome.failed << entry; });
    QSignalSpy done(&job, &MessageDownload::finished);
    job.start(root, entries, folder);
    // wait() reacts to a new emission, so a job that had already finished would run into the 20
    // second limit without the count check in front.
    EXPECT_TRUE(done.count() == 1 || done.wait(20000));
    // EXPECT_TRUE does not leave the function, so after a timeout the spy may be empty and first()
    // must not be called.
    if (!done.isEmpty())
        outcome.saved = done.first().at(0).toStringList();
    EXPECT_FALSE(job.running());
    return outcome;
}

// Lists subfolders and hidden files as well, so a leftover temporary file would show up in the
// comparison. Sorting by name makes the result independent of the order on disk.
QStringList everythingIn(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

}  // namespace

TEST(Messages, AnEntryIsReducedToItsBareNameOrRefused) {
    // What counts is the part after the last slash, backslash or colon: "a\b/c:d_0_1.png" gives
    // "d_0_1.png". If that part is empty, "." or "..", or if the entry holds a control character
    // such as CR or a tab, the result is an empty string, which means refused.
    const struct {
        QString entry;
        QString name;
    } cases[] = {
        {QStringLiteral("A_0_1.rtf"), QStringLiteral("A_0_1.rtf")},
        {QStringLiteral("../x_0_1.rtf"), QStringLiteral("x_0_1.rtf")},
        {QStringLiteral("/etc/passwd"), QStringLiteral("passwd")},
        {QStringLiteral("C:\\x_0_1.rtf"), QStringLiteral("x_0_1.rtf")},
        {QStringLiteral("C:x_0_1.rtf"), QStringLiteral("x_0_1.rtf")},
        {QStringLiteral("a\\b/c:d_0_1.png"), QStringLiteral("d_0_1.png")},
        {QStringLiteral("A_123_1.rtf\r\n"), QString()},
        {QStringLiteral("A_0_\t1.rtf"), QString()},
        {QStringLiteral("Nachrichten/"), QString()},
        {QStringLiteral("x/.."), QString()},
        {QStringLiteral("."), QString()},
        {QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MessageFileName(c.entry), c.name) << c.entry.toStdString();
}

// A name is asked for in the bytes the server named it with: UTF-8, or Windows-1252 where the
// lookup answer came so.
TEST(Messages, ANameIsRequestedInTheEncodingOfTheAnswer) {
    const QString root = QStringLiteral("http://127.0.0.1:8080/liga/");
    const QString name = QStringLiteral("Prüfung März_0_1.rtf");
    EXPECT_EQ(MessageUrl(root, name).toEncoded(),
              "http://127.0.0.1:8080/liga/Nachrichten/Pr%C3%BCfung%20M%C3%A4rz_0_1.rtf");
    // The same letter gives different bytes: ü is C3 BC in UTF-8 but FC in Windows-1252. Without
    // the third argument the name goes out as UTF-8.
    EXPECT_EQ(MessageUrl(root, name, false).toEncoded(),
              "http://127.0.0.1:8080/liga/Nachrichten/Pr%FCfung%20M%E4rz_0_1.rtf");
    EXPECT_TRUE(IsUtf8("Pr\xC3\xBC"));
    EXPECT_FALSE(IsUtf8("Pr\xFC"));
}

TEST(Messages, OnlyNewMessagesForTheClubOrForAllAreChosenInTheServersOrder) {
    const TempDataDir home;
    const QString folder = home.path() + QStringLiteral("/Nachrichten");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Lies in the folder before the choice is made, so the entry Alt_0_9.rtf below is no longer
    // new although its number 0 addresses all clubs.
    writeBytes(folder + QStringLiteral("/Alt_0_9.rtf"), "{\\rtf1 alt}");

    QStringList refused;
    // The number after the first underscore decides: 123 is the club, 0 is everybody. A_45_3
    // belongs to another club, readme has no number, and 0123 does not pass for 123. C_123 and
    // D_123_x_y show that what follows the number may be absent or have more parts.
    const QStringList entries{QStringLiteral("A_123_1.rtf"),
                              QStringLiteral("A_0_2.rtf"),
                              QStringLiteral("A_45_3.rtf"),
                              QStringLiteral("readme.rtf"),
                              QStringLiteral("A_0123_4.rtf"),
                              QStringLiteral("Alt_0_9.rtf"),
                              QStringLiteral("."),
                              QStringLiteral(".."),
                              QStringLiteral("B_123_5.png"),
                              QStringLiteral("C_123.rtf"),
                              QStringLiteral("D_123_x_y.rtf"),
                              QStringLiteral("A_123_1.rtf\r\n"),
                              QStringLiteral("../E_0_6.rtf")};
    // Chosen entries come back as the server wrote them, "../E_0_6.rtf" included; reducing them to
    // a bare name is left to the download.
    EXPECT_EQ(SelectNewMessages(entries, 123, folder, &refused),
              (QStringList{QStringLiteral("A_123_1.rtf"), QStringLiteral("A_0_2.rtf"),
                           QStringLiteral("B_123_5.png"), QStringLiteral("C_123.rtf"),
                           QStringLiteral("D_123_x_y.rtf"), QStringLiteral("../E_0_6.rtf")}));
    // Just the entry with control characters is reported as refused. "." and ".." drop out
    // silently, like messages for other clubs.
    EXPECT_EQ(refused, QStringList{QStringLiteral("A_123_1.rtf\r\n")});
}

TEST(Messages, DownloadsArriveWholeUnderTheirBareNamesAndOnlyInTheFolder) {
    const TempDataDir home;
    LeagueServerPeer server;
    ASSERT_TRUE(server.running());
    // Since 7 is odd, i * 7 modulo 256 runs through all 256 byte values before it repeats, so zero
    // bytes, CR and LF are in the picture and any text conversion would change it.
    QByteArray picture(300000, '\0');
    for (int i = 0; i < picture.size(); ++i)
        picture[i] = char(i * 7);
    server.put(QStringLiteral("Nachrichten/A_0_1.rtf"), "{\\rtf1 Hallo}");
    server.put(QStringLiteral("Nachrichten/A_0_1.png"), picture);
    server.put(QStringLiteral("Nachrichten/Grüße 1201_1201_2.rtf"), "{\\rtf1 Gr\\'fc\\'dfe}");

    const QString folder = MessageFolder();
    EXPECT_EQ(folder, home.path() + QStringLiteral("/Nachrichten"));
    const DownloadOutcome outcome =
        download(server.rootUrl(),
                 {QStringLiteral("A_0_1.rtf"), QStringLiteral("A_0_1.png"),
                  QStringLiteral("Grüße 1201_1201_2.rtf"), QStringLiteral("Fehlt_0_3.rtf")},
                 folder);
    // The saved files keep the order of the entries, while the folder listing further down is
    // sorted by name and so has the PNG first.
    EXPECT_EQ(outcome.saved, (QStringList{QStringLiteral("A_0_1.rtf"), QStringLiteral("A_0_1.png"),
                                          QStringLiteral("Grüße 1201_1201_2.rtf")}));
    EXPECT_EQ(outcome.failed, QStringList{QStringLiteral("Fehlt_0_3.rtf")});
    // Jobs are numbered from 1 by their place in the list, and the missing fourth file reports
    // progress too.
    EXPECT_EQ(outcome.numbers, (QList<int>{1, 2, 3, 4}));
    EXPECT_EQ(readBytes(folder + QStringLiteral("/A_0_1.png")), picture);
    EXPECT_EQ(readBytes(folder + QStringLiteral("/Grüße 1201_1201_2.rtf")),
              QByteArray("{\\rtf1 Gr\\'fc\\'dfe}"));
    EXPECT_EQ(everythingIn(folder),
              (QStringList{QStringLiteral("A_0_1.png"), QStringLiteral("A_0_1.rtf"),
                           QStringLiteral("Grüße 1201_1201_2.rtf")}));
    const QStringList requests = server.requests();
    EXPECT_TRUE(requests.contains(
        QStringLiteral("GET /Nachrichten/Gr%C3%BC%C3%9Fe%201201_1201_2.rtf HTTP/1.1")))
        << requests.join(QLatin1Char('\n')).toStdString();
}

TEST(Messages, AnEntryPointingElsewhereIsFetchedAsOneNameAndSavedInTheFolder) {
    const TempDataDir home;
    HttpPeer peer;
    // Answers every path with the same file, so the requested path has no influence on whether a
    // file is saved.
    peer.answer = [](const QByteArray&) { return HttpPeer::reply(200, "{\\rtf1 x}"); };
    const QString folder = MessageFolder();
    const DownloadOutcome outcome =
        download(peer.rootUrl(),
                 {QStringLiteral("../../x_0_1.rtf"), QStringLiteral("/etc/y_0_1.rtf"),
                  QStringLiteral("C:\\z_0_1.rtf")},
                 folder);
    EXPECT_EQ(outcome.saved, (QStringList{QStringLiteral("x_0_1.rtf"), QStringLiteral("y_0_1.rtf"),
                                          QStringLiteral("z_0_1.rtf")}));
    EXPECT_EQ(everythingIn(home.path()),
              (QStringList{QStringLiteral("Database"), QStringLiteral("Nachrichten")}));
    ASSERT_EQ(peer.requests.size(), 3);
    // The whole entry is sent, with its slashes encoded as %2F, so the server sees one name below
    // Nachrichten and no path to climb. The bare name is used just for saving.
    EXPECT_EQ(peer.requests[0], QByteArray("GET /Nachrichten/..%2F..%2Fx_0_1.rtf HTTP/1.1"));
    EXPECT_EQ(peer.requests[2], QByteArray("GET /Nachrichten/C%3A%5Cz_0_1.rtf HTTP/1.1"));
    for (const QByteArray& head : std::as_const(peer.heads))
        EXPECT_TRUE(head.contains("\r\nUser-Agent: WebCopy\r\n")) << head.toStdString();
}

TEST(Messages, AFailedJobLeavesNoFileBehindAndTheNextOneRuns) {
    const TempDataDir home;
    HttpPeer peer;
    // The return type has to be spelled out because a lambda cannot deduce it from the braced
    // lists returned below.
    peer.answer = [](const QByteArray& request) -> HttpPeer::Answer {
        // Announces 5000 bytes but supplies only the start of the text, so the job must notice
        // that the body is short of its Content-Length.
        if (request.contains("Cut"))
            return {"HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n{\\rtf1 nur ein Teil"};
        if (request.contains("Gross"))
            return {"HTTP/1.1 200 OK\r\nContent-Length: 30000000\r\n\r\n{\\rtf1 ", false};
        if (request.contains("Fehler"))
            return HttpPeer::reply(500, "kaputt");
        return HttpPeer::reply(200, "{\\rtf1 ganz}");
    };
    const QString folder = MessageFolder();
    const DownloadOutcome outcome =
        download(peer.rootUrl(),
                 {QStringLiteral("Cut_0_1.rtf"), QStringLiteral("Gross_0_2.rtf"),
                  QStringLiteral("Fehler_0_3.rtf"), QStringLiteral("Gut_0_4.rtf")},
                 folder);
    // The good file comes last on purpose of the check: it arrives only if none of the three
    // failures before it stops the queue.
    EXPECT_EQ(outcome.saved, QStringList{QStringLiteral("Gut_0_4.rtf")});
    EXPECT_EQ(outcome.failed.size(), 3);
    EXPECT_EQ(everythingIn(folder), QStringList{QStringLiteral("Gut_0_4.rtf")});
}

TEST(Messages, AFullDiskLeavesNoHalfFile) {
    const TempDataDir home;
    const SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a small disk needs root";
    // Filled before the job starts, so that storing the 200000 bytes fails even though the server
    // delivers them in full.
    disk.fill();
    HttpPeer peer;
    const QByteArray body(200000, 'x');
    peer.answer = [&](const QByteArray&) { return HttpPeer::reply(200, body); };
    // Downloads straight into the small disk instead of MessageFolder(), so the lack of space hits
    // the folder the file is written to.
    const DownloadOutcome outcome =
        download(peer.rootUrl(), {QStringLiteral("Voll_0_1.rtf")}, disk.path());
    EXPECT_TRUE(outcome.saved.isEmpty());
    EXPECT_EQ(outcome.failed, QStringList{QStringLiteral("Voll_0_1.rtf")});
    EXPECT_TRUE(disk.entries().isEmpty()) << disk.entries().join(QLatin1Char(' ')).toStdString();
}

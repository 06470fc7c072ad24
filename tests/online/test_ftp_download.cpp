/*
 * Drives FtpDownload against FTP servers started on the loopback address, then checks the outcome
 * it reports, the texts it emits and what it leaves in the target folder. A server test starts a
 * peer, describes it as an FtpServer and hands the operation to record() as a lambda. record()
 * connects to the signals first, begins the operation and waits for its end, so the checks that
 * follow work on a finished Recorded. Failure cases compare the German error text and expect an
 * empty folder; successes compare size and, in the transfer tests over TLS, the bytes. The last
 * test needs no server: it checks the text of DownloadStatusText from fixed numbers.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <optional>

#include <curl/curl.h>

#include "ftp_peers.h"
#include "misbehaving_ftp_peer.h"
#include "online/ftp_download.h"
#include "support/online_peers.h"
#include "support/test_passwords.h"
#include "transfer/curl_library.h"

using namespace ovilar;
using namespace ovilar::test;

namespace {

// The expected text for a refused login spells this name out as "liga", so the two must change
// together.
const QString kUser = QStringLiteral("liga");
// Distinct enough that finding it in a text can only mean it leaked.
const QString kPassword = test::kFtpPassword;

// The size is also the generator's seed, so a given size yields the same bytes on each run and a
// failure can be repeated. Two files of equal size would have equal content, which would hide a
// mix-up between them.
QByteArray randomBytes(qsizetype size) {
    // Leaving the bytes uninitialized is sound only because the loop below writes each one before
    // the array is returned.
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(size);
    for (char& byte : bytes)
        byte = char(generator.generate() & 0xFF);
    return bytes;
}

// Hidden and system entries count too, so a leftover partial file shows up even under a dotted
// name. An empty list therefore means that the folder holds nothing at all.
QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

// Runs one operation to its end and keeps every text the class emitted.
struct Recorded {
    // Empty until `finished` arrives. record() fills in a default outcome after a timeout, so
    // tests may dereference it without a check of their own.
    std::optional<FtpOutcome> outcome;
    // Status texts in the order they came, then the error text of the outcome; a search for a
    // secret therefore covers the error message as well as the dialogue.
    QStringList texts;
    // A list rather than the last value, so that comparing it with a list of one also proves the
    // signal came exactly once. An entry of -1 stands for a size the server did not give.
    QList<qint64> sizes;  // sizeKnown
    qint64 lastBytes = -1;
    // Starts at -2 because -1 is already in use for an unknown size; a value of -2 at the end
    // means that no progress was reported.
    qint64 lastTotal = -2;

    // A plain substring search, so an empty secret would be found in any text; the callers pass a
    // password that is not empty.
    bool anyTextHolds(const QString& secret) const {
        return std::any_of(texts.begin(), texts.end(),
                           [&](const QString& text) { return text.contains(secret); });
    }
};

// The connections are made before begin() runs, because an operation may end inside that call and
// its signals would otherwise be lost. The lambdas write to the local result by reference, which
// is why they are disconnected again before the return.
Recorded record(FtpDownload& ftp, const std::function<void()>& begin,
                const std::function<void(FtpDownload&, qint64)>& onProgress = {}) {
    Recorded r;
    QObject::connect(&ftp, &FtpDownload::status, [&](const QString& text) { r.texts << text; });
    QObject::connect(&ftp, &FtpDownload::sizeKnown, [&](qint64 size) { r.sizes << size; });
    QObject::connect(&ftp, &FtpDownload::progress, [&](qint64 bytes, qint64 total) {
        // The figures are stored before the callback runs, so a callback that cancels the transfer
        // still leaves the byte count of that moment in the result.
        r.lastBytes = bytes;
        r.lastTotal = total;
        if (onProgress)
            onProgress(ftp, bytes);
    });
    // Connected ahead of the loop's quit on the same signal. Qt calls slots in the order they were
    // connected, so the outcome is in place by the time the loop returns.
    QObject::connect(&ftp, &FtpDownload::finished, [&](const FtpOutcome& outcome) {
        r.outcome = outcome;
        r.texts << outcome.error;
    });
    // An event loop that sleeps until something happens: a dialogue of many small replies is not
    // held up by a poll's pauses.
    QEventLoop loop;
    QObject::connect(&ftp, &FtpDownload::finished, &loop, &QEventLoop::quit);
    // An upper bound for the wait, so a lost `finished` fails one test instead of hanging the run.
    // Limits set on a download have to stay well below these 30 seconds, or the recorder gives up
    // first.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    begin();
    // If the operation already ended inside begin(), quit() was called on a loop that was not
    // running and had no effect; entering the loop now would wait the full 30 seconds.
    if (!r.outcome)
        loop.exec();
    // A fatal ASSERT cannot be used in a function that returns a value, so the failure is noted
    // here and a default outcome stands in for the missing one.
    EXPECT_TRUE(r.outcome.has_value()) << "the operation never ended";
    if (!r.outcome)
        r.outcome = FtpOutcome{};
    EXPECT_FALSE(ftp.busy());
    // Drops every receiver of this object's signals, including any that a caller connected.
    // Without it, a second record() on the same object would still call lambdas that refer to the
    // first call's dead locals.
    ftp.disconnect();
    return r;
}

// An empty `trust` names no certificate or key, which leaves the check to the system's CAs.
// `passive` false asks for active mode, where the server opens the data connection.
FtpServer serverAt(int port, const QString& trust = {}, bool passive = true) {
    FtpServer server;
    server.host = QStringLiteral("127.0.0.1");
    server.port = port;
    server.user = kUser;
    server.password = kPassword;
    server.passive = passive;
    server.trust = trust;
    // Most peers here speak plain FTP; the cases of TLS say so.
    server.plainTextAllowed = true;
    return server;
}

// The FTP server that misbehaves as the file's name says, for the test's account.
struct MisbehavingPeer : test::MisbehavingFtpPeer {
    explicit MisbehavingPeer(const QString& drip = {})
        : MisbehavingFtpPeer(kUser, kPassword, drip) {}
};

// The league office's server with FTP, over TLS when a certificate is given.
struct LeagueFtp {
    explicit LeagueFtp(bool tls)
        : server(tls ? certificate.certificate : QString(), tls ? certificate.key : QString(),
                 kUser, kPassword) {}
    // Must stay declared before the server: members are built in declaration order, and the
    // server's initialiser reads the paths held here. It is made for a plain server too, so its
    // pin can be used in either case.
    TestCertificate certificate;
    LeagueServerPeer server;
};

TEST(FtpDownload, FetchesTheFileByteExactPlainAndOverTls) {
    struct Case {
        const char* name;
        bool tls;
        bool passive;
        enum { None, File, Pin } trust;
    };
    // Active mode appears only without TLS, since whether the two work together depends on the
    // libcurl in use.
    const Case cases[] = {
        {"passive", false, true, Case::None},
        {"active", false, false, Case::None},
        {"AUTH TLS, certificate file", true, true, Case::File},
        {"AUTH TLS, public key", true, true, Case::Pin},
    };
    // 716803 bytes: the odd 3 keeps the length from being a multiple of a power-of-two buffer, so
    // the last block is a partial one. Random bytes also include line-end values, which a
    // text-mode transfer could alter.
    const QByteArray content = randomBytes(700 * 1024 + 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LeagueFtp league(c.tls);
        ASSERT_TRUE(!c.tls || league.certificate.made);
        ASSERT_GT(league.server.ftpPort(), 0);
        // The path is relative to the folder the server offers as /www, so this file is fetched
        // from /www/DSB/2026.
        league.server.put(QStringLiteral("DSB/2026/DAT.3.zip"), content);
        const QString trust = c.trust == Case::File  ? league.certificate.certificate
                              : c.trust == Case::Pin ? league.certificate.pin
                                                     : QString();
        QTemporaryDir target;
        QFile::remove(target.filePath(QStringLiteral("DAT.3.zip")));
        FtpDownload ftp(serverAt(league.server.ftpPort(), trust, c.passive));
        const Recorded r = record(ftp, [&] {
            // The folder is given with a trailing slash here, while the CWD expected below has
            // none; this covers both ways of writing it.
            ftp.download(QStringLiteral("/www/DSB/2026/"), QStringLiteral("DAT.3.zip"),
                         target.path(), content.size());
        });
        ASSERT_TRUE(r.outcome->ok) << r.outcome->error.toStdString();
        EXPECT_EQ(r.outcome->path, target.filePath(QStringLiteral("DAT.3.zip")));
        QFile file(r.outcome->path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll() == content);
        // Exactly one entry means that no partial or temporary file was left beside the finished
        // one.
        EXPECT_EQ(entriesOf(target.path()), QStringList{QStringLiteral("DAT.3.zip")});
        EXPECT_EQ(r.sizes, QList<qint64>{content.size()});
        EXPECT_EQ(r.lastBytes, content.size());
        EXPECT_EQ(r.lastTotal, content.size());
        EXPECT_TRUE(r.texts.contains(QStringLiteral("C: CWD /www/DSB/2026")));
        EXPECT_TRUE(r.texts.contains(QStringLiteral("C: PASS ****")));
        // curl asks for TLS either way; only the TLS server agrees.
        EXPECT_TRUE(r.texts.contains(QStringLiteral("C: AUTH TLS")));
        // 234 is the server's reply that accepts AUTH TLS, so it must appear in the TLS cases and
        // be absent from the plain ones.
        EXPECT_EQ(!r.texts.filter(QRegularExpression(QStringLiteral("^S: 234 "))).isEmpty(), c.tls);
        EXPECT_FALSE(r.anyTextHolds(kPassword));
    }
}

// The password goes only inside TLS: a server that offers none (or whose offer someone on the
// way has stripped) gets no login, unless the setting for this server allows plain text.
TEST(FtpDownload, TheLoginGoesOnlyInsideTlsUnlessPlainTextIsAllowed) {
    const struct {
        const char* what;
        bool tls;
        bool plainTextAllowed;
        bool loggedIn;
    } cases[] = {
        {"no TLS on offer", false, false, false},
        {"no TLS on offer, plain text allowed", false, true, true},
        {"TLS on offer", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LeagueFtp league(c.tls);
        league.server.put(QStringLiteral("DAT.1.zip"), "PK");
        // The pin is passed in all three cases, even to the server without TLS. In the first two
        // cases only plainTextAllowed differs, so it alone decides whether the login is sent.
        FtpServer server = serverAt(league.server.ftpPort(), league.certificate.pin);
        server.plainTextAllowed = c.plainTextAllowed;
        QTemporaryDir target;
        FtpDownload ftp(server);
        const Recorded r = record(ftp, [&] {
            ftp.download(QStringLiteral("/www"), QStringLiteral("DAT.1.zip"), target.path());
        });
        EXPECT_EQ(r.outcome->ok, c.loggedIn) << r.outcome->error.toStdString();
        // The masked PASS line in the dialogue shows that a login was sent. Checking it apart from
        // the outcome tells a withheld password from a download that failed after the login.
        EXPECT_EQ(r.texts.contains(QStringLiteral("C: PASS ****")), c.loggedIn);
        if (!c.loggedIn) {
            EXPECT_EQ(r.outcome->error,
                      QStringLiteral("Der FTP-Server 127.0.0.1 bietet keine verschlüsselte "
                                     "Verbindung (TLS) an; die Anmeldung als %1 wird nicht "
                                     "unverschlüsselt gesendet.")
                          .arg(kUser));
            EXPECT_TRUE(entriesOf(target.path()).isEmpty());
        }
    }
}

// libcurl before 8.0 starts no TLS on a data connection the server opens: active mode with TLS
// would wait out the silence limit, so it is refused at once with what to set instead.
TEST(FtpDownload, ActiveModeWithTlsIsRefusedWhereLibcurlCannotDoIt) {
    ASSERT_TRUE(CurlProblem().isEmpty());
    // libcurl packs major, minor and patch into one byte each: 8.0.0 is 0x080000, while 7.88.1 is
    // 0x075801 and so falls below the limit.
    if (curl_version_info(CURLVERSION_NOW)->version_num >= 0x080000)
        GTEST_SKIP() << "this libcurl speaks TLS in active mode";
    // No file is put on this server, because the refusal is expected before the dialogue starts; a
    // missing-file error would mean that it came too late.
    LeagueFtp league(true);
    FtpServer server = serverAt(league.server.ftpPort(), league.certificate.pin, false);
    server.plainTextAllowed = false;
    QTemporaryDir target;
    FtpDownload ftp(server);
    const Recorded r = record(ftp, [&] {
        ftp.download(QStringLiteral("/www"), QStringLiteral("DAT.1.zip"), target.path());
    });
    EXPECT_EQ(r.outcome->error,
              QStringLiteral("Der aktive FTP-Modus lässt sich mit der verschlüsselten Verbindung "
                             "zum FTP-Server 127.0.0.1 nicht verwenden; bitte den passiven Modus "
                             "einstellen (FtpPassiveMode=1)."));
    // Lines sent to the server start with "C: ", so an empty filter result shows that not even a
    // first command went out.
    EXPECT_TRUE(r.texts.filter(QRegularExpression(QStringLiteral("^C: "))).isEmpty())
        << "nothing was sent: " << r.texts.join('|').toStdString();
    EXPECT_TRUE(entriesOf(target.path()).isEmpty());
}

TEST(FtpDownload, AnUntrustedCertificateIsRefusedAndNothingIsWritten) {
    LeagueFtp league(true);
    ASSERT_TRUE(league.certificate.made);
    // The file does exist, so the certificate is the only reason left for the download to fail.
    league.server.put(QStringLiteral("DAT.1.zip"), "PK");
    // The system's CAs do not know the office's own certificate; another key is no match.
    TestCertificate other;
    for (const QString& trust : {QString(), other.pin}) {
        QTemporaryDir target;
        // serverAt() allows plain text, so this also shows that a failed certificate check does
        // not fall back to an unencrypted login.
        FtpDownload ftp(serverAt(league.server.ftpPort(), trust));
        const Recorded r = record(ftp, [&] {
            ftp.download(QStringLiteral("/www"), QStringLiteral("DAT.1.zip"), target.path());
        });
        EXPECT_FALSE(r.outcome->ok);
        EXPECT_TRUE(r.outcome->error.startsWith(
            QStringLiteral("Das Zertifikat des FTP-Servers 127.0.0.1 konnte nicht geprüft werden")))
            << r.outcome->error.toStdString();
        EXPECT_FALSE(r.texts.contains(QStringLiteral("C: PASS ****")));  // never sent in clear
        EXPECT_TRUE(entriesOf(target.path()).isEmpty());
    }
}

// Downloads in a row over TLS, as a pass-data update makes them: empty, small and large files,
// SIZE answered, the size the caller expects given or not, from our own server and from
// vsftpd (which holds back the data connection's TLS until RETR), each way of trusting it.
// Passive only: Debian 12's curl starts no TLS on an active data connection at all.
TEST(FtpDownload, FilesInARowComeByteExactOverTlsFromEachServer) {
    struct Case {
        const char* name;
        FtpPeerKind kind;
        FtpTrust trust;
    };
    const Case cases[] = {
        {"own server, certificate file", FtpPeerKind::OfficeTls, FtpTrust::CertificateFile},
        {"own server, public key", FtpPeerKind::OfficeTls, FtpTrust::PublicKey},
        {"vsftpd, certificate file", FtpPeerKind::Vsftpd, FtpTrust::CertificateFile},
        {"vsftpd, public key", FtpPeerKind::Vsftpd, FtpTrust::PublicKey},
    };
    // The empty file tells a size of 0 apart from an unknown size, and the largest one, 1 MiB and
    // 3 bytes, ends in a partial block.
    const QList<std::pair<QString, QByteArray>> files{
        {QStringLiteral("DAT.0.zip"), QByteArray()},
        {QStringLiteral("DAT.1.zip"), randomBytes(37)},
        {QStringLiteral("DAT.2.zip"), randomBytes(1024 * 1024 + 3)},
    };
    constexpr int kDownloads = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FtpPeer peer(c.kind, kUser, kPassword);
        // Skipping leaves the whole test, not just this round. The vsftpd cases stand last in the
        // table, so the office server's cases have already run by then.
        if (!peer.unavailable().isEmpty())
            GTEST_SKIP() << peer.unavailable().toStdString();
        ASSERT_TRUE(peer.running()) << peer.log().toStdString();
        for (const auto& [name, content] : files)
            peer.put(QStringLiteral("/www/DSB/2026/") + name, content);
        // One object for all of them, as the update uses it.
        FtpDownload ftp(peer.server(c.trust));
        for (int i = 0; i < kDownloads; ++i) {
            // The file repeats every 3 rounds and the expected size every 2, so the first 6 rounds
            // cover each pairing. Round 0 fetches the empty file with no size given, and round 3
            // fetches it again with an expected size of 0.
            const auto& [name, content] = files.at(i % files.size());
            SCOPED_TRACE(QStringLiteral("download %1: %2").arg(i + 1).arg(name).toStdString());
            const qint64 expected = i % 2 ? content.size() : -1;
            QTemporaryDir target;
            const Recorded r = record(ftp, [&] {
                ftp.download(QStringLiteral("/www/DSB/2026"), name, target.path(), expected);
            });
            ASSERT_TRUE(r.outcome->ok) << r.outcome->error.toStdString() << "\n"
                                       << r.texts.join(QLatin1Char('\n')).toStdString() << "\n"
                                       << peer.log().toStdString();
            QFile file(r.outcome->path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_TRUE(file.readAll() == content);
            EXPECT_EQ(entriesOf(target.path()), QStringList{name});
            EXPECT_EQ(r.sizes, QList<qint64>{content.size()});
            EXPECT_EQ(r.outcome->bytes, content.size());
            // The texts belong to this download alone, so finding the 234 reply each time shows
            // that TLS is negotiated anew for every file.
            EXPECT_FALSE(r.texts.filter(QRegularExpression(QStringLiteral("^S: 234 "))).isEmpty());
            EXPECT_FALSE(r.anyTextHolds(kPassword));
        }
    }
}

// Our own server and vsftpd over TLS: SIZE alone, and the failures that end a download with
// their own text (vsftpd knows only its anonymous user: the account is refused there).
TEST(FtpDownload, SizeOfAPresentAndOfAMissingFile) {
    for (const FtpPeerKind kind : {FtpPeerKind::OfficePlain, FtpPeerKind::Vsftpd}) {
        FtpPeer peer(kind, kUser, kPassword);
        if (!peer.unavailable().isEmpty())
            GTEST_SKIP() << peer.unavailable().toStdString();
        ASSERT_TRUE(peer.running()) << peer.log().toStdString();
        peer.put(QStringLiteral("/www/DSB/2026/DAT.0.zip"), randomBytes(12345));
        // A missing file is not an error for a size query: the outcome is still ok, and -1 is both
        // its size and the one value signalled.
        const struct {
            const char* file;
            qint64 size;
        } cases[] = {{"DAT.0.zip", 12345}, {"DAT.1.zip", -1}};
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.file) + (peer.tls() ? " over TLS" : ""));
            FtpDownload ftp(peer.server());
            const Recorded r = record(ftp, [&] {
                ftp.querySize(QStringLiteral("/www/DSB/2026"), QString::fromLatin1(c.file));
            });
            EXPECT_TRUE(r.outcome->ok) << r.outcome->error.toStdString();
            EXPECT_EQ(r.outcome->size, c.size);
            EXPECT_EQ(r.sizes, QList<qint64>{c.size});
            EXPECT_FALSE(r.anyTextHolds(kPassword));
        }
    }
}

TEST(FtpDownload, ARefusedLoginAMissingFolderOrFileEndWithTheirText) {
    const QString wrong = QStringLiteral("Falsch-9Xy#");
    const struct {
        const char* name;
        bool refused;
        const char* folder;
        const char* file;
        // Compared as a prefix, because the message for the folder goes on after the part given
        // here.
        QString error;
    } cases[] = {
        {"login", true, "/www/DSB", "DAT.0.zip",
         QStringLiteral("Der FTP-Server 127.0.0.1 hat die Anmeldung als liga abgelehnt.")},
        {"folder", false, "/www/NIX", "DAT.0.zip",
         QStringLiteral("Der Ordner /www/NIX ist auf dem FTP-Server 127.0.0.1 nicht erreichbar")},
        {"file", false, "/www/DSB", "DAT.9.zip",
         QStringLiteral("Die Datei DAT.9.zip fehlt im Ordner /www/DSB des FTP-Servers 127.0.0.1.")},
    };
    for (const FtpPeerKind kind : {FtpPeerKind::OfficePlain, FtpPeerKind::Vsftpd}) {
        FtpPeer peer(kind, kUser, kPassword);
        if (!peer.unavailable().isEmpty())
            GTEST_SKIP() << peer.unavailable().toStdString();
        ASSERT_TRUE(peer.running()) << peer.log().toStdString();
        peer.put(QStringLiteral("/www/DSB/DAT.0.zip"), "data");
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (peer.tls() ? " over TLS" : ""));
            QTemporaryDir target;
            FtpServer server = peer.server();
            // Only the login case replaces the credentials. The others keep those from
            // peer.server(), so they get past the login and fail at the folder or the file.
            if (c.refused) {
                server.user = kUser;
                server.password = wrong;
            }
            FtpDownload ftp(server);
            const Recorded r = record(ftp, [&] {
                ftp.download(QString::fromLatin1(c.folder), QString::fromLatin1(c.file),
                             target.path());
            });
            EXPECT_FALSE(r.outcome->ok);
            EXPECT_TRUE(r.outcome->error.startsWith(c.error)) << r.outcome->error.toStdString();
            EXPECT_TRUE(entriesOf(target.path()).isEmpty());
            // Looks for the password this case really used, which is the wrong one in the login
            // case; a rejected password must not show up either.
            EXPECT_FALSE(r.anyTextHolds(server.password));
        }
    }
}

TEST(FtpDownload, AServerThatSendsTooMuchTooLittleOrDropsLeavesNoFile) {
    MisbehavingPeer peer;
    ASSERT_GT(peer.port, 0);
    const QByteArray content = randomBytes(300 * 1024);
    // One content under four names: the server picks its misbehaviour by the file's name, so these
    // names must match the ones it knows.
    for (const char* name : {"more.bin", "fewer.bin", "drop.bin", "nosize.bin"})
        peer.put(QString::fromLatin1(name), content);
    const qint64 n = content.size();
    // With n = 307200, more.bin is announced as 307100 bytes and fewer.bin as 307300, though
    // 307200 are sent for both. For nosize.bin, expecting 307205 fails at the end as too short,
    // and expecting 307195 fails as too much; with no figure from either side, what arrives is
    // accepted.
    const struct {
        const char* file;
        qint64 expected;
        QString error;  // empty: fetched
        qint64 size;    // what SIZE said
    } cases[] = {
        {"more.bin", -1,
         QStringLiteral("Der FTP-Server 127.0.0.1 sandte für more.bin mehr als die angekündigten "
                        "%1 Bytes.")
             .arg(n - 100),
         n - 100},
        {"fewer.bin", -1,
         QStringLiteral("Die Datei fewer.bin kam unvollständig an: %1 von %2 Bytes.")
             .arg(n)
             .arg(n + 100),
         n + 100},
        {"drop.bin", -1, QStringLiteral("Die Übertragung von drop.bin brach nach"), n},
        // Without SIZE the caller's size decides.
        {"nosize.bin", n + 5,
         QStringLiteral("Die Datei nosize.bin hat %1 Bytes statt der erwarteten %2.")
             .arg(n)
             .arg(n + 5),
         -1},
        {"nosize.bin", n - 5,
         QStringLiteral("Der FTP-Server 127.0.0.1 sandte für nosize.bin mehr als die "
                        "angekündigten %1 Bytes.")
             .arg(n - 5),
         -1},
        {"nosize.bin", -1, QString(), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " expecting " + std::to_string(c.expected));
        QTemporaryDir target;
        FtpDownload ftp(serverAt(peer.port));
        const Recorded r = record(ftp, [&] {
            ftp.download(QStringLiteral("/"), QString::fromLatin1(c.file), target.path(),
                         c.expected);
        });
        // The signal carries the server's answer even where the caller expects another size, so it
        // stays -1 for nosize.bin in all three of its cases.
        EXPECT_EQ(r.sizes, QList<qint64>{c.size});
        EXPECT_FALSE(r.anyTextHolds(kPassword));
        if (c.error.isEmpty()) {
            ASSERT_TRUE(r.outcome->ok) << r.outcome->error.toStdString();
            EXPECT_EQ(entriesOf(target.path()), QStringList{QString::fromLatin1(c.file)});
            continue;
        }
        EXPECT_FALSE(r.outcome->ok);
        EXPECT_TRUE(r.outcome->error.startsWith(c.error)) << r.outcome->error.toStdString();
        EXPECT_TRUE(entriesOf(target.path()).isEmpty())
            << entriesOf(target.path()).join(' ').toStdString();
    }
}

TEST(FtpDownload, CancelEndsTheTransferAndLeavesNoFile) {
    MisbehavingPeer peer;
    ASSERT_GT(peer.port, 0);
    peer.put(QStringLiteral("stall.bin"), randomBytes(200 * 1024));
    QTemporaryDir target;
    FtpDownload ftp(serverAt(peer.port));
    const Recorded r = record(
        ftp,
        [&] {
            ftp.download(QStringLiteral("/"), QStringLiteral("stall.bin"), target.path(),
                         200 * 1024);
        },
        [](FtpDownload& download, qint64) { download.cancel(); });
    EXPECT_FALSE(r.outcome->ok);
    EXPECT_TRUE(r.outcome->cancelled);
    EXPECT_EQ(r.outcome->error, QStringLiteral("Der Download von stall.bin wurde abgebrochen."));
    // Shows that data had already arrived when the cancel came, so the empty folder below means
    // that a begun file was removed or not kept.
    EXPECT_GT(r.lastBytes, 0);
    EXPECT_TRUE(entriesOf(target.path()).isEmpty());
    EXPECT_FALSE(r.anyTextHolds(kPassword));
}

TEST(FtpDownload, AServerFallenSilentEndsTheTransferAfterTheLimit) {
    MisbehavingPeer peer;
    ASSERT_GT(peer.port, 0);
    peer.put(QStringLiteral("stall.bin"), randomBytes(200 * 1024));
    QTemporaryDir target;
    FtpDownload ftp(serverAt(peer.port));
    // Set before the download begins. One second keeps the stall well inside the 30 seconds that
    // record() waits.
    ftp.timeouts.silenceSeconds = 1;
    const Recorded r = record(ftp, [&] {
        ftp.download(QStringLiteral("/"), QStringLiteral("stall.bin"), target.path());
    });
    EXPECT_FALSE(r.outcome->ok);
    // A timeout must not look like a cancel by the user, although both end the transfer early and
    // leave no file.
    EXPECT_FALSE(r.outcome->cancelled);
    EXPECT_EQ(r.outcome->error, QStringLiteral("Der FTP-Server 127.0.0.1 antwortet nicht mehr."));
    EXPECT_TRUE(entriesOf(target.path()).isEmpty());
}

// A server that never falls silent cannot hold a download for ever: the whole transfer has a
// limit of its own, and a file growing beyond what the caller allows is refused as it arrives.
TEST(FtpDownload, ADrippingServerOrAnOversizedFileEndsTheTransfer) {
    MisbehavingPeer peer;
    ASSERT_GT(peer.port, 0);
    peer.put(QStringLiteral("drip.bin"), randomBytes(10000));
    peer.put(QStringLiteral("big.sig"), randomBytes(5000));
    const struct {
        const char* what;
        const char* file;
        // -1 sets no limit. The second case allows 1024 bytes for a file of 5000.
        qint64 maxBytes;
        QString error;
    } cases[] = {
        {"dripping", "drip.bin", -1,
         QStringLiteral("Die Übertragung von drip.bin dauerte länger als 2 Sekunden und wurde "
                        "abgebrochen.")},
        {"larger than allowed", "big.sig", 1024,
         QStringLiteral("Die Datei big.sig ist größer als die erlaubten 1024 Bytes.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir target;
        FtpDownload ftp(serverAt(peer.port));
        // Applies to both cases, but the oversized file must fail on its size before the 2 seconds
        // are up. The dripping one keeps sending bytes, so the silence limit does not end it and
        // only this total can.
        ftp.timeouts.totalSeconds = 2;
        const Recorded r = record(ftp, [&] {
            ftp.download(QStringLiteral("/"), QString::fromLatin1(c.file), target.path(), -1,
                         c.maxBytes);
        });
        EXPECT_FALSE(r.outcome->ok);
        EXPECT_EQ(r.outcome->error, c.error);
        EXPECT_TRUE(entriesOf(target.path()).isEmpty());
    }
}

// Speed is bytes / 1024 over the elapsed seconds, and the remaining time is (maximum - bytes) at
// that speed. For 400000 KB left at 1 KB/s that is 400000 s, or 111 h, 6 min and 40 s. With 0
// bytes there is no speed to divide by, so the text stops after the semicolon, also when no time
// has passed.
TEST(FtpDownload, StatusTextGivesSpeedAndRemainingTime) {
    const QLocale c = QLocale::c();
    const QLocale german(QLocale::German, QLocale::Germany);
    const struct {
        qint64 bytes;
        qint64 maximum;
        qint64 elapsedMs;
        QLocale locale;
        // Hours, minutes and seconds are each padded with a space to two places, not with a zero:
        // 2048 s is 34 min 8 s and reads " 0:34: 8". The locale changes only the decimal sign of
        // the speed.
        QString text;
    } cases[] = {
        // The start: nothing known yet.
        {0, 4096, 0, c, QStringLiteral("Download speed 0.00 KB/s; ")},
        {0, 4096, 1500, c, QStringLiteral("Download speed 0.00 KB/s; ")},
        // 2048 KB still to come at 1 KB/s: 2048 s.
        {10240, 10240 + 2048 * 1024, 10000, c,
         QStringLiteral("Download speed 1.00 KB/s; verbleibende Zeit  0:34: 8")},
        {10240, 10240 + 2048 * 1024, 10000, german,
         QStringLiteral("Download speed 1,00 KB/s; verbleibende Zeit  0:34: 8")},
        // 1.5 KB/s, 36000 KB left: 24000 s = 6:40:00.
        {1536, 1536 + 36000 * 1024, 1000, c,
         QStringLiteral("Download speed 1.50 KB/s; verbleibende Zeit  6:40: 0")},
        // Two decimals, no thousands separator; seconds truncated (1000 KB at 3333.33 KB/s).
        {10 * 1024 * 1000, 10 * 1024 * 1000 + 1000 * 1024, 3000, german,
         QStringLiteral("Download speed 3333,33 KB/s; verbleibende Zeit  0: 0: 0")},
        // 100 hours and more widen the field.
        {1024, 1024 + 400000 * 1024, 1000, c,
         QStringLiteral("Download speed 1.00 KB/s; verbleibende Zeit 111: 6:40")},
        // Complete.
        {4096, 4096, 2000, c,
         QStringLiteral("Download speed 2.00 KB/s; verbleibende Zeit  0: 0: 0")},
    };
    for (const auto& t : cases)
        EXPECT_EQ(DownloadStatusText(t.bytes, t.maximum, t.elapsedMs, t.locale), t.text)
            << t.bytes << " " << t.maximum << " " << t.elapsedMs;
}

}  // namespace

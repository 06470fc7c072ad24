// Program updates: the league office's signature, unpacking beside the program with the running
// file moved aside, and the whole update against the local league-office server's FTP.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "misbehaving_ftp_peer.h"
#include "online/package_update.h"
#include "online/update_signature.h"
#include "support/admin_run.h"
#include "support/files.h"
#include "support/online_peers.h"
#include "update_packages.h"

using namespace ovilar;
using namespace ovilar::test;

namespace {

const QString kRunningVersion = QStringLiteral("4.14.0.0");
const QString kPackage = kRunningVersion + QStringLiteral(".zip");
const QString kProgramName = QStringLiteral("ovilar");

// Hidden and system entries are included and the list is sorted by name. A forgotten temporary
// file therefore makes a comparison fail, and the expected lists can be written in a fixed order.
QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

TEST(UpdateSignature, KeysFollowEd25519) {
    // RFC 8032, 7.1, test 1: the public key of a seed.
    const QByteArray seed =
        QByteArray::fromHex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
    // A published pair of values ties the function to the standard. Without it, signing and
    // verifying could agree with each other and still both be wrong.
    EXPECT_EQ(UpdatePublicKeyOf(seed).toHex(),
              "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");

    const UpdateKeyPair pair = GenerateUpdateKeyPair();
    // The public key can be worked out from the private one, so the private key alone is enough
    // for signing.
    EXPECT_EQ(pair.publicKey, UpdatePublicKeyOf(pair.privateKey));
    // Two calls must not give the same key.
    EXPECT_NE(pair.privateKey, GenerateUpdateKeyPair().privateKey);
    // Blanks and a line end around the Base64 text are accepted, as they easily come along when a
    // key is copied or read from a file.
    EXPECT_EQ(DecodeUpdateKey(QString::fromLatin1(" " + pair.publicKey.toBase64() + "\r\n")),
              pair.publicKey);
    // A key must decode to exactly 32 bytes: the last two texts are valid Base64 but hold 31 and
    // 33.
    for (const QString& bad : {QString(), QStringLiteral("kein Schlüssel"),
                               QString::fromLatin1(pair.publicKey.left(31).toBase64()),
                               QString::fromLatin1((pair.publicKey + 'x').toBase64())})
        EXPECT_FALSE(DecodeUpdateKey(bad)) << bad.toStdString();
}

// Only the league office's signature of exactly this file under exactly this name passes.
TEST(UpdateSignature, FitsOnlyTheFileAndTheNameItWasMadeFor) {
    QTemporaryDir folder;
    const QString package = folder.filePath(kPackage);
    const QString other = folder.filePath(QStringLiteral("4.13.0.0.zip"));
    writeBytes(package, "PK new program");
    writeBytes(other, "PK older program");
    const UpdateKeyPair office = GenerateUpdateKeyPair();
    const QByteArray good = signatureFor(office, package, kPackage);
    // Comes first and is fatal: if the good signature did not pass, the refusals below would prove
    // nothing.
    ASSERT_TRUE(VerifyUpdatePackage(office.publicKey, package, kPackage, good).isEmpty());

    // The signature travels as Base64. It is decoded before the change, so that exactly one bit of
    // the signature differs and the text stays valid Base64.
    QByteArray flipped = QByteArray::fromBase64(good);
    flipped[10] = char(flipped[10] ^ 1);
    // Each row departs from the accepted call in one point. In "too short" 63 of the 64 signature
    // bytes are left. "The same file under an older version's name" keeps an old package from
    // being offered again as a new one.
    const struct {
        const char* what;
        QByteArray key;
        QString name;
        QByteArray signature;
    } refused[] = {
        {"no signature", office.publicKey, kPackage, QByteArray()},
        {"not Base64", office.publicKey, kPackage, "nicht unterschrieben"},
        {"too short", office.publicKey, kPackage, QByteArray::fromBase64(good).left(63).toBase64()},
        {"one bit changed", office.publicKey, kPackage, flipped.toBase64()},
        {"another file's", office.publicKey, kPackage, signatureFor(office, other, kPackage)},
        {"the same file under an older version's name", office.publicKey, kPackage,
         signatureFor(office, package, QStringLiteral("4.13.0.0.zip"))},
        {"another key's", office.publicKey, kPackage,
         signatureFor(GenerateUpdateKeyPair(), package, kPackage)},
        {"no key set", QByteArray(), kPackage, good},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        // The text is the same for each reason and names the package, so the whole sentence can be
        // compared.
        EXPECT_EQ(VerifyUpdatePackage(c.key, package, c.name, c.signature),
                  QStringLiteral("Das Update 4.14.0.0.zip trägt keine gültige Unterschrift der "
                                 "Ligaleitung und wird nicht installiert."));
    }
}

// The league office's side: a key pair (the private key readable by its owner only, never
// overwritten) and the signature the program accepts.
TEST(AdminUpdateKeys, KeygenAndSignUpdateMakeWhatTheProgramAccepts) {
    QTemporaryDir folder;
    const QString key = folder.filePath(QStringLiteral("liga.key"));
    const AdminRun made = admin({QStringLiteral("keygen"), QStringLiteral("--out"), key});
    ASSERT_EQ(made.status, 0) << made.err.toStdString();
    // keygen writes the public key beside the private one, with ".pub" added to the name, and in a
    // form DecodeUpdateKey reads.
    const auto publicKey =
        DecodeUpdateKey(QString::fromLatin1(readBytes(key + QStringLiteral(".pub"))));
    ASSERT_TRUE(publicKey);
    // The output is one finished setting line with the same key as in the .pub file, so it can be
    // copied as it stands.
    EXPECT_EQ(made.out, QStringLiteral("UpdatePublicKey=") +
                            QString::fromLatin1(publicKey->toBase64()) + QLatin1Char('\n'));
    // Qt reports the rights of the owner and of the current user separately. For the owner these
    // four flags mean mode 0600: nothing for the group or others.
    EXPECT_EQ(QFile::permissions(key),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    const QByteArray privateKey = readBytes(key);
    // A second keygen on the same path must fail and leave the bytes alone. A lost private key
    // could not be restored, and programs holding the old public key would refuse packages signed
    // with a new one.
    EXPECT_EQ(admin({QStringLiteral("keygen"), QStringLiteral("--out"), key}).status, 1);
    EXPECT_EQ(readBytes(key), privateKey);

    const QString package = folder.filePath(kPackage);
    writeBytes(package, "PK the new program");
    const AdminRun signed_ =
        admin({QStringLiteral("sign-update"), package, QStringLiteral("--key"), key});
    ASSERT_EQ(signed_.status, 0) << signed_.err.toStdString();
    // Joins both sides: the signature file written by the command line tool, next to the package
    // with ".sig" added, is checked by the function the program uses. An empty text means
    // accepted.
    EXPECT_EQ(VerifyUpdatePackage(*publicKey, package, kPackage,
                                  readBytes(package + QStringLiteral(".sig"))),
              QString());

    // Replaces the key with text that is none; signing must then end with status 1 and a message,
    // not with a signature made from bad bytes.
    writeBytes(key, "kein Schlüssel");
    const AdminRun badKey =
        admin({QStringLiteral("sign-update"), package, QStringLiteral("--key"), key});
    EXPECT_EQ(badKey.status, 1);
    EXPECT_TRUE(badKey.err.contains(QStringLiteral("enthält keinen privaten Schlüssel")))
        << badKey.err.toStdString();
}

// A temporary program folder with a copy of a small program under the running program's name.
class ProgramFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/bin/true"), programPath()));
        oldBytes_ = readBytes(programPath());
        ASSERT_FALSE(oldBytes_.isEmpty());
    }
    ProgramFile program() const { return {folder_.path(), kProgramName, kRunningVersion}; }
    QString programPath() const { return folder_.filePath(kProgramName); }
    QString path(const QString& name) const { return folder_.filePath(name); }

    QTemporaryDir folder_;
    // Packages lie outside the program folder, so they never appear in entriesOf(folder_.path()).
    QTemporaryDir packages_;
    QByteArray oldBytes_;
    // Differs from the copied program in content, which is how the tests tell the new file from
    // the old one.
    const QByteArray newBytes_ = "#!/bin/sh\necho new\n";
};

// The running file moves to the name with "_" (an older one of that name goes first) and the new
// file takes its name; a package without the program moves nothing; a refused package leaves
// the program where it was. The package is deleted in every case.
TEST_F(ProgramFolderTest, UnpackingMovesTheRunningProgramAsideOnlyForANewProgramFile) {
    const QString archive = packages_.filePath(kPackage);

    // A file in the way under the very name the running program is about to be moved to. It must
    // be replaced and must not stop the update.
    writeBytes(path(QStringLiteral("ovilar_")), "left by an earlier update");
    writeZip(archive, {{kProgramName, newBytes_}, {QStringLiteral("Reports/Neu.fr3"), "neu"}});
    UnzipResult result = ExtractUpdatePackage(archive, program());
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(readBytes(programPath()), newBytes_);
    // The moved file holds the bytes of the program that was in place, so the leftover text is
    // gone.
    EXPECT_EQ(readBytes(path(QStringLiteral("ovilar_"))), oldBytes_);
    // The Reports folder did not exist before; unpacking creates it.
    EXPECT_EQ(readBytes(path(QStringLiteral("Reports/Neu.fr3"))), "neu");
    EXPECT_FALSE(QFile::exists(archive));

    // Removed so that a file of this name in the next two steps could only come from a new move.
    QFile::remove(path(QStringLiteral("ovilar_")));
    // Both names begin like the program's but are not equal to it, so a comparison by prefix would
    // wrongly move the program aside.
    writeZip(archive, {{QStringLiteral("ovilar.INI.neu"), "x"}, {QStringLiteral("ovilar2"), "y"}});
    result = ExtractUpdatePackage(archive, program());
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(readBytes(programPath()), newBytes_);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("ovilar_"))));
    EXPECT_FALSE(QFile::exists(archive));

    // The second entry points out of the program folder. The harmless first entry must not take
    // effect either: the program keeps its bytes and no "ovilar_" appears.
    writeZip(archive, {{kProgramName, "evil"}, {QStringLiteral("../../evil"), "evil"}});
    result = ExtractUpdatePackage(archive, program());
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.contains(QStringLiteral("unzulässigen Eintrag")))
        << result.error.toStdString();
    EXPECT_EQ(readBytes(programPath()), newBytes_);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("ovilar_"))));
    EXPECT_FALSE(QFile::exists(archive));
}

// An installed program's folder belongs to the package manager: the update says so and
// changes nothing, without asking any server.
TEST_F(ProgramFolderTest, AnUnwritableProgramFolderIsLeftToThePackageManager) {
    // Port 1 on the local machine stands in for a server. The test expects the refusal before a
    // connection is tried.
    PackageUpdate update(program(), GenerateUpdateKeyPair().publicKey,
                         FtpServer{QStringLiteral("127.0.0.1"), 1}, kProgramUpdateFtpFolder);
    // Asked once while the folder is still writable, so that the later refusal can be put down to
    // the lock alone.
    EXPECT_TRUE(update.refusal().isEmpty());
    // Has to stay alive until the last check, as the folder should be locked during the whole
    // update attempt.
    UnwritableFolder locked(folder_.path());
    if (!locked.active)
        GTEST_SKIP() << "the file system cannot lock the folder";
    EXPECT_TRUE(update.refusal().startsWith(
        QStringLiteral("Das Programm ist über die Paketverwaltung des Systems installiert")));
    QSignalSpy finished(&update, &PackageUpdate::finished);
    update.start({{kPackage, QStringLiteral("01.12.2026"), 10}});
    // No event loop runs between start() and this line, so the signal must have been sent from
    // within start() itself.
    ASSERT_EQ(finished.size(), 1);
    // The signal's first argument is the error text, here the same sentence that refusal()
    // returns. An empty text would stand for success.
    EXPECT_EQ(finished.at(0).at(0).toString(), update.refusal());
    EXPECT_FALSE(update.busy());
    EXPECT_EQ(entriesOf(folder_.path()), QStringList{kProgramName});
}

// An installed program has its read-only data in ../share/ovilar; it is left to the package
// manager even where root could write into its folder.
TEST(ProgramUpdateRefusal, AnInstalledProgramIsLeftToThePackageManager) {
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("bin")));
    // Only the folder counts here; no program file is put into bin.
    const ProgramFile program{root.filePath(QStringLiteral("bin")), kProgramName};
    PackageUpdate update(program, GenerateUpdateKeyPair().publicKey,
                         FtpServer{QStringLiteral("127.0.0.1"), 1}, kProgramUpdateFtpFolder);
    EXPECT_TRUE(update.refusal().isEmpty());
    // Created after the first question to the same object. The answer has to change, so refusal()
    // must look at the disk each time and not keep an earlier result.
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("share/ovilar")));
    EXPECT_TRUE(update.refusal().contains(QStringLiteral("Paketverwaltung")));
}

// The whole update against the league office's FTP server: only a package whose signature
// verifies is installed; otherwise the program and its folder stay as they were.
TEST_F(ProgramFolderTest, OnlyAVerifiedPackageFromTheServerIsInstalled) {
    LeagueServerPeer server({}, {}, kLeagueFtpUser, kLeagueFtpPassword);
    ASSERT_TRUE(server.running());
    const UpdateKeyPair office = GenerateUpdateKeyPair();
    const QString local = packages_.filePath(kPackage);
    writeZip(local, {{kProgramName, newBytes_}});
    const QByteArray package = readBytes(local);
    const QByteArray signature = signatureFor(office, local, kPackage);
    writeBytes(local, package + "x");
    const QByteArray signatureOfAnother = signatureFor(office, local, kPackage);

    const auto run = [&](const QByteArray& offered, const QByteArray& sig,
                         const QString& name = kPackage) {
        const QString servedAs = QStringLiteral("downloads/quenry/") + name;
        server.put(servedAs, offered);
        QFile::remove(server.root() + QLatin1Char('/') + servedAs + QStringLiteral(".sig"));
        if (!sig.isNull())
            server.put(servedAs + QStringLiteral(".sig"), sig);
        PackageUpdate update(program(), office.publicKey, LeagueFtpAccount(server.ftpPort()),
                             kProgramUpdateFtpFolder);
        QSignalSpy finished(&update, &PackageUpdate::finished);
        update.start({{name, QStringLiteral("01.12.2026"), offered.size()}});
        EXPECT_TRUE(!finished.isEmpty() || finished.wait(30000));
        return finished.value(0).value(0).toString();
    };

    const struct {
        const char* what;
        QByteArray signature;
        const char* error;
    } refused[] = {
        {"no signature on the server", QByteArray(), "fehlt die Unterschrift der Ligaleitung"},
        {"the signature of another file", signatureOfAnother, "keine gültige Unterschrift"},
        {"a signature of 200,000 bytes", QByteArray(200000, 'A'),
         "ist größer als die erlaubten 1024 Bytes"},
        {"a signature that is no signature", QByteArray(100, 'A'), "keine gültige Unterschrift"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        const QString error = run(package, c.signature);
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << error.toStdString();
        EXPECT_EQ(readBytes(programPath()), oldBytes_);
        EXPECT_EQ(entriesOf(folder_.path()), QStringList{kProgramName});
    }

    // An older version's package, signed for its own name, is no update for this version.
    writeBytes(local, package);
    const QString older = QStringLiteral("4.13.0.0.zip");
    EXPECT_EQ(run(package, signatureFor(office, local, older), older),
              QStringLiteral("Der Server bietet das Programmupdate 4.13.0.0.zip an; für diese "
                             "Version (4.14.0.0) ist es nicht bestimmt. Es wird nichts geladen."));
    EXPECT_EQ(readBytes(programPath()), oldBytes_);
    EXPECT_EQ(entriesOf(folder_.path()), QStringList{kProgramName});

    // A lookup naming the program file itself: nothing is fetched under that name.
    EXPECT_EQ(run(QByteArray(100, 'x'), QByteArray(), kProgramName),
              QStringLiteral("Der Server bietet das Programmupdate ovilar an; für diese Version "
                             "(4.14.0.0) ist es nicht bestimmt. Es wird nichts geladen."));
    EXPECT_EQ(readBytes(programPath()), oldBytes_);
    EXPECT_EQ(entriesOf(folder_.path()), QStringList{kProgramName});

    EXPECT_EQ(run(package, signature), QString());
    EXPECT_EQ(readBytes(programPath()), newBytes_);
    // The archive gives the program no permissions (as a package made on Windows would); it
    // takes the running file's.
    EXPECT_EQ(QFile::permissions(programPath()),
              QFile::permissions(path(QStringLiteral("ovilar_"))));
    EXPECT_TRUE(QFileInfo(programPath()).isExecutable());
    EXPECT_EQ(readBytes(path(QStringLiteral("ovilar_"))), oldBytes_);
    EXPECT_EQ(entriesOf(folder_.path()), (QStringList{kProgramName, QStringLiteral("ovilar_")}));
}

// What the server offers decides nothing before it is checked: a package larger than any package
// may be is not fetched, and an update ended while its signature arrives (the dialog closed, the
// program ending) leaves neither the package nor any part of it anywhere.
TEST_F(ProgramFolderTest, NothingOfAnUnverifiedPackageIsLeftBehind) {
    MisbehavingFtpPeer server(kLeagueFtpUser, kLeagueFtpPassword, UpdateSignatureName(kPackage));
    ASSERT_GT(server.port, 0);
    const QString local = packages_.filePath(kPackage);
    writeZip(local, {{kProgramName, newBytes_}});
    ASSERT_TRUE(server.put(kPackage, readBytes(local)));
    ASSERT_TRUE(server.put(UpdateSignatureName(kPackage), QByteArray(100, 'A')));
    // Where the downloads are staged, for the length of the test.
    struct StagingPlace {
        StagingPlace() : before(qgetenv("TMPDIR")) {
            qputenv("TMPDIR", QFile::encodeName(folder.path()));
        }
        ~StagingPlace() {
            if (before.isEmpty())
                qunsetenv("TMPDIR");
            else
                qputenv("TMPDIR", before);
        }
        QTemporaryDir folder;
        QByteArray before;
    } staging;
    const QString temporary = staging.folder.path();
    auto update =
        std::make_unique<PackageUpdate>(program(), GenerateUpdateKeyPair().publicKey,
                                        LeagueFtpAccount(server.port), QStringLiteral("/"));

    QSignalSpy finished(update.get(), &PackageUpdate::finished);
    update->start({{kPackage, QStringLiteral("01.12.2026"), 300LL * 1024 * 1024}});
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.at(0).at(0).toString(),
              QStringLiteral("Das Paket 4.14.0.0.zip ist mit 314572800 Bytes größer als die "
                             "erlaubten 268435456 Bytes; es wird nichts geladen."));

    const QString fetchSignature = QStringLiteral("C: RETR ") + UpdateSignatureName(kPackage);
    bool signatureSent = false;
    int signatureBytes = 0;  // blocks of the signature that arrived
    QObject::connect(&update->ftp(), &FtpDownload::status, [&](const QString& text) {
        signatureSent = signatureSent || text == fetchSignature;
    });
    QObject::connect(&update->ftp(), &FtpDownload::progress,
                     [&](qint64, qint64) { signatureBytes += signatureSent ? 1 : 0; });
    update->start({{kPackage, QStringLiteral("01.12.2026"), QFileInfo(local).size()}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return signatureBytes > 0; }, 20000));
    EXPECT_TRUE(update->busy());
    update.reset();  // as when the program ends with the dialog
    EXPECT_TRUE(entriesOf(temporary).isEmpty()) << entriesOf(temporary).join(' ').toStdString();
    EXPECT_EQ(entriesOf(folder_.path()), QStringList{kProgramName});
    EXPECT_EQ(readBytes(programPath()), oldBytes_);
}

}  // namespace

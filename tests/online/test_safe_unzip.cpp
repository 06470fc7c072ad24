/*
 * Unpacks deliberately built zip packages into a throwaway program folder and checks that a bad
 * one is refused without leaving a trace, while a good one arrives complete. A Python script
 * writes the packages once for the whole suite, and each test gets a fresh folder tree to unpack
 * into. After an unpacking the tests compare the result's error or entries, and then a listing of
 * the whole tree, so that stray and temporary files show up as well as missing ones. The limits on
 * entry size, package size and entry count are met both by honest headers and by one that lies.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include "online/safe_unzip.h"

using namespace ovilar;

namespace {

// Builds the test packages with Python's zipfile, which writes whatever name and attributes it
// is given: the bad ones each hold a good entry before the bad one.
const char* const kBuild = R"(
import os, stat, sys, zipfile
d = sys.argv[1]
good = b"4711;Muster Max;17;123;SV Beispiel\r\n"

def make(name, add, method=zipfile.ZIP_DEFLATED):
    with zipfile.ZipFile(os.path.join(d, name), "w", method) as f:
        f.writestr("DAT.1.txt", good)
        add(f)

def link(f):
    info = zipfile.ZipInfo("Reports/link")
    info.create_system = 3
    info.external_attr = (stat.S_IFLNK | 0o777) << 16
    f.writestr(info, "/etc/passwd")

def fifo(f):
    info = zipfile.ZipInfo("pipe")
    info.create_system = 3
    info.external_attr = (stat.S_IFIFO | 0o644) << 16
    f.writestr(info, "")

def zeros(f):
    with f.open("zeros", "w", force_zip64=True) as entry:
        block = bytes(1 << 20)
        for _ in range(1024):
            entry.write(block)

def good_package(f):
    f.writestr("readme.txt", b"neu")
    f.writestr("Reports/", b"")
    f.writestr("Reports/Ergebnisblatt.fr3", b"<report/>")
    program = zipfile.ZipInfo("ovilar")
    program.create_system = 3
    program.external_attr = (stat.S_IFREG | 0o755) << 16
    f.writestr(program, b"\x7fELF")
    f.writestr("Nachrichten\\Info_0_1.rtf", b"{\\rtf1}")

make("dotdot.zip", lambda f: f.writestr("../../evil", b"x"))
make("absolute.zip", lambda f: f.writestr("/abs", b"x"))
make("drive.zip", lambda f: f.writestr("C:\\x", b"x"))
make("backslash.zip", lambda f: f.writestr("Reports\\..\\..\\evil", b"x"))
make("symlink.zip", link)
make("fifo.zip", fifo)
make("bomb.zip", zeros)
make("good.zip", good_package)

# 100 MB of zeros whose headers claim 1000 bytes.
make("lying.zip", lambda f: f.writestr("zeros", bytes(100 << 20)))
data = bytearray(open(os.path.join(d, "lying.zip"), "rb").read())
at = 0
while True:
    at = data.find(b"PK\x03\x04", at)
    if at < 0:
        break
    n = int.from_bytes(data[at + 26:at + 28], "little")
    if data[at + 30:at + 30 + n] == b"zeros":
        data[at + 22:at + 26] = (1000).to_bytes(4, "little")
    at += 4
at = 0
while True:
    at = data.find(b"PK\x01\x02", at)
    if at < 0:
        break
    n = int.from_bytes(data[at + 28:at + 30], "little")
    if data[at + 46:at + 46 + n] == b"zeros":
        data[at + 24:at + 28] = (1000).to_bytes(4, "little")
    at += 4
open(os.path.join(d, "lying.zip"), "wb").write(data)

with zipfile.ZipFile(os.path.join(d, "many.zip"), "w", zipfile.ZIP_STORED) as f:
    for i in range(100000):
        f.writestr("f%d" % i, b"")

whole = open(os.path.join(d, "good.zip"), "rb").read()
open(os.path.join(d, "truncated.zip"), "wb").write(whole[:len(whole) // 2])

make("crc.zip", lambda f: f.writestr("DAT.2.txt", b"A" * 5000), zipfile.ZIP_STORED)
data = bytearray(open(os.path.join(d, "crc.zip"), "rb").read())
at = data.find(b"A" * 5000)
data[at + 2500] = ord("B")
open(os.path.join(d, "crc.zip"), "wb").write(data)
)";

// A folder with the packages beside the program folder, which is where they are unpacked.
class SafeUnzipTest : public ::testing::Test {
protected:
    // Runs once for the suite, since the script packs 1 GiB of zeros and an archive of 100000
    // entries, which every test would otherwise repeat.
    static void SetUpTestSuite() {
        packages_ = new QTemporaryDir;
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"), QString::fromUtf8(kBuild), packages_->path()});
        // False as well when Python cannot be started or takes over two minutes. An exception in
        // the script gives a nonzero exit code, so a half-built set of packages is not used.
        built_ = python.waitForFinished(120000) && python.exitCode() == 0;
        if (!built_)
            std::cerr << python.readAllStandardError().toStdString();
    }
    static void TearDownTestSuite() {
        // Deleting the object also removes the folder with the packages from the disk.
        delete packages_;
        packages_ = nullptr;
    }
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test goes looking for
        // packages that were not built.
        ASSERT_TRUE(built_);
        // The program folder lies two levels down so that an escape stays visible:
        // a/program/../../evil would be `evil` directly in `base_`, where everything() lists it.
        ASSERT_TRUE(QDir(base_.path()).mkpath(QStringLiteral("a/program")));
        program_ = base_.filePath(QStringLiteral("a/program"));
    }
    static QString package(const char* name) {
        return packages_->filePath(QString::fromLatin1(name));
    }
    // Every file and folder below `base_`, relative to it.
    QStringList everything() const {
        QStringList found;
        // Hidden and System bring in dot files, pipes and broken links, which a plain listing
        // would pass over. Links are listed but not followed, so what lies behind one appears only
        // at its real place.
        QDirIterator it(base_.path(),
                        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found << QDir(base_.path()).relativeFilePath(it.next());
        // The iterator promises no order. Sorting goes by character code, so capitals come first
        // and "Reports" stands before "ovilar" in the expected lists.
        found.sort();
        return found;
    }

    static inline QTemporaryDir* packages_ = nullptr;
    static inline bool built_ = false;
    // Fresh for each test, as googletest builds a new fixture object every time; only the packages
    // are shared.
    QTemporaryDir base_;
    QString program_;
};

TEST_F(SafeUnzipTest, ABadEntryRefusesTheWholePackageBeforeAnythingIsWritten) {
    const struct {
        const char* package;
        // Only the beginning of the message. For lying.zip it ends after the archive's name and
        // leaves open which reason is given.
        QString error;
    } cases[] = {
        {"dotdot.zip", QStringLiteral("Das Archiv dotdot.zip enthält den unzulässigen Eintrag "
                                      "\"../../evil\".")},
        {"absolute.zip",
         QStringLiteral("Das Archiv absolute.zip enthält den unzulässigen Eintrag \"/abs\".")},
        {"drive.zip",
         QStringLiteral("Das Archiv drive.zip enthält den unzulässigen Eintrag \"C:\\x\".")},
        {"backslash.zip", QStringLiteral("Das Archiv backslash.zip enthält den unzulässigen "
                                         "Eintrag \"Reports\\..\\..\\evil\".")},
        {"symlink.zip", QStringLiteral("Das Archiv symlink.zip enthält die symbolische "
                                       "Verknüpfung \"Reports/link\".")},
        {"fifo.zip", QStringLiteral("Das Archiv fifo.zip enthält den Sondereintrag \"pipe\".")},
        {"bomb.zip", QStringLiteral("Der Eintrag \"zeros\" des Archivs bomb.zip ist größer als "
                                    "67108864 Bytes.")},
        {"many.zip", QStringLiteral("Das Archiv many.zip enthält 100000 Einträge, mehr als die "
                                    "erlaubten 10000.")},
        // Found only while inflating: the good entry's temporary file goes again.
        {"lying.zip", QStringLiteral("Der Eintrag \"zeros\" des Archivs lying.zip")},
        {"crc.zip", QStringLiteral("Der Eintrag \"DAT.2.txt\" des Archivs crc.zip kann nicht "
                                   "gelesen werden: CRC error")},
        {"truncated.zip",
         QStringLiteral("Das Archiv truncated.zip kann nicht gelesen werden: Not a zip archive")},
    };
    // All cases unpack into the same folder, so whatever one of them left behind would also fail
    // those after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.package);
        const UnzipResult result = SafeUnzip(package(c.package), program_);
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.error.startsWith(c.error)) << result.error.toStdString();
        // A refusal names no entries, not even good ones that were read before the bad one was
        // met.
        EXPECT_TRUE(result.entries.isEmpty());
        EXPECT_EQ(everything(), (QStringList{QStringLiteral("a"), QStringLiteral("a/program")}));
        // One level above `base_`, where the listing does not reach.
        EXPECT_FALSE(QFileInfo::exists(base_.filePath(QStringLiteral("../evil"))));
    }
}

// Many entries each under the entry limit may not add up to more than the package limit: by
// what the headers say, or by what the data inflates to where they lie. The work runs on a
// thread of its own while this thread's event loop runs.
TEST_F(SafeUnzipTest, ThePackageAsAWholeHasALimitToo) {
    // good.zip breaks its limit by its headers, as its first entry alone has 36 bytes against 10
    // allowed. The headers of lying.zip add up to 36 + 1000 = 1036 bytes, far below 52428800, so
    // only counting the inflated bytes can stop it.
    const struct {
        const char* package;
        qint64 maxTotalBytes;
        bool inflates;  // found while inflating 50 MB: the event loop runs meanwhile
    } cases[] = {{"good.zip", 10, false}, {"lying.zip", 50 << 20, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.package);
        UnzipLimits limits;
        // 209715200 bytes, more than the 104857600 that "zeros" really holds, so the entry limit
        // does not step in before the package limit.
        limits.maxEntryBytes = 200 << 20;
        limits.maxTotalBytes = c.maxTotalBytes;
        int ticks = 0;
        QTimer ticking;
        QObject::connect(&ticking, &QTimer::timeout, [&] { ++ticks; });
        // With an interval of 0 the timer fires on each turn of this thread's event loop; a call
        // that blocked the thread would leave `ticks` at 0.
        ticking.start(0);
        const UnzipResult result =
            SafeUnzipWhileTheWindowsRun(package(c.package), program_, limits);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, QStringLiteral("Das Archiv %1 ist entpackt größer als die "
                                               "erlaubten %2 Bytes.")
                                    .arg(QLatin1String(c.package))
                                    .arg(c.maxTotalBytes));
        // Refusing good.zip takes no inflating and may be over before the timer has fired, so
        // nothing is asked of it here.
        if (c.inflates) {
            EXPECT_GT(ticks, 0) << "the event loop ran meanwhile";
        }
        EXPECT_EQ(everything(), (QStringList{QStringLiteral("a"), QStringLiteral("a/program")}));
    }
}

TEST_F(SafeUnzipTest, AGoodPackageIsExtractedWithItsFoldersReplacingOlderFiles) {
    // The old text is longer than the new one on purpose: writing "neu" over it without truncating
    // would leave "neu und länger".
    QFile old(program_ + QStringLiteral("/readme.txt"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("alt und länger");
    old.close();

    const UnzipResult result = SafeUnzip(package("good.zip"), program_);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    // Entry paths come back with links resolved. Where the temporary folder itself lies behind a
    // link, comparing with `program_` would fail.
    const QString root = QFileInfo(program_).canonicalFilePath();
    QStringList names;
    for (const UnzippedEntry& entry : result.entries) {
        names << entry.name;
        EXPECT_EQ(entry.path, root + QLatin1Char('/') + entry.name);
    }
    // Entries keep the archive's order, but their names are normalized: "Reports/" loses its
    // slash, and the backslash in "Nachrichten\Info_0_1.rtf" becomes a slash.
    EXPECT_EQ(names, (QStringList{"DAT.1.txt", "readme.txt", "Reports", "Reports/Ergebnisblatt.fr3",
                                  "ovilar", "Nachrichten/Info_0_1.rtf"}));
    const auto read = [&](const char* name) {
        QFile file(program_ + QLatin1Char('/') + QLatin1String(name));
        // The marker text tells a file that is absent from one that is there but empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    };
    EXPECT_EQ(read("DAT.1.txt"), QByteArray("4711;Muster Max;17;123;SV Beispiel\r\n"));
    EXPECT_EQ(read("readme.txt"), QByteArray("neu"));
    EXPECT_EQ(read("Reports/Ergebnisblatt.fr3"), QByteArray("<report/>"));
    EXPECT_EQ(read("Nachrichten/Info_0_1.rtf"), QByteArray("{\\rtf1}"));
    // The unpacked size: 34 characters and the two of the line end.
    EXPECT_EQ(result.entries.at(0).size, 36);
    EXPECT_TRUE(result.entries.at(2).folder);
    // The archive gives "ovilar" the mode 0755, and its execute bit has to survive unpacking.
    EXPECT_TRUE(QFileInfo(program_ + QStringLiteral("/ovilar")).isExecutable());
    EXPECT_FALSE(QFileInfo(program_ + QStringLiteral("/readme.txt")).isExecutable());
    // "Nachrichten" has no entry of its own in the archive; the folder is created for the file
    // inside it.
    EXPECT_EQ(everything(),
              (QStringList{"a", "a/program", "a/program/DAT.1.txt", "a/program/Nachrichten",
                           "a/program/Nachrichten/Info_0_1.rtf", "a/program/Reports",
                           "a/program/Reports/Ergebnisblatt.fr3", "a/program/ovilar",
                           "a/program/readme.txt"}));
}

TEST_F(SafeUnzipTest, AFolderThatLinksElsewhereCarriesNothingOut) {
    ASSERT_TRUE(QDir(base_.path()).mkdir(QStringLiteral("outside")));
    // The first argument is what the link points to, the second the link itself: "Reports" in the
    // program folder now leads to its neighbour "outside".
    ASSERT_TRUE(QFile::link(base_.filePath(QStringLiteral("outside")),
                            program_ + QStringLiteral("/Reports")));
    const UnzipResult result = SafeUnzip(package("good.zip"), program_);
    EXPECT_FALSE(result.ok);
    // The name alone is acceptable, as the good package shows; what refuses it is the link found
    // on the disk. The compared text stops before the folder's path, which differs from run to
    // run.
    EXPECT_TRUE(
        result.error.startsWith(QStringLiteral("Der Eintrag \"Reports/\" des Archivs "
                                               "good.zip kann nicht in den Ordner")))
        << result.error.toStdString();
    // DAT.1.txt and readme.txt come before "Reports/" in the archive, yet neither is here: a late
    // refusal leaves none of the earlier entries either. A file carried through the link would be
    // listed below "outside".
    EXPECT_EQ(everything(), (QStringList{"a", "a/program", "a/program/Reports", "outside"}));
}

}  // namespace

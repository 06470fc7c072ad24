/*
 * Pins down the helper functions for text, numbers, files, geometry and user input, largely
 * through tables of input and expected result in which the odd rows matter most: they fix
 * rounding, limits and the answer to bad input. The file tests work in a temporary folder that
 * each test gets anew. Functions that show messages or ask for input are not handed a dialog; a
 * ScriptedInteraction created beforehand in the test supplies the answers and records the texts.
 * BusyRecorder does the same for the busy cursor.
 */
#include <gtest/gtest.h>

#include "support/busy_recorder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <climits>
#include <cmath>
#include <numbers>
#include <vector>

#include "common/clock.h"
#include "common/platform.h"
#include "common/utils.h"
#include "support/scripted_interaction.h"
#include "support/small_disk.h"

using namespace ovilar;

namespace {

// Test data is spelled out in code: C strings are UTF-8.
QString U(const char* text) {
    return QString::fromUtf8(text);
}

// Fields are numbered from 1 up to and including count; the result is an ordinary list for
// comparing.
QStringList Fields(const FieldList& list) {
    QStringList result;
    for (int i = 1; i <= list.count; ++i)
        result << list.field(i);
    return result;
}

// Comparing the written length with the content catches short writes. The file is closed when the
// function returns, so callers can check it at once.
bool WriteFile(const QString& path, const QByteArray& content = QByteArray()) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The marker keeps a file that cannot be opened apart from an empty one, which would otherwise
// both give an empty array.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

using test::BusyRecorder;

}  // namespace

// --- SplitFields ------------------------------------------------------------------------------

TEST(SplitFields, SplitsTrimsAndUnquotes) {
    struct Case {
        const char* text;
        char separator;
        QStringList fields;
    };
    // The text is split first, then each field is trimmed and then loses one quote at either end.
    // That order explains "a;b" in quotes: the parts are "a with an opening and b" with a closing
    // quote, and each loses its own. Unlike INI values, the quotes need not form a pair. An empty
    // text still has one field.
    const Case cases[] = {
        {"a;;b", ';', {"a", "", "b"}},
        {"", ';', {""}},
        {"a;", ';', {"a", ""}},
        {" \"x y\" ", ';', {"x y"}},
        {"1\r\n2\r\n", '\r', {"1", "2", ""}},  // the LF after each CR is trimmed away
        {"\t 7 \x01;\x1f", ';', {"7", ""}},    // control characters are trimmed like blanks
        {"\"a;b\"", ';', {"a", "b"}},          // quotes do not protect a separator
        {"\"", ';', {""}},
        {"\"\"x\"\"", ';', {"\"x\""}},  // only one quote goes at either end
        {"x\"", ';', {"x"}},            // a closing quote alone goes as well
        {"SCH=1.5,2", ',', {"SCH=1.5", "2"}},
    };
    for (const Case& c : cases) {
        const FieldList list = SplitFields(U(c.text), QLatin1Char(c.separator));
        EXPECT_EQ(Fields(list), c.fields) << c.text;
    }
}

// Callers may ask for any number without checking count first: 0, the places behind the last field
// and 101, beyond the capacity of 100, all give an empty text.
TEST(SplitFields, SlotsOutsideTheFieldsAreEmpty) {
    const FieldList list = SplitFields(QStringLiteral("a;b"), QLatin1Char(';'));
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(list.field(0), QString());
    EXPECT_EQ(list.field(3), QString());
    EXPECT_EQ(list.field(100), QString());
    EXPECT_EQ(list.field(101), QString());
}

TEST(SplitFields, KeepsTheFirstHundredFields) {
    QStringList numbers;
    for (int i = 1; i <= 150; ++i)
        numbers << QString::number(i);
    // Of 150 fields the last 50 are dropped without an error, and field 100 holds just its own
    // text, not the rest of the line.
    const FieldList list = SplitFields(numbers.join(QLatin1Char(';')), QLatin1Char(';'));
    EXPECT_EQ(list.count, 100);
    EXPECT_EQ(list.field(1), QStringLiteral("1"));
    EXPECT_EQ(list.field(100), QStringLiteral("100"));
}

// --- Text conversions -------------------------------------------------------------------------

TEST(ReplaceChar, ReplacesDeletesOrLeavesAlone) {
    struct Case {
        const char* text;
        QChar from, to;
        const char* expected;
    };
    // Equal from and to must leave the text alone. Deleting with code 0 shortens it: a, CR, LF, b
    // becomes a, CR, b.
    const Case cases[] = {
        {"9.5.1", u'.', u',', "9,5,1"},      {"a;b,c", u';', u' ', "a b,c"},
        {"a\r\nb", u'\n', QChar(0), "a\rb"},  // code 0 deletes
        {"a.b", u'.', u'.', "a.b"},          {"", u'.', u',', ""},
        {"Größe", u'ö', u'o', "Große"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplaceChar(U(c.text), c.from, c.to), U(c.expected)) << c.text;
}

TEST(PadString, CutsOrFillsOnTheSideOfTheSign) {
    struct Case {
        int n;
        const char* text;
        char fill;
        const char* expected;
    };
    // A positive length fills on the right, a negative one on the left. Cutting does not follow
    // the sign: both 2 and -2 keep the beginning, "ab".
    const Case cases[] = {
        {5, "abc", '*', "abc**"}, {-5, "abc", '0', "00abc"}, {2, "abc", '*', "ab"},
        {-2, "abc", '*', "ab"},   {3, "abc", '*', "abc"},    {-1, "", 'x', "x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PadString(c.n, U(c.text), QLatin1Char(c.fill)), U(c.expected)) << c.n;
}

TEST(PadString, ZeroLengthIsRefusedWithAPlainMessage) {
    // The recorder is not passed to PadString, so it has to exist before the call whose message it
    // takes.
    test::ScriptedInteraction port;
    // After the message the text comes back unchanged, neither cut nor emptied.
    EXPECT_EQ(PadString(0, QStringLiteral("abc"), QLatin1Char('*')), QStringLiteral("abc"));
    EXPECT_EQ(port.texts("message"), QStringList{U("Länge 0 ist nicht zulässig")});
    EXPECT_TRUE(port.texts("info").isEmpty());  // no information sound
    EXPECT_EQ(port.beeps, 0);
}

TEST(SafeStrToInt, ValidIntegersOnlyElseZero) {
    struct Case {
        const char* text;
        bool valid;
        int value;
    };
    // The range is that of a 32-bit int, tested at both ends: 2147483647 is valid, one more is not
    // and gives 0 instead of wrapping. Blanks around the number are accepted, but a text of blanks
    // alone is not a number.
    const Case cases[] = {
        {"42", true, 42},
        {"-7", true, -7},
        {"+7", true, 7},
        {" 12 ", true, 12},
        {"2147483647", true, INT_MAX},
        {"-2147483648", true, INT_MIN},
        {"0", true, 0},
        {"2147483648", false, 0},
        {"12a", false, 0},
        {"1,5", false, 0},
        {"1.5", false, 0},
        {"", false, 0},
        {" ", false, 0},
        {"0x10", false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SafeStrToInt(U(c.text)), c.value) << c.text;
        // A start value that no case produces shows that a failed TryStrToInt leaves the variable
        // untouched, whereas SafeStrToInt answers 0. Only the first can tell an entered 0 from a
        // bad entry.
        int value = -99;
        EXPECT_EQ(TryStrToInt(U(c.text), value), c.valid) << c.text;
        EXPECT_EQ(value, c.valid ? c.value : -99) << c.text;
    }
    EXPECT_EQ(SafeIntToStr(INT_MIN), QStringLiteral("-2147483648"));
    EXPECT_EQ(SafeIntToStr(0), QStringLiteral("0"));
}

TEST(ReadMachineFloat, DotAndCommaAreDecimalSeparators) {
    struct Case {
        const char* text;
        long double value;
    };
    // Either sign works as the decimal separator, but only one may occur: "1.234,5" has two and
    // gives 0, not 1234.5. Blanks are allowed around the number but not inside it.
    const Case cases[] = {
        {"9.5", 9.5L},     {"9,5", 9.5L}, {"abc", 0},        {" ", 0},     {"", 0},
        {"-0.25", -0.25L}, {"10", 10},    {" 10.9 ", 10.9L}, {".5", 0.5L}, {"1.234,5", 0},
        {"1.2.3", 0},      {"-", 0},      {"1e2", 100},      {"1 5", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadMachineFloat(U(c.text)), c.value) << c.text;
}

TEST(ReadMachineFloat, KeepsExtendedPrecision) {
    EXPECT_EQ(ReadMachineFloat(QStringLiteral("0.1")), 0.1L);
    // Parsing through double would lose digits, and this line would then find both sides equal. It
    // relies on a long double that is wider than double.
    EXPECT_NE(ReadMachineFloat(QStringLiteral("0.1")), static_cast<long double>(0.1));
}

TEST(ReadUserFloat, GermanSeparatorsWithDotFallback) {
    struct Case {
        const char* text;
        double value;
    };
    // A comma, if there is one, is the decimal separator; only without one does the dot take its
    // place. So "1.5" is 1.5, while "1.234,5" is refused. In contrast to ReadMachineFloat, blanks
    // inside the number are skipped.
    const Case cases[] = {
        {"1,5", 1.5},     {"1.5", 1.5},         // no comma: the dot is the decimal comma
        {"-10,9", -10.9}, {"1 234,5", 1234.5},  // blanks are ignored
        {"1.234,5", 0},                         // with a comma the dot stays and is no number
        {"1.2.3", 0},     {" ", 0},
        {"", 0},          {"x", 0},
        {" 7 ", 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadUserFloat(U(c.text)), c.value) << c.text;
}

TEST(TruncDecimals, CutsTheShortestDecimalText) {
    struct Case {
        int n;
        double x;
        double expected;
    };
    // The cut is made in the decimal text and goes toward zero: -9.96 becomes -9.9, where rounding
    // down would give -10. Asking for more decimals than there are, as for 10.9 with 3, changes
    // nothing.
    const Case cases[] = {
        {1, 9.96, 9.9},
        {1, -9.96, -9.9},
        {1, 10, 10},
        {2, 3.14159, 3.14},
        {0, 9.96, 9},
        {3, 10.9, 10.9},
        {1, 0.7 + 0.1, 0.8},  // 0.7999999999999999
                              // reads as 0,8: no
                              // arithmetic cut to 0,7
        {3, 1.0005, 1.0},
        {2, 1.5e-7, 0},  // cut in plain decimals, not in exponent form
        {1, 1e20, 1e20},
        {1, 123456.78, 123456.7},
    };
    // The result is a long double and 9.9 differs between the two types, so it is brought to
    // double before the exact comparison.
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<double>(TruncDecimals(c.n, c.x)), c.expected) << c.n << " " << c.x;
}

TEST(TruncDecimals, CuttingToZeroGivesNoNegativeZero) {
    const long double cut = TruncDecimals(1, -0.05L);
    EXPECT_EQ(cut, 0);
    // The comparison above also holds for negative zero, which is why the sign is checked
    // separately; a display would otherwise show "-0".
    EXPECT_FALSE(std::signbit(cut));
}

TEST(HexToInt, EightDigitsAtMost) {
    struct Case {
        const char* text;
        int value;
    };
    // "1g" is 1 * 16 + 0 = 16: a wrong character takes up a digit but adds nothing. The limit
    // counts characters, so nine of them give 0 whatever they are, and "FFFFFFFF" fills all 32
    // bits and becomes -1.
    const Case cases[] = {
        {"1g", 16},  // a non-hex character counts as 0
        {"FF", 255},      {"ff", 255},      {"0A", 10}, {"7FFFFFFF", INT_MAX},
        {"FFFFFFFF", -1},  // wraps like a 32-bit integer
        {"123456789", 0}, {"zzzzzzzzz", 0}, {"", 0},    {"zz", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HexToInt(U(c.text)), c.value) << c.text;
        // The overload for bytes must give the same results as the one for text.
        EXPECT_EQ(HexToInt(QByteArray(c.text)), c.value) << c.text;
    }
}

TEST(XorChecksumHex, TwoUpperCaseDigitsOfTheCp1252Bytes) {
    // 0x53 ^ 0x54 is 0x07, and 0x07 ^ 0x41 is 0x46. An empty text leaves the start value 0, still
    // written with two digits.
    EXPECT_EQ(XorChecksumHex("STA"), QStringLiteral("46"));
    EXPECT_EQ(XorChecksumHex(""), QStringLiteral("00"));
    EXPECT_EQ(XorChecksumHex(QByteArray("\x01\xAA", 2)), QStringLiteral("AB"));
    // "ä" is 0xE4 and "€" is 0x80 in cp1252; bytes read as Latin-1 keep their value.
    EXPECT_EQ(XorChecksumHex(U("ä")), QStringLiteral("E4"));
    EXPECT_EQ(XorChecksumHex(U("€")), QStringLiteral("80"));
    // This is the character U+0080, not "€". encodeCp1252 has no byte for it and would give "?"
    // with the checksum 3F, so characters from bytes read as Latin-1 need this path of their own.
    EXPECT_EQ(XorChecksumHex(QString::fromLatin1("\x80")), QStringLiteral("80"));
    // The reader's frame checksum: XorChecksumHex read back with HexToInt.
    EXPECT_EQ(HexToInt(XorChecksumHex("ABR")), 0x51);
}

TEST(FormatByteSize, KilobytesBelowOneMegabyteOf1048575Bytes) {
    struct Case {
        qint64 bytes;
        const char* text;
    };
    // Below 1048575 bytes the size is divided by 1024, from there on by 1048575, so exactly that
    // number is "1 MB". At most two decimals are kept and trailing zeros go: 1000000 / 1024 =
    // 976.5625 gives "976,56". A zero before the comma is left out, hence ",5 KB", and a size that
    // rounds to 0 shows no digits at all.
    const Case cases[] = {
        {1048574, "1.024 KB"},
        {1048575, "1 MB"},
        {512, ",5 KB"},
        {0, " KB"},
        {4, " KB"},  // 0,0039 rounds to nothing
        {10, ",01 KB"},
        {128, ",13 KB"},  // 0,125: a half rounds up
        {1024, "1 KB"},
        {1536, "1,5 KB"},
        {1000000, "976,56 KB"},
        {2097150, "2 MB"},
        {1572862, "1,5 MB"},
        {1048575LL * 1000000, "1.000.000 MB"},
        {-512, "-,5 KB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatByteSize(c.bytes), U(c.text)) << c.bytes;
}

// --- Files and folders ------------------------------------------------------------------------

TEST(ProgramDir, FollowsOvilarHomeWithoutTrailingSeparator) {
    QTemporaryDir dir;
    const QByteArray saved = qgetenv("OVILAR_HOME");
    // Tells a variable that is set but empty from one that is not set, so that the environment can
    // be restored as it was.
    const bool hadHome = qEnvironmentVariableIsSet("OVILAR_HOME");
    qputenv("OVILAR_HOME", (dir.path() + QStringLiteral("/")).toUtf8());
    EXPECT_EQ(ProgramDir(), dir.path());
    // The folder changes within one process, so ProgramDir has to look at the variable on each
    // call. Without it the folder of the executable is used.
    qunsetenv("OVILAR_HOME");
    EXPECT_EQ(ProgramDir(), QCoreApplication::applicationDirPath());
    if (hadHome)
        qputenv("OVILAR_HOME", saved);
}

TEST(IncludeBackslash, AddsTheSeparatorThePathUses) {
    struct Case {
        const char* path;
        const char* expected;
    };
    // The separator follows the path itself and not the system the test runs on, because a
    // database path may name a server of another kind. "srv:C:" has no separator yet, but the
    // drive letter calls for a backslash. An empty path stays empty; with a slash added it would
    // mean the root folder.
    const Case cases[] = {
        {"", ""},
        {"/srv/db", "/srv/db/"},
        {"/srv/db/", "/srv/db/"},
        {"srv:/var/lib/firebird", "srv:/var/lib/firebird/"},
        {"srv:C:\\Daten", "srv:C:\\Daten\\"},
        {"srv:C:\\Daten\\", "srv:C:\\Daten\\"},
        {"srv:C:", "srv:C:\\"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IncludeBackslash(U(c.path)), U(c.expected)) << c.path;
}

TEST(FileNameWithoutExt, CutsAtTheFirstOccurrenceOfTheExtension) {
    struct Case {
        const char* name;
        const char* expected;
    };
    // The extension runs from the last dot of the file name, and the cut is made where that text
    // first occurs. For "a.mld.mld" the extension is ".mld" and its first occurrence is at index
    // 1, which leaves "a". In ".profile" the whole name is the extension.
    const Case cases[] = {
        {"x.mld", "x"},
        {"C:\\M\\1_2_3.mld", "C:\\M\\1_2_3"},
        {"/tmp/a.tar.gz", "/tmp/a.tar"},
        {"noext", "noext"},
        {"/a.b/c", "/a.b/c"},  // a dot in the folder is no extension
        {"a.mld.mld", "a"},    // cut at the first ".mld"
        {".profile", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileNameWithoutExt(U(c.name)), U(c.expected)) << c.name;
}

class FileTest : public ::testing::Test {
protected:
    // Gives a full path and creates nothing, so it serves for missing files as well.
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

// The function only looks for a free name and does not reserve it: each file has to be created
// here before the next number comes up. The number goes before the extension, or at the end if
// there is none.
TEST_F(FileTest, UniqueFileNameCountsUpToTheFirstFreeName) {
    const QString name = path(QStringLiteral("x.mld"));
    EXPECT_EQ(UniqueFileName(name), name);
    ASSERT_TRUE(WriteFile(name));
    EXPECT_EQ(UniqueFileName(name), path(QStringLiteral("x(1).mld")));
    ASSERT_TRUE(WriteFile(path(QStringLiteral("x(1).mld"))));
    EXPECT_EQ(UniqueFileName(name), path(QStringLiteral("x(2).mld")));

    ASSERT_TRUE(WriteFile(path(QStringLiteral("plain"))));
    EXPECT_EQ(UniqueFileName(path(QStringLiteral("plain"))), path(QStringLiteral("plain(1)")));
}

TEST(WholeFile, AFullDiskLeavesTheOldFileAndNoHalfFile) {
    // A file system of its own that can be filled up without harm to the real disk.
    test::SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a small tmpfs takes root";
    const QString file = disk.filePath(QStringLiteral("ovilar.INI"));
    // An empty text means success; a failure is returned as a message for the user.
    ASSERT_EQ(WriteWholeFile(file, "[Einstellungen]\r\nHint=1\r\n"), QString());
    disk.fill();
    // The new content does not fit any more. The old file must survive whole, so it may not be
    // emptied or overwritten before the new content is completely on disk.
    const QString error = WriteWholeFile(file, QByteArray(2000, 'y'));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Die Datei %1 kann nicht geschrieben werden")
                                     .arg(QDir::toNativeSeparators(file))))
        << error.toStdString();
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("[Einstellungen]\r\nHint=1\r\n"));
    EXPECT_EQ(disk.entries(), QStringList{QStringLiteral("ovilar.INI")}) << "no temporary file";
}

// -1 stands for "no such file" and is different from the 0 of an empty one. A folder has no size
// here and counts as missing.
TEST_F(FileTest, GetFileSize64OfFilesAndMissingFiles) {
    ASSERT_TRUE(WriteFile(path(QStringLiteral("a")), QByteArray(1234, 'x')));
    ASSERT_TRUE(WriteFile(path(QStringLiteral("empty"))));
    EXPECT_EQ(GetFileSize64(path(QStringLiteral("a"))), 1234);
    EXPECT_EQ(GetFileSize64(path(QStringLiteral("empty"))), 0);
    EXPECT_EQ(GetFileSize64(path(QStringLiteral("missing"))), -1);
    EXPECT_EQ(GetFileSize64(dir.path()), -1);
}

TEST_F(FileTest, GetFileDateIsTheModificationTime) {
    const QString name = path(QStringLiteral("a.txt"));
    ASSERT_TRUE(WriteFile(name, "x"));
    const QDateTime stamp(QDate(2021, 3, 4), QTime(5, 6, 7));
    {
        // The inner block closes the file before its date is read, so that closing cannot
        // interfere with the time just set.
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    EXPECT_EQ(GetFileDate(name), stamp);

    // 1 January 1900 at midnight is the answer for anything that cannot be opened, so callers have
    // to know this date as "no date".
    const QDateTime never(QDate(1900, 1, 1), QTime(0, 0, 0));
    EXPECT_EQ(GetFileDate(path(QStringLiteral("missing"))), never);
    EXPECT_EQ(GetFileDate(dir.path()), never);  // a folder cannot be opened as a file
}

TEST_F(FileTest, AppendLogLineAppendsStampedCp1252Lines) {
    const QString log = path(QStringLiteral("SAM4000Error.txt"));
    ASSERT_TRUE(WriteFile(log, "old\r\n"));
    // The text is written as it is, with its blank and inner line break; only the start of the
    // entry gets a time stamp, so one entry may cover two lines in the log.
    EXPECT_TRUE(AppendLogLine(log, U("Checksumme Fehler \r\nErrechnet=4F"),
                              QDateTime(QDate(2024, 2, 3), QTime(4, 5, 6))));
    EXPECT_TRUE(AppendLogLine(log, U("Größe"), QDateTime(QDate(2024, 12, 31), QTime(23, 59, 58))));
    // The earlier content comes first and unchanged. Line ends are CR LF and the umlauts single
    // cp1252 bytes, whatever the system.
    EXPECT_EQ(ReadFile(log), QByteArray("old\r\n"
                                        "03.02.2024 04:05:06 Checksumme Fehler \r\nErrechnet=4F\r\n"
                                        "31.12.2024 23:59:58 Gr\xF6\xDF"
                                        "e\r\n"));
}

TEST_F(FileTest, AppendLogLineCreatesTheFileOrReportsFailure) {
    const QString log = path(QStringLiteral("new.txt"));
    EXPECT_TRUE(AppendLogLine(log, QStringLiteral("x"), TestClock().now()));
    EXPECT_TRUE(ReadFile(log).endsWith(" x\r\n"));
    // 19 characters for the date and time, then a blank, the "x", CR and LF.
    EXPECT_EQ(ReadFile(log).size(), 19 + 4);

    // The log file is created when needed, but its folder is not, and failure is told by the
    // return value alone.
    EXPECT_FALSE(AppendLogLine(path(QStringLiteral("missing/log.txt")), QStringLiteral("x"),
                               TestClock().now()));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("missing/log.txt"))));
    EXPECT_FALSE(AppendLogLine(dir.path(), QStringLiteral("x"), TestClock().now()));
    // The write itself may only fill a buffer, so the error can appear as late as the flush.
    // Returning true after a successful open would not be enough.
    if (QFile::exists(QStringLiteral("/dev/full"))) {  // accepts the open, fails the write
        EXPECT_FALSE(
            AppendLogLine(QStringLiteral("/dev/full"), QStringLiteral("x"), TestClock().now()));
    }
}

class ListFilesTest : public FileTest {
protected:
    // Builds a tree with traps: "folder.txt" is a folder whose name fits the mask and must not be
    // listed, "b.TXT" differs in case, and one file is hidden. If an assertion fails here, the
    // framework does not run the test body.
    void SetUp() override {
        QDir root(dir.path());
        ASSERT_TRUE(root.mkpath(QStringLiteral("sub/deep")));
        ASSERT_TRUE(root.mkpath(QStringLiteral("sub2")));
        ASSERT_TRUE(root.mkpath(QStringLiteral("folder.txt")));
        for (const char* name : {"a.txt", "b.TXT", "c.dat", "noext", ".hidden.txt", "sub/d.txt",
                                 "sub/deep/e.txt", "sub2/f.txt", "sub2/g.dat"})
            ASSERT_TRUE(WriteFile(path(QString::fromLatin1(name))));
    }

    // The order within a folder depends on the file system, so lists are compared in sorted form.
    static QStringList sorted(QStringList list) {
        list.sort();
        return list;
    }
};

TEST_F(ListFilesTest, MatchesMasksLikeTheFileSystemDialogs) {
    struct Case {
        const char* mask;
        QStringList names;
    };
    // "*.*" finds all files, also "noext" without a dot, and "noext.*" finds it too. A plain
    // pattern match would demand the dot.
    const Case cases[] = {
        {"*.txt", {".hidden.txt", "a.txt", "b.TXT"}},  // hidden files count, case does not
        {"*.*", {".hidden.txt", "a.txt", "b.TXT", "c.dat", "noext"}},
        {"*", {".hidden.txt", "a.txt", "b.TXT", "c.dat", "noext"}},
        {"?.txt", {"a.txt", "b.TXT"}},
        {"noext.*", {"noext"}},
        {"*.xyz", {}},
    };
    for (const Case& c : cases) {
        QStringList list;
        // The last two arguments are whether to enter sub-folders and whether to give bare names
        // instead of full paths. The result says whether anything was found.
        const bool found = ListFiles(dir.path(), QString::fromLatin1(c.mask), list, false, true);
        EXPECT_EQ(found, !c.names.isEmpty()) << c.mask;
        EXPECT_EQ(sorted(list), c.names) << c.mask;
    }
}

TEST_F(ListFilesTest, RecursesDepthFirstWithFullPaths) {
    QStringList list{QStringLiteral("kept")};
    EXPECT_TRUE(ListFiles(dir.path(), QStringLiteral("*.txt"), list, true, false));
    // One entry that was there before and six matches.
    ASSERT_EQ(list.size(), 7);
    EXPECT_EQ(list.takeFirst(), QStringLiteral("kept"));  // appended, not replaced
    const QString root = dir.path() + QLatin1Char('/');
    EXPECT_EQ(sorted(list),
              sorted({root + ".hidden.txt", root + "a.txt", root + "b.TXT", root + "sub/d.txt",
                      root + "sub/deep/e.txt", root + "sub2/f.txt"}));
    // A folder's files come before its sub-folders, and a sub-folder is walked to the end
    // before its next sibling.
    const auto at = [&](const char* name) { return list.indexOf(root + QLatin1String(name)); };
    for (const char* top : {"a.txt", "b.TXT", ".hidden.txt"})
        EXPECT_LT(at(top), std::min(at("sub/d.txt"), at("sub2/f.txt"))) << top;
    EXPECT_LT(at("sub/d.txt"), at("sub/deep/e.txt"));
    const qsizetype sibling = at("sub2/f.txt");
    // Either sibling may be visited first. What is ruled out is "sub2" turning up between a file
    // of "sub" and one of "sub/deep".
    EXPECT_TRUE(sibling < at("sub/d.txt") || sibling > at("sub/deep/e.txt"));

    QStringList names;
    // A start folder with a closing slash works as well. With bare names "g.dat" no longer tells
    // that it came from "sub2".
    EXPECT_TRUE(
        ListFiles(dir.path() + QLatin1Char('/'), QStringLiteral("*.dat"), names, true, true));
    EXPECT_EQ(sorted(names), sorted({"c.dat", "g.dat"}));
}

TEST_F(ListFilesTest, InvalidStartFolderRaisesAndRestoresTheCursor) {
    // Three kinds of bad start: a folder that does not exist, a file, and an empty path, which
    // must not be taken for the current folder.
    for (const QString& start :
         {path(QStringLiteral("missing")), path(QStringLiteral("a.txt")), QString()}) {
        BusyRecorder busy;
        QStringList list;
        try {
            ListFiles(start, QStringLiteral("*.*"), list, true, false);
            // Reached only if the call returns normally; without it a missing error would pass
            // unnoticed.
            ADD_FAILURE() << "no error for " << start.toStdString();
        } catch (const UtilError& e) {
            EXPECT_EQ(e.message(), U("Ungültiges Startverzeichnis"));
        }
        // The cursor must be restored although the function is left by an exception.
        EXPECT_EQ(busy.calls, (std::vector<bool>{true, false}));
        EXPECT_TRUE(list.isEmpty());
    }
}

// --- Geometry ---------------------------------------------------------------------------------

TEST(MedianOfIntegers, MiddleValueOrTruncatedMean) {
    struct Case {
        QList<int> values;
        int median;
    };
    // With an even count the two middle values are averaged: 1, 9, 3, 7 sorts to 1, 3, 7, 9 and
    // gives (3 + 7) / 2 = 5. The mean of -2 and -5 is -3.5 and becomes -3. Two times INT_MAX does
    // not fit into an int, so the sum needs a wider type. An empty list gives 0.
    const Case cases[] = {
        {{5}, 5},
        {{1, 9, 3, 7}, 5},
        {{2, 5}, 3},
        {{-2, -5}, -3},  // cut toward zero, not down
        {{3, 1, 2}, 2},
        {{7, 7, 1, 100}, 7},
        {{INT_MAX, INT_MAX}, INT_MAX},  // no overflow in the sum
        {{INT_MIN, INT_MAX}, 0},
        {{}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MedianOfIntegers(c.values), c.median) << c.values.size();
}

TEST(AngleOfPoints, CounterClockwiseOnTheScreenFromTheFirstPoint) {
    struct Case {
        long double x1, y1, x2, y2, angle;
    };
    // Screen y grows downward, so the point (0, 1) lies below the origin and has the angle 270.
    // Two equal points have no direction and give 180 by convention.
    const Case cases[] = {
        {0, 0, 1, 0, 0},     {0, 0, 0, 1, 270},   {0, 0, -1, 0, 180}, {0, 0, 0, -1, 90},
        {0, 0, 0, 0, 180},   {0, 0, 1, 1, 315},   {0, 0, 1, -1, 45},  {10, 10, 11, 10, 0},
        {10, 10, 10, 5, 90}, {0, -0.0L, 1, 0, 0},  // a negative zero must not give 360
    };
    for (const Case& c : cases)
        EXPECT_NEAR(static_cast<double>(AngleOfPoints(c.x1, c.y1, c.x2, c.y2)),
                    static_cast<double>(c.angle), 1e-12)
            << c.x2 << "," << c.y2;
    // Goes round the circle in steps of half a degree; the sine is negated because y points down.
    // 0 is allowed and 360 is not, which rounding close to a full turn could otherwise produce.
    for (int step = 0; step < 720; ++step) {
        const long double t = step * std::numbers::pi_v<long double> / 360;
        const long double angle = AngleOfPoints(0, 0, std::cos(t), -std::sin(t));
        EXPECT_GE(angle, 0);
        EXPECT_LT(angle, 360);
    }
}

TEST(ArrowHead, CornersAroundThePointRoundedHalfToEven) {
    struct Case {
        QPoint p;
        double a, w, length;
        QPolygon expected;
    };
    // Trace of the first row: the tip is 14 to the right of the point, 114. From there both sides
    // run back 28 pixels at half the opening, 12.5 degrees: 28 * cos = 27.3 gives 27 and 28 * sin
    // = 6.06 gives 6, hence (87, 106) and (87, 94). The offsets are rounded by themselves and
    // taken from the rounded tip: with length 2.5 that is 2 - 5 = -3.
    const Case cases[] = {
        // The target view's arrow: 28 pixels long, P in the middle, pointing right or up.
        {{100, 100}, 0, 25, 14, QPolygon({{114, 100}, {87, 106}, {87, 94}})},
        {{100, 100}, 90, 25, 14, QPolygon({{100, 86}, {106, 113}, {94, 113}})},
        {{100, 100}, 180, 25, 14, QPolygon({{86, 100}, {113, 94}, {113, 106}})},
        // Halves go to the even neighbour: 2,5 -> 2, 3,5 -> 4, 1,25 -> 1 and 2,5 -> 2.
        {{0, 0}, 0, 0, 2.5, QPolygon({{2, 0}, {-3, 0}, {-3, 0}})},
        {{0, 0}, 0, 0, 3.5, QPolygon({{4, 0}, {-3, 0}, {-3, 0}})},
        {{0, 0}, 0, 0, 1.25, QPolygon({{1, 0}, {-1, 0}, {-1, 0}})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ArrowHeadPolygon(c.p, c.a, c.w, c.length), c.expected) << c.a << " " << c.length;
}

TEST(ArrowHead, DrawFillsTheTriangleWithTheColour) {
    QImage image(60, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Without an outline only the filled area is checked.
    painter.setPen(Qt::NoPen);
    DrawArrowHead(painter, QPoint(30, 30), QColor(0, 0, 255), 0, 25, 14);
    // The painter keeps the new brush after the call, so a caller that needs its own has to set it
    // again. This is read before end, which resets the painter.
    EXPECT_EQ(painter.brush().color(), QColor(0, 0, 255));
    // Painting has to be finished before the pixels are read.
    painter.end();
    // The tip is at x = 44. At x = 38 the triangle reaches only about 1 pixel to each side of the
    // axis, so the pixel is taken on the axis itself.
    EXPECT_EQ(image.pixelColor(38, 30), QColor(0, 0, 255));  // inside, toward the tip
    EXPECT_EQ(image.pixelColor(30, 10), QColor(Qt::white));  // outside the opening
    EXPECT_EQ(image.pixelColor(50, 30), QColor(Qt::white));  // beyond the tip
}

// --- Interaction ------------------------------------------------------------------------------

TEST(InputNumber, GoesThroughTheInteractionPort) {
    test::ScriptedInteraction port;
    // The number and the answer are set separately, so that a number can be typed in and the
    // dialog still be cancelled.
    port.numbers = {12};
    port.answers = {Interaction::Answer::Cancel};
    int value = 5;
    EXPECT_EQ(InputNumber(U("Schusszahl der nächsten Scheibe bestimmen"),
                          QStringLiteral("Geben Sie die Schusszahl ein"), value),
              Interaction::Answer::Cancel);
    // Callers must look at the answer before they use the number: after Cancel the variable holds
    // the typed 12 and no longer the 5 it came with.
    EXPECT_EQ(value, 12);  // copied back even on Cancel
    EXPECT_EQ(port.texts("input"), QStringList{U("Schusszahl der nächsten Scheibe bestimmen")});
}

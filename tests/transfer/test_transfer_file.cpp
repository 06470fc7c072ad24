/*
 * Checks the path of a match report from the database to what gets sent: report to .mld text, text
 * to file, files to zip package, plus the mail subject. Most tests store a report, set the next
 * send number, read the report back and compare exact bytes, because encoding, padding and line
 * ends are part of the format. The send number comes from a counter in the database that moves on
 * with each written file, so the order of writes decides which number a file carries. Packing
 * consumes the files it is given, so their contents have to be read beforehand.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <clocale>
#include <string>

#include <zip.h>

#include "common/utils.h"
#include "support/files.h"
#include "transfer/transfer_file.h"
#include "transfer_season.h"
#include "zip_entries.h"

using namespace ovilar;

namespace {

// gtest builds a new fixture for each test, so send numbers and folder contents do not carry over
// from one test to the next.
class TransferFile : public ::testing::Test {
protected:
    TransferReport read(int id) {
        const std::optional<TransferReport> report = ReadTransferReport(club.season.dm, id);
        // This expectation is not fatal: a failed read is recorded and the test goes on with an
        // empty report instead of dereferencing an empty optional.
        EXPECT_TRUE(report.has_value());
        return report.value_or(TransferReport());
    }
    // Splitting at LF leaves an empty piece after the final line end; it is taken off first, so a
    // missing last line break shows up here. The CR is then checked and cut from each line, and
    // callers compare plain text.
    QList<QByteArray> linesOf(const QString& path) {
        QList<QByteArray> lines = test::readBytes(path).split('\n');
        EXPECT_EQ(lines.takeLast(), QByteArray()) << "the last line ends with CR LF too";
        for (QByteArray& line : lines) {
            EXPECT_TRUE(line.endsWith('\r'));
            line.chop(1);
        }
        return lines;
    }

    test::ClubSeason club;
};

TEST_F(TransferFile, TheExampleReportIsWrittenByteForByteUnderAGermanLocale) {
    test::ReportInput input;
    input.rows = test::ExampleRows();
    const int id = club.addReport(input);
    club.setNextSendNumber(311);

    const QString path = WriteTransferFile(club.season.dm, club.context(), read(id));

    EXPECT_EQ(path, club.folder.path() + QStringLiteral("/2016_123_1.mld"));
    // Comparing raw bytes rather than decoded text also covers the code page and the line ends.
    EXPECT_EQ(test::readBytes(path),
              test::readBytes(QStringLiteral(TRANSFER_FIXTURES "/2016_123_1.mld")));
}

TEST_F(TransferFile, AnEnglishLocaleWritesTheRingsWithAPoint) {
    test::ReportInput input;
    input.rows = test::ExampleRows();
    const int id = club.addReport(input);
    club.setNextSendNumber(311);
    TransferContext context = club.context();
    context.numberLocale = QLocale(QLocale::English, QLocale::UnitedStates);

    const QString path = WriteTransferFile(club.season.dm, context, read(id));

    QByteArray expected = test::readBytes(QStringLiteral(TRANSFER_FIXTURES "/2016_123_1.mld"));
    // The fixture is reused with just the decimal separators swapped, so any other effect of the
    // number locale on the file fails the test.
    expected.replace("371,0", "371.0").replace("365,5", "365.5");
    EXPECT_EQ(test::readBytes(path), expected);
}

TEST_F(TransferFile, RingsAreRightAlignedInEightCharactersWithOneDecimal) {
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    struct Case {
        double ringe;
        const char* german;
        const char* english;
    };
    // The C library's number format plays no part (de_DE.UTF-8 writes "385,7" by itself).
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    for (const char* numeric : {"C", "de_DE.UTF-8"}) {
        if (!std::setlocale(LC_NUMERIC, numeric))
            continue;  // the machine lacks that locale
        // 385.7 takes five characters and gets three leading spaces. 1234567.8 needs nine, more
        // than the width, and is written in full rather than cut.
        for (const Case& c :
             {Case{385.7, "   385,7", "   385.7"}, Case{95, "    95,0", "    95.0"},
              Case{0, "     0,0", "     0.0"}, Case{1234567.8, "1234567,8", "1234567.8"}}) {
            EXPECT_EQ(FormatRings(c.ringe, german), QLatin1String(c.german)) << c.ringe;
            EXPECT_EQ(FormatRings(c.ringe, english), QLatin1String(c.english))
                << c.ringe << " " << numeric;
        }
    }
    // The C locale is process-wide, so it is put back for the tests that follow.
    std::setlocale(LC_NUMERIC, previous.c_str());
}

TEST_F(TransferFile, MarkedFieldsAreCleanedAndOthersWrittenAsStored) {
    test::ReportInput input;
    input.heim = QStringLiteral("SV; Beispiel, 1");  // team names are not cleaned
    input.unterzeichnet = QStringLiteral("Meier; Hans");
    input.bemerkung = QStringLiteral("Stand 3 defekt;\r\nErsatz, Stand 4\nÜbertrag ok");
    test::ShooterRow semicolonName{QStringLiteral("H"), 472, 385.7};
    // The null ring value is written as 0,0 and the unknown pass gives an empty name field, so the
    // row keeps its column count.
    test::ShooterRow unknownPass{QStringLiteral("G"), 999999, QVariant()};  // no PAESSE row
    unknownPass.st = QStringLiteral("N");
    input.rows = {semicolonName, unknownPass};
    const int id = club.addReport(input);
    club.setNextSendNumber(40);

    const QList<QByteArray> lines =
        linesOf(WriteTransferFile(club.season.dm, club.context(), read(id)));

    ASSERT_EQ(lines.size(), 3);
    // Semicolons and commas turn into spaces, and the space after them stays: "Meier; Hans"
    // becomes "Meier  Hans". CR LF gives one space while a lone LF vanishes, so "4\nÜ" ends up as
    // "4Ü". The literal is split after \xDC because the "be" that follows would be read as more
    // hex digits.
    EXPECT_EQ(lines[0], QByteArray("SV Beispiel;123;Meier  Hans;1;14.10.2016;57;SV; Beispiel, 1;"
                                   "SG Nord 2;N;N;40;Prg:4.14.0.0;Daten:11;Stand 3 defekt  "
                                   "Ersatz  Stand 4\xDC"
                                   "bertrag ok"));
    EXPECT_EQ(lines[1], QByteArray("H;472;Gro\xDF  J\xF6rg  Jr.;   385,7;N;J;J;N;"));
    EXPECT_EQ(lines[2], QByteArray("G;999999;;     0,0;N;N;J;N;"));
    // Shooter rows end with a semicolon, so eight separators mean eight fields, the empty name
    // included.
    EXPECT_EQ(lines[2].count(';'), 8);
}

TEST_F(TransferFile, CharactersWithoutACp1252ByteBecomeQuestionMarks) {
    EXPECT_EQ(SanitizeField(QStringLiteral("a\r\nb")), QStringLiteral("a b"));
    TransferReport report;
    report.unterzeichnet = QStringLiteral("Łukasz € ü");
    TransferContext context = club.context();
    const QByteArray bytes = FormatTransferFile(context, report, 1);
    // The euro sign tells the code pages apart: cp1252 has it at 0x80, Latin-1 lacks it. Ł exists
    // in neither and becomes a question mark.
    EXPECT_TRUE(bytes.contains(QByteArray(";?ukasz \x80 \xFC;"))) << bytes.toStdString();
}

TEST_F(TransferFile, AReportWithoutRowsHasTheHeaderLineOnly) {
    const int id = club.addReport(test::ReportInput());
    const QList<QByteArray> lines =
        linesOf(WriteTransferFile(club.season.dm, club.context(), read(id)));
    ASSERT_EQ(lines.size(), 1);
    // Unlike shooter rows, the header has no closing semicolon: 13 separators make 14 fields.
    EXPECT_EQ(lines[0].count(';'), 13);
}

TEST_F(TransferFile, TwoReportsOfOneRoundGetTwoNamesDifferentNumbersAndOnePackage) {
    test::ReportInput first;
    first.rows = test::ExampleRows();
    test::ReportInput second = first;
    second.heim = QStringLiteral("SV Beispiel 2");
    const int a = club.addReport(first);
    const int b = club.addReport(second);
    club.setNextSendNumber(311);
    const TransferContext context = club.context();

    const QString fileA = WriteTransferFile(club.season.dm, context, read(a));
    // Written while the first file is still in the folder, which is why this one gets "(1)" in its
    // name.
    const QString fileB = WriteTransferFile(club.season.dm, context, read(b));
    const QByteArray bytesA = test::readBytes(fileA);
    const QByteArray bytesB = test::readBytes(fileB);
    EXPECT_TRUE(bytesA.contains(";311;"));
    EXPECT_TRUE(bytesB.contains(";312;"));

    const QString package = TransferPackagePath(context);
    EXPECT_EQ(package, club.folder.path() + QStringLiteral("/2016_123.zip"));
    // The leftover is not a valid zip, so packing has to replace it; opening it to add entries
    // would fail.
    test::writeBytes(package, "left from an earlier send");
    ASSERT_TRUE(BuildTransferPackage({fileA, fileB}, package));

    EXPECT_EQ(club.folderEntries(), QStringList{QStringLiteral("2016_123.zip")})
        << "the transfer files are gone, only the package remains";
    const QMap<QString, test::ZipEntry> entries = test::ReadZipEntries(package);
    // QMap sorts its keys, and "(" comes before "." in that order, so the second file is listed
    // first.
    ASSERT_EQ(entries.keys(),
              (QStringList{QStringLiteral("2016_123_1(1).mld"), QStringLiteral("2016_123_1.mld")}));
    EXPECT_EQ(entries[QStringLiteral("2016_123_1.mld")].bytes, bytesA);
    EXPECT_EQ(entries[QStringLiteral("2016_123_1(1).mld")].bytes, bytesB);
    for (const test::ZipEntry& entry : entries)
        EXPECT_EQ(entry.method, ZIP_CM_DEFLATE);
}

TEST_F(TransferFile, AFailedSendStillUsesUpItsNumbers) {
    const int id = club.addReport(test::ReportInput());
    club.setNextSendNumber(5);
    const TransferContext context = club.context();
    // Deleting the file stands in for a failed send. It carried number 5, and the next write takes
    // 6 instead of reusing it.
    QFile::remove(WriteTransferFile(club.season.dm, context, read(id)));
    EXPECT_TRUE(
        test::readBytes(WriteTransferFile(club.season.dm, context, read(id))).contains(";6;"));
}

TEST_F(TransferFile, WriteAndPackErrorsRaiseAndLeaveNothingHalfWritten) {
    const int id = club.addReport(test::ReportInput());
    TransferContext context = club.context();
    test::writeBytes(club.folder.path() + QStringLiteral("/plain-file"), "x");
    // A path below a plain file can neither be created nor opened, which forces the write error
    // without relying on permissions.
    context.folder = club.folder.path() + QStringLiteral("/plain-file/below");
    EXPECT_THROW(WriteTransferFile(club.season.dm, context, read(id)), UtilError);

    // An old package that cannot be deleted (here: a folder of that name) stops the packing.
    context = club.context();
    const QString file = WriteTransferFile(club.season.dm, context, read(id));
    const QString package = TransferPackagePath(context);
    // The subfolder keeps the package folder from being empty, so a simple delete of that path
    // fails.
    ASSERT_TRUE(QDir().mkpath(package + QStringLiteral("/locked")));
    EXPECT_THROW(BuildTransferPackage({file}, package), UtilError);
    EXPECT_TRUE(QFile::exists(file)) << "the transfer file stays for the next send";

    // A file that vanished before packing: no package at all.
    QDir(package).removeRecursively();
    EXPECT_THROW(BuildTransferPackage({file + QStringLiteral(".missing")}, package), UtilError);
    EXPECT_FALSE(QFile::exists(package));
}

TEST_F(TransferFile, TheSubjectCarriesPrefixClubAndTheCleanedSeason) {
    const TransferContext context = club.context();
    // The prefix is passed through unchanged, while commas separate the parts of the subject, so
    // the season name must not bring its own.
    EXPECT_EQ(BuildMailSubject(QStringLiteral("RWK-Meldung"), context),
              QStringLiteral("RWK-Meldung,123,[RWK Luftgewehr  Kreisliga,4711,2016]"));
    EXPECT_EQ(BuildMailSubject(QStringLiteral("----Test-Email----"), context),
              QStringLiteral("----Test-Email----,123,[RWK Luftgewehr  Kreisliga,4711,2016]"));
}

}  // namespace

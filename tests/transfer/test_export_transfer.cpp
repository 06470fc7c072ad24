/*
 * Runs the admin program's export-transfer command on a season file and checks its exit status,
 * its output and the zip package it leaves. Each test fills the season through its own connection
 * and then disconnects, since the command has to open the same file. The tests also hold the
 * command to its limits: it draws send numbers but marks no report as sent, and a failed write
 * leaves an earlier package untouched.
 */
#include <gtest/gtest.h>

#include "support/admin_run.h"
#include "support/files.h"
#include "support/small_disk.h"
#include "transfer_season.h"
#include "zip_entries.h"

using namespace ovilar;

namespace {

using test::admin;
using test::AdminRun;

TEST(ExportTransfer, WritesTheOpenReportsPackageWithoutSendingOrMarking) {
    test::ClubSeason club;
    test::ReportInput input;
    input.rows = test::ExampleRows();
    club.addReport(input);
    input.round = 2;
    input.day = QDate(2016, 10, 28);
    const int second = club.addReport(input);
    club.season.dm.Disconnect();  // the embedded engine opens the file for one process only
    const QStringList base = {QStringLiteral("export-transfer"), club.season.file,
                              QStringLiteral("--club"),          QStringLiteral("123"),
                              QStringLiteral("--folder"),        club.folder.path()};

    const AdminRun all = admin(base);
    ASSERT_EQ(all.status, 0) << all.err.toStdString();
    const QString package = club.folder.path() + QStringLiteral("/2016_123.zip");
    EXPECT_EQ(all.out, package + QLatin1Char('\n'));
    // The keys come sorted from a map, so this checks which files are inside, not their order in
    // the archive.
    EXPECT_EQ(test::ReadZipEntries(package).keys(),
              (QStringList{QStringLiteral("2016_123_1.mld"), QStringLiteral("2016_123_2.mld")}));

    const AdminRun one =
        admin(base + QStringList{QStringLiteral("--report"), QString::number(second)});
    ASSERT_EQ(one.status, 0) << one.err.toStdString();
    // The second run replaces the package instead of adding to it: the file of round 1 is gone.
    EXPECT_EQ(test::ReadZipEntries(package).keys(), QStringList{QStringLiteral("2016_123_2.mld")});
    EXPECT_EQ(club.folderEntries(), QStringList{QStringLiteral("2016_123.zip")});

    const AdminRun unknown =
        admin(base + QStringList{QStringLiteral("--report"), QStringLiteral("99")});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_TRUE(unknown.err.contains(QLatin1String("99"))) << unknown.err.toStdString();
    const AdminRun noClub = admin({QStringLiteral("export-transfer"), club.season.file});
    // A call without its required options ends with 2, a failure while running, such as the
    // unknown report above, with 1.
    EXPECT_EQ(noClub.status, 2);

    club.season.dm.Connect(club.season.file, test::LocalAccount());
    EXPECT_EQ(club.sentCount(), 0);
    // Two files in the first run and one in the second make 3; the two failing runs drew nothing.
    EXPECT_EQ(club.season.value(QStringLiteral("SELECT GEN_ID(SENDE_ID, 0) FROM RDB$DATABASE")), 3)
        << "each file drew its number, as in a send";
}

TEST(ExportTransfer, AFullDiskFailsWithAMessageAndKeepsTheOldPackage) {
    test::SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a small tmpfs takes root";
    test::ClubSeason club;
    test::ReportInput input;
    input.rows = test::ExampleRows();
    club.addReport(input);
    club.season.dm.Disconnect();
    const QString package = disk.filePath(QStringLiteral("2016_123.zip"));
    const QByteArray oldPackage("the package of an earlier export");
    // The old package has to be written before fill() takes the remaining space.
    test::writeBytes(package, oldPackage);
    disk.fill();

    const AdminRun run =
        admin({QStringLiteral("export-transfer"), club.season.file, QStringLiteral("--club"),
               QStringLiteral("123"), QStringLiteral("--folder"), disk.path()});
    EXPECT_EQ(run.status, 1) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("kann nicht geschrieben werden")))
        << run.err.toStdString();
    // The package path is printed on success, so a failed run must print nothing there.
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_EQ(test::readBytes(package), oldPackage);
    EXPECT_EQ(disk.entries(), QStringList{QStringLiteral("2016_123.zip")}) << "no half file";
}

}  // namespace

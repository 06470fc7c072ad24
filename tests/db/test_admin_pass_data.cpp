// ovilar-admin pass-package and apply-pass-data on real season files.
#include <gtest/gtest.h>

#include <QFile>
#include <QSqlQuery>

#include <zip.h>

#include "support/admin_run.h"
#include "support/files.h"
#include "support/temp_season.h"

using namespace ovilar;

namespace {

using test::admin;
using test::AdminRun;

// The entries of a ZIP package by name, with their bytes and compression method.
QMap<QString, std::pair<QByteArray, int>> zipEntries(const QString& path) {
    // The map sorts by name, so callers can compare keys() whatever the order inside the archive.
    // A package that does not open gives an empty map, which the callers' comparisons then report.
    QMap<QString, std::pair<QByteArray, int>> entries;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, nullptr);
    if (!archive)
        return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, zip_uint64_t(i), 0, &stat);
        // stat.size is the uncompressed size, so one zip_fread fills the whole buffer. If the
        // entry does not open, the buffer keeps its zero bytes.
        QByteArray bytes(qsizetype(stat.size), '\0');
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        if (file) {
            zip_fread(file, bytes.data(), stat.size);
            zip_fclose(file);
        }
        entries.insert(QString::fromUtf8(stat.name), {bytes, int(stat.comp_method)});
    }
    // The archive was only read, so it is closed without writing anything back.
    zip_discard(archive);
    return entries;
}

// A package with the given entries, stored as they are named.
void writeZip(const QString& path, const QList<std::pair<QByteArray, QByteArray>>& entries) {
    // ZIP_TRUNCATE starts from an empty archive even if a file of that name exists.
    zip_t* archive =
        zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
    ASSERT_NE(archive, nullptr);
    for (const auto& [name, bytes] : entries) {
        // The last argument 0 leaves the bytes with the caller, and libzip reads them only in
        // zip_close, so the entries must stay alive until then.
        zip_source_t* source =
            zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        // The ASSERT macros return from this function, which is why it is void and has no result
        // to hand back. After a successful add the archive owns the source.
        ASSERT_GE(zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_RAW), 0);
    }
    // The file is written here and not by the adds, so this result says whether the package exists
    // on disk.
    ASSERT_EQ(zip_close(archive), 0);
}

// A snapshot of what applying a package may change, read from the database and not from the
// command's output.
struct SeasonState {
    int datenVersion;
    int passes;
    // Name, club number and short name joined by '|', so that one comparison covers all three, as
    // in a text ending in "|1202|SG Birkenau".
    QString anna;  // pass 1200001
};

// Connects only for the length of the call, because the command runs on the same file before and
// after it. The queries are declared after dm and so are destroyed before it detaches.
SeasonState stateOf(const QString& file) {
    Tdm1 dm;
    dm.Connect(file, test::LocalAccount());
    QSqlQuery count = dm.Execute(QStringLiteral("SELECT COUNT(*) FROM PAESSE"));
    count.next();
    // Joining with || gives NULL as soon as one part is NULL, and the text is then empty and fails
    // the comparison.
    QSqlQuery anna =
        dm.Execute(QStringLiteral("SELECT SCHUETZE || '|' || VEREINSNR || '|' || KURZNAME FROM "
                                  "PAESSE WHERE PASSNR = 1200001"));
    anna.next();
    return {dm.GetDatenVersion(), count.value(0).toInt(), anna.value(0).toString()};
}

// GoogleTest builds the fixture anew for each test, so what one test applies to its season is not
// seen by the next.
class AdminPassData : public ::testing::Test {
protected:
    AdminPassData() {
        {
            Tdm1 creator;  // detached again: the embedded engine opens a file for one process
            CreateSeason(creator, file, test::LocalAccount(), test::DemoAt(11));
        }
        // Copied only after the block above has ended and the creator is detached, so that no
        // connection is still working on the file.
        QFile::copy(file, copy);
    }
    QString path(const QString& name) const { return home.path() + QLatin1Char('/') + name; }

    // Members are initialised in the order they are declared, and home must come first because the
    // two paths below are made from it.
    test::TempDataDir home;
    QString file = home.databaseFile(QStringLiteral("SAISON.FDB"));  // a demo season, version 0
    QString copy = home.databaseFile(QStringLiteral("KOPIE.FDB"));   // the same season
};

TEST_F(AdminPassData, PackageFromCsvAppliesAndAgainChangesNothing) {
    // The input is UTF-8 with plain line feeds. It holds a comment line, a quoted name that has
    // quotes inside, and a row with extra semicolons at its end.
    test::writeBytes(path(QStringLiteral("paesse.csv")),
                     QStringLiteral("# Passnummer;Name;Vereins-ID;Vereinsnummer;Verein\n"
                                    "1200001;Muster, Max;502;1202;SG Birkenau\n"
                                    "1299999;\"Grün, \"Anni\"\";506;1206;SG Grünwald;;;\n")
                         .toUtf8());
    const AdminRun packed =
        admin({QStringLiteral("pass-package"), path(QStringLiteral("paesse.csv")),
               QStringLiteral("--version"), QStringLiteral("5"), QStringLiteral("--out"),
               path(QStringLiteral("DAT.5.zip"))});
    ASSERT_EQ(packed.status, 0) << packed.err.toStdString();
    const auto entries = zipEntries(path(QStringLiteral("DAT.5.zip")));
    ASSERT_EQ(entries.keys(), QStringList{QStringLiteral("DAT.5.txt")});
    EXPECT_EQ(entries.first().second, ZIP_CM_DEFLATE);
    // The comment line is gone, the lines end in CRLF and ü has become the single byte FC. Quotes
    // and trailing semicolons pass through unchanged.
    EXPECT_EQ(entries.first().first, QByteArray("1200001;Muster, Max;502;1202;SG Birkenau\r\n"
                                                "1299999;\"Gr\xFCn, \"Anni\"\";506;1206;SG "
                                                "Gr\xFCnwald;;;\r\n"));

    const QStringList apply = {QStringLiteral("apply-pass-data"), file,
                               path(QStringLiteral("DAT.5.zip"))};
    const AdminRun applied = admin(apply);
    ASSERT_EQ(applied.status, 0) << applied.err.toStdString();
    // Pass 1200001 is in the season already and counts as the update, 1299999 is the new one.
    // Package 5 leaves data version 6, its own number plus one.
    EXPECT_EQ(applied.out, QStringLiteral("Passdaten wurden aktualisiert.\nAktualisierungen=1\n"
                                          "Neuanlagen=1\nDatenversion=6\n"));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("DAT.5.zip"))));
    const SeasonState after = stateOf(file);
    EXPECT_EQ(after.datenVersion, 6);
    EXPECT_EQ(after.anna, QStringLiteral("Muster, Max|1202|SG Birkenau"));
    {
        Tdm1 dm;
        dm.Connect(file, test::LocalAccount());
        QSqlQuery anni = dm.Execute(
            QStringLiteral("SELECT SCHUETZE, KURZNAME FROM PAESSE WHERE PASSNR = 1299999"));
        ASSERT_TRUE(anni.next());
        // The outer quotes go when the package is applied, the inner ones belong to the name.
        EXPECT_EQ(anni.value(0).toString(), QStringLiteral("Grün, \"Anni\""));
        EXPECT_EQ(anni.value(1).toString(), QStringLiteral("SG Grünwald"));
    }

    // Package 5 is accepted again although the season is at 6 by now, and as its values match the
    // stored ones, both counts are 0.
    const AdminRun again = admin(apply);
    ASSERT_EQ(again.status, 0) << again.err.toStdString();
    EXPECT_TRUE(again.out.contains(QLatin1String("Aktualisierungen=0\nNeuanlagen=0\n")))
        << again.out.toStdString();
    EXPECT_EQ(stateOf(file).passes, after.passes);
}

// A season's passes written as a package and applied to the same season change nothing: the
// file says exactly what the database holds.
TEST_F(AdminPassData, PackageFromASeasonRoundTrips) {
    const AdminRun packed = admin({QStringLiteral("pass-package"), file,
                                   QStringLiteral("--version"), QStringLiteral("255"),
                                   QStringLiteral("--out"), path(QStringLiteral("DAT.255.zip"))});
    ASSERT_EQ(packed.status, 0) << packed.err.toStdString();
    // A missing entry gives an empty pair here, so the checks below fail on an empty text.
    const QByteArray text =
        zipEntries(path(QStringLiteral("DAT.255.zip"))).value(QStringLiteral("DAT.255.txt")).first;
    // One line for each pass: the demo season holds 315, as the refusal test also reads from the
    // database.
    EXPECT_EQ(text.count("\r\n"), 315);
    EXPECT_TRUE(text.startsWith("1200001;Bauer, Anna;501;1201;SV Altdorf;0;0;\r\n"));
    EXPECT_TRUE(text.contains(";SG Gr\xFCnwald;")) << text.left(200).constData();

    const AdminRun applied =
        admin({QStringLiteral("apply-pass-data"), copy, path(QStringLiteral("DAT.255.zip"))});
    ASSERT_EQ(applied.status, 0) << applied.err.toStdString();
    // Package 255 leaves data version 0, where package 5 leaves 6 and package 7 leaves 8.
    EXPECT_TRUE(applied.out.startsWith(QLatin1String(
        "Passdaten wurden aktualisiert.\nAktualisierungen=0\nNeuanlagen=0\nDatenversion=0\n")))
        << applied.out.toStdString();
}

// Packages with an entry that could land outside the unpack folder, or is too large, are refused
// whole, as the update dialog refuses them; so are bad files. Nothing is applied.
TEST_F(AdminPassData, RefusesUnsafePackagesAndBadFilesWithoutApplyingAnything) {
    // Applied, this line would change the name and club of pass 1200001, so stateOf shows at the
    // end whether any refused package got through.
    const QByteArray good = "1200001;Muster, Max;502;1202;SG Birkenau\r\n";
    // One byte above the limit: 64 * 1024 * 1024 is 67108864.
    const QByteArray huge(64 * 1024 * 1024 + 1, ' ');
    // All but the last package hold a valid pass file beside the bad entry, so taking only the
    // good part would show as a change.
    const struct {
        const char* name;
        QList<std::pair<QByteArray, QByteArray>> entries;
        const char* reason;
    } packages[] = {
        {"DAT.1.zip", {{"DAT.1.txt", good}, {"DAT/../../x.txt", good}}, "unzulässigen Eintrag"},
        {"DAT.2.zip", {{"DAT.2.txt", good}, {"/tmp/DAT.2.txt", good}}, "unzulässigen Eintrag"},
        {"DAT.3.zip", {{"DAT.3.txt", good}, {"C:DAT.3.txt", good}}, "unzulässigen Eintrag"},
        {"DAT.5.zip", {{"DAT.5.txt", good}, {"DAT.5.bin", huge}}, "größer als 67108864 Bytes"},
        {"DAT.6.zip", {{"Liesmich.txt", good}}, "keine Passdatendatei"},
    };
    for (const auto& package : packages) {
        SCOPED_TRACE(package.name);
        writeZip(path(QLatin1String(package.name)), package.entries);
        const AdminRun run =
            admin({QStringLiteral("apply-pass-data"), file, path(QLatin1String(package.name))});
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(package.reason))) << run.err.toStdString();
    }
    // The content is good, so only the "x" in place of a number can be the cause of the refusal.
    test::writeBytes(path(QStringLiteral("DAT.x.txt")), good);
    const AdminRun badName =
        admin({QStringLiteral("apply-pass-data"), file, path(QStringLiteral("DAT.x.txt"))});
    EXPECT_EQ(badName.status, 1);
    EXPECT_TRUE(badName.err.contains(QStringLiteral("kein gültiger Name einer Passdatendatei")))
        << badName.err.toStdString();
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("DAT.x.txt"))));
    // DAT.7.txt must not exist yet; it is written further down under the same name.
    const AdminRun missing =
        admin({QStringLiteral("apply-pass-data"), file, path(QStringLiteral("DAT.7.txt"))});
    EXPECT_EQ(missing.status, 1);

    // One look after all the refusals is enough, since any of them that applied something would
    // have moved the version or the pass.
    const SeasonState after = stateOf(file);
    EXPECT_EQ(after.datenVersion, 0);
    EXPECT_EQ(after.passes, 315);
    EXPECT_EQ(after.anna, QStringLiteral("Bauer, Anna|1201|SV Altdorf"));

    // A plain file is applied from a copy: the file given stays.
    test::writeBytes(path(QStringLiteral("DAT.7.txt")), good);
    // The same line that was refused in the packages is accepted here, and file number 7 takes the
    // data version from 0 to 8.
    const AdminRun plain =
        admin({QStringLiteral("apply-pass-data"), file, path(QStringLiteral("DAT.7.txt"))});
    EXPECT_EQ(plain.status, 0) << plain.err.toStdString();
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("DAT.7.txt"))));
    EXPECT_EQ(stateOf(file).datenVersion, 8);
}

}  // namespace

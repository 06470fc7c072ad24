// ovilar-admin export-csv: the season's results for a German spreadsheet.
#include <gtest/gtest.h>

#include <QFile>

#include <functional>
#include <iostream>

#include "support/admin_run.h"
#include "support/files.h"
#include "support/small_disk.h"
#include "support/temp_season.h"

using namespace ovilar;

namespace {

using test::admin;
using test::AdminRun;

// Two reports: round 1 scored in whole rings, round 2 in tenths, with a shooter whose name
// holds a separator and quotes, one with an umlaut, and a pass number without a pass. Rows
// are entered guest first, so that the order comes from the export.
class ResultsCsv : public ::testing::Test {
protected:
    ResultsCsv() {
        SeasonOptions options;
        options.schemaVersion = Tdm1::ExpectedDBVersion;
        {
            Tdm1 dm;
            CreateSeason(dm, file, test::LocalAccount(), options);
            dm.ExecuteScript(QStringLiteral(R"(
INSERT INTO PAESSE (PASSID, PASSNR, SCHUETZE, VEREINSNR, KURZNAME)
    VALUES (1, 1201001, 'Berger, Anna', 1201, 'SV Altdorf');
INSERT INTO PAESSE (PASSID, PASSNR, SCHUETZE, VEREINSNR, KURZNAME)
    VALUES (2, 1201002, 'Huber "Sepp"; jun.', 1201, 'SV Altdorf');
INSERT INTO PAESSE (PASSID, PASSNR, SCHUETZE, VEREINSNR, KURZNAME)
    VALUES (3, 1202001, 'Gräf, Lena', 1202, 'SG Birkenau');
INSERT INTO ERGEBNISMELDUNGHEADER (ERGEBNISHEADERID, WETTKAEMPFEID, VEREINSNR, DURCHGANGNR,
    WETTKAMPFTAG, HEIM_MANNSCHAFT, GAST_MANNSCHAFT, WETTKAMPF_ID, CHECKBEMERKUNG, ZENTELWERTUNG)
    VALUES (7, 70, 1202, 2, '2026-10-17', 'SG Birkenau 1', 'SV Altdorf 1', 502, 'N', 'J');
INSERT INTO ERGEBNISMELDUNGHEADER (ERGEBNISHEADERID, WETTKAEMPFEID, VEREINSNR, DURCHGANGNR,
    WETTKAMPFTAG, HEIM_MANNSCHAFT, GAST_MANNSCHAFT, WETTKAMPF_ID, CHECKBEMERKUNG, ZENTELWERTUNG)
    VALUES (3, 30, 1201, 1, '2026-10-03', 'SV Altdorf 1', 'SG Birkenau 1', 501, 'N', 'N');
INSERT INTO ERGEBNISMELDUNG (ERGEBNISMELDUNGID, ERGEBNISHEADERID, ERGEBNISTYP, PASSNR, RINGE,
    AK, ST, MW, SE) VALUES (1, 3, 'G', 1202001, 97, 'N', 'J', 'J', 'N');
INSERT INTO ERGEBNISMELDUNG (ERGEBNISMELDUNGID, ERGEBNISHEADERID, ERGEBNISTYP, PASSNR, RINGE,
    AK, ST, MW, SE) VALUES (2, 3, 'H', 1201002, 93, 'N', 'J', 'J', 'N');
INSERT INTO ERGEBNISMELDUNG (ERGEBNISMELDUNGID, ERGEBNISHEADERID, ERGEBNISTYP, PASSNR, RINGE,
    AK, ST, MW, SE) VALUES (3, 3, 'H', 1201001, 95, 'J', 'N', 'N', 'N');
INSERT INTO ERGEBNISMELDUNG (ERGEBNISMELDUNGID, ERGEBNISHEADERID, ERGEBNISTYP, PASSNR, RINGE,
    AK, ST, MW, SE) VALUES (4, 7, 'G', 1201001, 98.7, 'N', 'J', 'J', 'N');
INSERT INTO ERGEBNISMELDUNG (ERGEBNISMELDUNGID, ERGEBNISHEADERID, ERGEBNISTYP, PASSNR, RINGE,
    AK, ST, MW, SE) VALUES (5, 7, 'H', 1299999, 101, 'N', 'N', 'J', 'J');
)"));
        }
    }
    QString path(const QString& name) const { return home.path() + QLatin1Char('/') + name; }
    AdminRun exportCsv(const QString& out, const QStringList& more = {}) const {
        return admin(QStringList{QStringLiteral("export-csv"), file, QStringLiteral("--out"), out} +
                     more);
    }

    test::TempDataDir home;
    QString file = home.databaseFile(QStringLiteral("SAISON.FDB"));
    QByteArray golden = test::readBytes(QStringLiteral(OVILAR_DB_FIXTURES "/ergebnisse.csv"));
};

TEST_F(ResultsCsv, TheSeasonAndOneRoundAsTheSpreadsheetReadsThem) {
    ASSERT_FALSE(golden.isEmpty());
    const QString out = path(QStringLiteral("Ergebnisse.csv"));
    const AdminRun all = exportCsv(out);
    ASSERT_EQ(all.status, 0) << all.err.toStdString();
    EXPECT_EQ(all.out, QStringLiteral("Die Ergebnisse stehen in %1.\n").arg(out));
    EXPECT_EQ(test::readBytes(out), golden);

    // The header line and the golden file's lines of round 2, in their order.
    const QList<QByteArray> lines = golden.split('\n');
    QByteArray round2 = lines.first() + '\n';
    for (const QByteArray& line : lines)
        if (line.startsWith("502;2;"))
            round2 += line + '\n';
    const AdminRun one = exportCsv(out, {QStringLiteral("--round"), QStringLiteral("2")});
    ASSERT_EQ(one.status, 0) << one.err.toStdString();
    EXPECT_EQ(test::readBytes(out), round2);
}

// A target that cannot be written: the message, and no file, not even half of one. (Root
// writes into read-only folders, so the failures are real ones: a parent folder that is
// missing or is a file, and a full disk.)
TEST_F(ResultsCsv, ATargetThatCannotBeWrittenGetsAMessageAndNoFile) {
    test::writeBytes(path(QStringLiteral("kein_ordner")), "x");
    test::SmallDisk disk;
    disk.fill();
    const struct {
        const char* what;
        QString target;
        std::function<QStringList()> folderAfter;  // what the target's folder holds afterwards
    } cases[] = {
        {"a missing folder", path(QStringLiteral("fehlt/Ergebnisse.csv")), {}},
        {"a file as folder", path(QStringLiteral("kein_ordner/Ergebnisse.csv")), {}},
        {"a full disk", disk.filePath(QStringLiteral("Ergebnisse.csv")),
         [&disk] { return disk.entries(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.folderAfter && !disk.mounted()) {
            std::cout << "no tmpfs without root: the full disk is not tried\n";
            continue;
        }
        const AdminRun run = exportCsv(c.target);
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("Die Datei %1 kann nicht").arg(c.target)))
            << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(c.target));
        if (c.folderAfter) {
            EXPECT_TRUE(c.folderAfter().isEmpty()) << c.folderAfter().join(' ').toStdString();
        }
    }
}

}  // namespace

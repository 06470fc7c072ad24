/*
 * Checks how a pass-data file is applied to a season database. Cases write a DAT file, run
 * ApplyPassData with ScriptedInteraction recording the notices, then compare the PAESSE rows, the
 * data version and whether the file is still there. The rule throughout is all or nothing for the
 * database: a file that applies stores its good lines, moves the version to the file's number plus
 * one and is deleted, while a failed or cancelled one leaves database and file as they were. The
 * later tests force such failures with a trigger, a cancel callback and a server shut down
 * mid-file, then apply the same file again.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <optional>
#include <utility>

#include "common/cp1252.h"
#include "online/pass_data.h"
#include "support/files.h"
#include "support/firebird_server.h"
#include "support/scripted_interaction.h"
#include "support/temp_season.h"

using namespace ovilar;
using namespace ovilar::test;

namespace {

// A pass as stored: its seven columns joined by "|", NULL as "-"; "none" when there is no pass.
QString passRow(Tdm1& dm, int passNr) {
    // NULL and an empty string must stay apart in the result: a new pass from a five-field line
    // ends in "-|-|-", one from an eight-field line with empty club fields in "-|-|" with nothing
    // after the last bar.
    QSqlQuery query = dm.Execute(
        QStringLiteral("SELECT SCHUETZE, VEREIN_ID, VEREINSNR, KURZNAME, ZWEITVEREIN_ID, "
                       "ZWEITVEREINSNR, ZWEITKURZNAME FROM PAESSE WHERE PASSNR = :NR"),
        {{QStringLiteral("NR"), passNr}});
    if (!query.next())
        return QStringLiteral("none");
    QStringList columns;
    for (int c = 0; c < 7; ++c)
        columns << (query.isNull(c) ? QStringLiteral("-") : query.value(c).toString());
    return columns.join(QLatin1Char('|'));
}

// Gives -1 if the count query returns no row, so that a failed count cannot pass for an empty
// table.
int passCount(Tdm1& dm) {
    QSqlQuery query = dm.Execute(QStringLiteral("SELECT COUNT(*) FROM PAESSE"));
    return query.next() ? query.value(0).toInt() : -1;
}

// A pass-data file as the league office writes it: cp1252, CR LF after every line.
QByteArray passFile(const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += encodeCp1252(line) + "\r\n";
    return bytes;
}

// The demo season's passes the cases touch.
constexpr int kAnna = 1200001;    // Bauer, Anna|501|1201|SV Altdorf|0|0|
constexpr int kGabi = 1200002;    // Koch, Gabi|501|1201|SV Altdorf|0|0|
constexpr int kMonika = 1200015;  // Wolf, Monika, second club 502|1202|SG Birkenau
constexpr int kHans = 1200036;    // Jäger, Hans|502|1202|SG Birkenau|0|0|
constexpr int kNew = 1299999;     // not in the season

// The trailing bar belongs to the value: the seventh column holds an empty string here, not NULL,
// which would read "-".
const QString kAnnaStored = QStringLiteral("Bauer, Anna|501|1201|SV Altdorf|0|0|");

// The demo season made once; each case works on a copy of its own.
const QString& demoSeason() {
    // Both statics live until the program ends, and `dir` comes first because the lambda building
    // `file` needs its path. `creator` is gone when the lambda returns, so its connection object
    // no longer exists when the first copy is taken.
    static QTemporaryDir dir;
    static const QString file = [] {
        const QString path = dir.path() + QStringLiteral("/DEMO.FDB");
        Tdm1 creator;
        CreateSeason(creator, path, LocalAccount(), DemoAt(11));
        return path;
    }();
    return file;
}

// A season for one case, so that passes and version changed by one case cannot reach the next. It
// starts at the version the demo season was created with.
struct SeasonCopy {
    SeasonCopy() {
        const QString file = home.databaseFile(QStringLiteral("SAISON.FDB"));
        // EXPECT rather than ASSERT, because a fatal assertion returns from the function, which
        // GoogleTest does not allow in a constructor.
        EXPECT_TRUE(QFile::copy(demoSeason(), file));
        dm.Connect(file, LocalAccount());
    }
    // Members are destroyed in reverse order, so `dm` goes before the folder holding the file it
    // is connected to. Keep `home` above `dm`.
    TempDataDir home;
    Tdm1 dm;
};

// One file and what must follow from applying it. `rows` lists just the passes worth checking; the
// total number of passes is checked through `neuanlagen`.
struct Case {
    const char* what;
    QString fileName;
    QByteArray content;
    int aktualisierungen;
    int neuanlagen;
    int rejected;
    int version;  // the data version afterwards
    QList<std::pair<int, QString>> rows;
    QStringList noticeContains;
};

QList<Case> cases() {
    // Exactly the longest name the column takes: on its own it is stored, and with a "y" added, at
    // 51 characters, the line is rejected.
    const QString fifty(50, QLatin1Char('x'));
    QStringList many;
    // 120 fields, each a valid pass number. Joined by semicolons they make one line far over the
    // accepted field counts, which has to be skipped and not counted as rejected.
    for (int i = 0; i < 120; ++i)
        many << QString::number(kGabi);
    // The expected version is the file's number plus one, modulo 256: DAT.5 gives 6 and DAT.255
    // gives 0. In DAT.10 the first line inserts the pass and the second equals it. The third
    // counts as the one update because its empty club fields turn the last column from NULL to an
    // empty string, while 0501 equals 501 as a number. The fourth again changes nothing.
    return {
        {"a changed pass and a new pass",
         QStringLiteral("DAT.5.txt"),
         passFile({QStringLiteral("%1;Muster, Max;502;1202;SG Birkenau").arg(kAnna),
                   QStringLiteral("%1;Neu, Anna;502;1202;SG Birkenau").arg(kNew)}),
         1,
         1,
         0,
         6,
         {{kAnna, QStringLiteral("Muster, Max|502|1202|SG Birkenau|0|0|")},
          {kNew, QStringLiteral("Neu, Anna|502|1202|SG Birkenau|-|-|-")}},
         {}},
        {"lines equal to the stored passes, umlauts in cp1252 included",
         QStringLiteral("DAT.0.txt"),
         passFile({QStringLiteral("%1;Koch, Gabi;501;1201;SV Altdorf").arg(kGabi),
                   QStringLiteral("%1;Wolf, Monika;501;1201;SV Altdorf;502;1202;SG Birkenau")
                       .arg(kMonika),
                   QStringLiteral("%1;Jäger, Hans;502;1202;SG Birkenau").arg(kHans)}),
         0,
         0,
         0,
         1,
         {{kHans, QStringLiteral("Jäger, Hans|502|1202|SG Birkenau|0|0|")}},
         {}},
        {"quotes and blanks around fields are not stored; an unbalanced quote goes too",
         QStringLiteral("DAT.1.txt"),
         passFile(
             {QStringLiteral(" %1 ; \"Bauer, Anna-Lena\" ;\"501\";1201;\"SV Altdorf\"").arg(kAnna),
              QStringLiteral("%1;\"Koch, Gabi;501;1201;SV Altdorf").arg(kGabi)}),
         1,
         0,
         0,
         2,
         {{kAnna, QStringLiteral("Bauer, Anna-Lena|501|1201|SV Altdorf|0|0|")},
          {kGabi, QStringLiteral("Koch, Gabi|501|1201|SV Altdorf|0|0|")}},
         {}},
        {"the short form keeps the second club, the long form sets it",
         QStringLiteral("DAT.2.zip.txt"),
         passFile(
             {QStringLiteral("%1;Wolf, Moni;501;1201;SV Altdorf").arg(kMonika),
              QStringLiteral("%1;Koch, Gabi;501;1201;SV Altdorf;503;1203;SSV Dornbach").arg(kGabi),
              QStringLiteral("%1;Neu, Anna;501;1201;SV Altdorf;;;").arg(kNew)}),
         2,
         1,
         0,
         3,
         {{kMonika, QStringLiteral("Wolf, Moni|501|1201|SV Altdorf|502|1202|SG Birkenau")},
          {kGabi, QStringLiteral("Koch, Gabi|501|1201|SV Altdorf|503|1203|SSV Dornbach")},
          {kNew, QStringLiteral("Neu, Anna|501|1201|SV Altdorf|-|-|")}},
         {}},
        {"lines of other field counts are skipped without a word",
         QStringLiteral("DAT.3.txt"),
         QByteArray("\r\n") +
             passFile({QStringLiteral("%1;Weg, Sechs;501;1201;SV Altdorf;1").arg(kAnna),
                       QStringLiteral("%1;Weg, Vier;501;1201").arg(kAnna),
                       QStringLiteral("%1;Weg, Sieben;501;1201;SV Altdorf;1;2").arg(kAnna),
                       many.join(QLatin1Char(';')), QString()}) +
             "   \r\n" + QByteArray::number(kNew) + ";Ohne, Zeilenende;501;1201;SV Altdorf",
         0,
         1,
         0,
         4,
         {{kAnna, kAnnaStored},
          {kNew, QStringLiteral("Ohne, Zeilenende|501|1201|SV Altdorf|-|-|-")}},
         {}},
        {"a line longer than the blocks the file is read in",
         QStringLiteral("DAT.6.txt"),
         passFile({QStringLiteral("%1;Lang, Lena;501;1201;SV Altdorf%2")
                       .arg(kNew)
                       .arg(QString(200000, QLatin1Char(' '))),
                   QStringLiteral("%1;Koch, Gabi;501;1201;SV Altdorf").arg(kGabi)}),
         0,
         1,
         0,
         7,
         {{kNew, QStringLiteral("Lang, Lena|501|1201|SV Altdorf|-|-|-")}},
         {}},
        {"a pass twice and more in one file: each line compares with what the one before "
         "stored",
         QStringLiteral("DAT.10.txt"),
         passFile({QStringLiteral("%1;Neu, Nina;501;1201;SV Altdorf").arg(kNew),
                   QStringLiteral("%1;Neu, Nina;501;1201;SV Altdorf").arg(kNew),
                   QStringLiteral("%1;Neu, Nina;0501;1201;SV Altdorf;;;").arg(kNew),
                   QStringLiteral("%1;Neu, Nina;501;1201;SV Altdorf;;;").arg(kNew)}),
         1,
         1,
         0,
         11,
         {{kNew, QStringLiteral("Neu, Nina|501|1201|SV Altdorf|-|-|")}},
         {}},
        {"the version wraps from 255 to 0",
         QStringLiteral("DAT.255.txt"),
         passFile({QStringLiteral("%1;Neu, Anna;501;1201;SV Altdorf").arg(kNew)}),
         0,
         1,
         0,
         0,
         {},
         {}},
        {"lines the columns cannot hold are skipped and named; the others are stored",
         QStringLiteral("DAT.7.txt"),
         passFile({QStringLiteral("12a4;Zahl, Keine;501;1201;SV Altdorf"),
                   QStringLiteral(";Pass, Leer;501;1201;SV Altdorf"),
                   QStringLiteral("%1;%2y;501;1201;SV Altdorf").arg(kAnna).arg(fifty),
                   QStringLiteral("%1;Koch, Gabi;5o1;1201;SV Altdorf").arg(kGabi),
                   QStringLiteral("%1;Koch, Gabi;501;1201;SV Altdorf;1;99999999999;X").arg(kGabi),
                   QStringLiteral("%1;Euro, Erna €;501;1201;SV Altdorf").arg(kGabi)}) +
             QByteArray::number(kGabi) + ";Byte, Leer \x81;501;1201;SV Altdorf\r\n" +
             passFile({QStringLiteral("%1;%2;501;1201;SV Altdorf").arg(kNew).arg(fifty)}),
         0,
         1,
         7,
         8,
         {{kAnna, kAnnaStored},
          {kGabi, QStringLiteral("Koch, Gabi|501|1201|SV Altdorf|0|0|")},
          {kNew, fifty + QStringLiteral("|501|1201|SV Altdorf|-|-|-")}},
         {QStringLiteral("Nicht übernommene Zeilen=7"),
          QStringLiteral("Zeile 1: Die Passnummer „12a4“ ist keine gültige Zahl."),
          QStringLiteral("Zeile 3: Der Name „%1y“ ist länger als 50 Zeichen.").arg(fifty),
          QStringLiteral("Zeile 4: Die Vereins-ID „5o1“ ist keine Zahl."),
          QStringLiteral("Zeile 5: Die Zweitvereinsnummer „99999999999“ ist keine Zahl."),
          QStringLiteral("Zeile 6: Der Name enthält das Zeichen „€“"),
          QStringLiteral("Zeile 7: Der Name enthält das Byte 0x81")}},
        {"the notice names the first ten lines it could not store",
         QStringLiteral("DAT.8.txt"),
         passFile(QStringList(12, QStringLiteral("x;Zahl, Keine;501;1201;SV Altdorf"))),
         0,
         0,
         12,
         9,
         {},
         {QStringLiteral("Nicht übernommene Zeilen=12"),
          QStringLiteral("Zeile 10: Die Passnummer „x“ ist keine gültige Zahl.\r\n…")}},
    };
}

}  // namespace

// Only a top-level file named for the package's own number is pass data of DAT.3.zip: not a
// season folder ("Database/…"), not another package's number, not a file in a folder.
TEST(PassDataEntry, TopLevelDatFilesOfThePackagesOwnNumber) {
    // Upper and lower case are equal, and after the number the name may end or go on with a dot
    // and more text.
    for (const char* name : {"DAT.3.txt", "dat.3.txt", "Dat.3", "DAT.3.csv.txt"})
        EXPECT_TRUE(IsPassDataEntry(QString::fromLatin1(name), 3)) << name;
    // Near misses, each failing on its own point: a letter before or missing from the prefix, a
    // second dot before the number, a folder in front, a different number, or no name at all.
    for (const char* name : {"DAT.7.txt", "DATEN.txt", "Database/RWK.FDB", "readme.txt", "xDAT.3",
                             "DA.3", "Reports/DAT.3.txt", "sub/DAT.3.txt", "DAT..3", ""})
        EXPECT_FALSE(IsPassDataEntry(QString::fromLatin1(name), 3)) << name;
}

// Runs the whole table through one sequence: count the passes, write the file, apply it, then
// compare result, database, progress steps and notice.
TEST(PassData, AppliesEachLineAndMovesTheDataVersionOn) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        SeasonCopy season;
        const int before = passCount(season.dm);
        // The file goes into the season's data folder, yet the call below gets the bare name, so
        // this also covers looking a relative name up in that folder. The later tests pass full
        // paths for the files they write.
        writeBytes(season.home.path() + QLatin1Char('/') + c.fileName, c.content);
        ScriptedInteraction ui;
        // Starts at -1, which no real line count equals, so a callback that is never called shows
        // up in the checks below.
        int lineCount = -1;
        QList<int> steps;
        // The first callback receives the total number of lines, the second the number of the line
        // just dealt with. The third one, which asks whether to cancel, is left out here.
        const PassDataResult result = ApplyPassData(
            season.dm, c.fileName,
            {[&](int count) { lineCount = count; }, [&](int line) { steps << line; }});
        // Fatal, because the counts and rows below mean nothing if the file was not applied. It
        // ends the test, so later cases do not run either.
        ASSERT_EQ(result.outcome, PassDataResult::Outcome::Applied) << result.error.toStdString();
        EXPECT_EQ(result.aktualisierungen, c.aktualisierungen);
        EXPECT_EQ(result.neuanlagen, c.neuanlagen);
        EXPECT_EQ(result.rejected, c.rejected);
        // The count covers all rejected lines, but the texts stop at ten: 12 rejected lines give
        // 10 texts, and the notice then closes with "…".
        EXPECT_EQ(result.rejectedLines.size(), std::min(c.rejected, 10))
            << result.rejectedLines.join('\n').toStdString();
        EXPECT_EQ(season.dm.GetDatenVersion(), c.version);
        // Only new passes raise the count; an update replaces a row, and skipped or rejected lines
        // add none.
        EXPECT_EQ(passCount(season.dm), before + c.neuanlagen);
        for (const auto& [passNr, row] : c.rows)
            EXPECT_EQ(passRow(season.dm, passNr), row) << passNr;
        // An applied file is deleted even when some of its lines were rejected, so those lines are
        // not tried again from it.
        EXPECT_FALSE(QFile::exists(season.home.path() + QLatin1Char('/') + c.fileName));
        // The bar runs from 0 to the line count, one step per line, and is set before the first.
        EXPECT_EQ(lineCount, c.content.count('\n') + (c.content.endsWith('\n') ? 0 : 1));
        // Fatal, so that `steps.last()` is not reached with an empty list: had neither callback
        // been called, 0 steps would not match the -1 in `lineCount`.
        ASSERT_EQ(steps.size(), lineCount);
        EXPECT_EQ(steps.last(), lineCount);
        // One notice; the counts alone when every pass line was stored.
        ASSERT_EQ(ui.texts(QStringLiteral("info")).size(), 1);
        const QString notice = ui.texts(QStringLiteral("info")).constFirst();
        // With rejected lines the notice carries more text, so those cases check only the parts
        // listed in `noticeContains`.
        if (c.rejected == 0) {
            EXPECT_EQ(notice, QStringLiteral("Passdaten wurden aktualisiert.\r\nAktualisierungen=%1"
                                             "\r\nNeuanlagen=%2")
                                  .arg(c.aktualisierungen)
                                  .arg(c.neuanlagen));
        }
        for (const QString& part : c.noticeContains)
            EXPECT_TRUE(notice.contains(part)) << notice.toStdString();
    }
}

TEST(PassData, BadNamesAndMissingFilesChangeNothing) {
    TempSeason season{DemoAt(11)};
    // Chosen so that a wrongly accepted name would show: taken as numbers, 256 would leave version
    // 1 and -1 would leave version 0, neither of them 4.
    season.dm.SetDatenVersion(4);
    ScriptedInteraction ui;
    // The line itself has five proper fields and a new pass number, so the file name alone is the
    // reason nothing may be stored.
    const QByteArray line = passFile({QStringLiteral("%1;Neu, Anna;501;1201;X").arg(kNew)});
    // No number, no number field, and the two values just outside the range 0 to 255.
    for (const QString& name : {QStringLiteral("DAT.x.txt"), QStringLiteral("DAT.txt"),
                                QStringLiteral("DAT.256.txt"), QStringLiteral("DAT.-1.txt")}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = season.home.path() + QLatin1Char('/') + name;
        writeBytes(path, line);
        const PassDataResult result = ApplyPassData(season.dm, path);
        EXPECT_EQ(result.outcome, PassDataResult::Outcome::Failed);
        EXPECT_TRUE(
            result.error.contains(QStringLiteral("kein gültiger Name einer Passdatendatei")))
            << result.error.toStdString();
        EXPECT_TRUE(QFile::exists(path));
    }
    // A well-formed name with no file behind it has an outcome of its own, NoFile, so a caller can
    // tell it from a failure.
    const PassDataResult missing = ApplyPassData(season.dm, QStringLiteral("DAT.4.txt"));
    EXPECT_EQ(missing.outcome, PassDataResult::Outcome::NoFile);
    EXPECT_EQ(season.dm.GetDatenVersion(), 4);
    EXPECT_EQ(passRow(season.dm, kNew), QStringLiteral("none"));
    // ApplyPassData showed nothing to the user in any of these runs; the error text is handed back
    // in the result and showing it is left to the caller.
    EXPECT_TRUE(ui.entries.isEmpty());
}

namespace {

// `count` new passes and a changed one at the end; line `refused` (1-based) is the one the
// database refuses while a trigger is in place.
QByteArray longFile(int count = 500, int refused = 300) {
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << (i == refused - 1
                      ? QStringLiteral("%1;Kaputt, Karl;501;1201;SV Altdorf").arg(kNew + i)
                      : QStringLiteral("%1;Neu %2, Anna;501;1201;SV Altdorf").arg(kNew + i).arg(i));
    // The only line that updates a stored pass. The file therefore has `count` + 1 lines, but
    // applying it adds `count` passes.
    lines << QStringLiteral("%1;Muster, Max;502;1202;SG Birkenau").arg(kAnna);
    return passFile(lines);
}

// kNew is on the first line of `longFile` and kAnna on the last, so work left behind from either
// end of the file would show, as would a moved version.
void expectUntouched(Tdm1& dm, int passesBefore, int version) {
    EXPECT_EQ(passCount(dm), passesBefore);
    EXPECT_EQ(passRow(dm, kAnna), kAnnaStored);
    EXPECT_EQ(passRow(dm, kNew), QStringLiteral("none"));
    EXPECT_EQ(dm.GetDatenVersion(), version);
}

// Valid only for a file made by `longFile` with the same `count` and `refused`, and with `refused`
// no greater than `count`, because the pass on that line is looked up by its number.
void expectApplied(Tdm1& dm, int passesBefore, int version, int count = 500, int refused = 300) {
    EXPECT_EQ(passCount(dm), passesBefore + count);
    EXPECT_EQ(passRow(dm, kAnna), QStringLiteral("Muster, Max|502|1202|SG Birkenau|0|0|"));
    EXPECT_EQ(passRow(dm, kNew + refused - 1),
              QStringLiteral("Kaputt, Karl|501|1201|SV Altdorf|-|-|-"));
    EXPECT_EQ(dm.GetDatenVersion(), version);
}

}  // namespace

// Nothing of a file is stored when the database refuses one of its lines or the apply is
// cancelled, early, near the end of a large file or while a large season's passes are read; the
// same file applies whole afterwards.
TEST(PassData, ARefusedLineOrACancelLeavesTheWholeFileUnapplied) {
    // The cancel cases set `refused` to 100000, beyond the end of their files, so the trigger has
    // nothing to refuse and the cancel is the only cause of the failure.
    const struct {
        const char* what;
        int count;
        int refused;     // the line the database refuses
        int cancelAt;    // cancelled after this line, 0: while the stored passes are read;
                         // -1: never
        int morePasses;  // stored beside the demo season's
        QString reason;
    } cases[] = {
        {"a refused line", 500, 300, -1, 0, QStringLiteral("Pass kaputt")},
        {"a refused line near the end of 20,000", 20000, 19990, -1, 0,
         QStringLiteral("Pass kaputt")},
        {"cancelled near the end of 20,000", 20000, 100000, 19995, 0,
         QStringLiteral("Das Aktualisieren wurde abgebrochen.")},
        {"cancelled while 5,000 stored passes are read", 500, 100000, 0, 5000,
         QStringLiteral("Das Aktualisieren wurde abgebrochen.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempSeason season{DemoAt(11)};
        // Matches the file's number, 9, so a complete apply must end at 10 and a failed one must
        // stay at 9.
        season.dm.SetDatenVersion(9);
        // SET TERM changes the statement end to ^ while the trigger is defined, because its body
        // contains semicolons. The trigger makes the database itself refuse the line, in the
        // middle of the apply, although its fields are well formed.
        season.dm.ExecuteScript(QStringLiteral(
            "CREATE EXCEPTION PASS_KAPUTT 'Pass kaputt';\n"
            "SET TERM ^ ;\n"
            "CREATE TRIGGER PAESSE_KAPUTT FOR PAESSE BEFORE INSERT OR UPDATE AS BEGIN\n"
            "  IF (NEW.SCHUETZE = 'Kaputt, Karl') THEN EXCEPTION PASS_KAPUTT;\n"
            "END^\n"
            "SET TERM ; ^\n"));
        // Numbers start at 1500000, clear of the file's highest new pass, 1299999 + 19999 =
        // 1319998. With `morePasses` at 0 the loop body never runs.
        season.dm.ExecuteScript(
            QStringLiteral("SET TERM ^ ;\n"
                           "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN\n"
                           "  WHILE (I < %1) DO BEGIN\n"
                           "    INSERT INTO PAESSE (PASSID, PASSNR, SCHUETZE) VALUES\n"
                           "      (GEN_ID(GEN_PAESSE_ID, 1), 1500000 + :I, 'Alt, Anton');\n"
                           "    I = I + 1;\n"
                           "  END\n"
                           "END^\n"
                           "SET TERM ; ^\n")
                .arg(c.morePasses));
        // Taken after the extra passes went in, so they are part of the number to compare with.
        const int before = passCount(season.dm);
        const QString path = season.home.path() + QStringLiteral("/DAT.9.txt");
        const QByteArray content = longFile(c.count, c.refused);
        writeBytes(path, content);
        ScriptedInteraction ui;
        // Below 0, so that `cancelAt` 0 does not cancel at once: the cancel callback turns true
        // only when a step of 0 is reported, which happens while the stored passes are read.
        int lastStep = -1;
        const PassDataResult refused =
            ApplyPassData(season.dm, path,
                          {{},
                           [&](int line) { lastStep = line; },
                           [&] { return c.cancelAt >= 0 && lastStep >= c.cancelAt; }});
        EXPECT_EQ(refused.outcome, PassDataResult::Outcome::Failed);
        // The refused line (or the one before the cancel) was the last one tried.
        EXPECT_EQ(lastStep, c.cancelAt >= 0 ? c.cancelAt : c.refused - 1);
        EXPECT_TRUE(refused.error.startsWith(
            QStringLiteral("Die Passdaten aus DAT.9.txt wurden nicht übernommen:\r\n")))
            << refused.error.toStdString();
        EXPECT_TRUE(refused.error.contains(c.reason)) << refused.error.toStdString();
        // The file must survive byte for byte, since the second apply below uses it again.
        EXPECT_EQ(readBytes(path), content);
        EXPECT_TRUE(ui.texts(QStringLiteral("info")).isEmpty());
        expectUntouched(season.dm, before, 9);
        // The last new pass of the file, as `expectUntouched` looks only at the first one.
        EXPECT_EQ(passRow(season.dm, kNew + c.count - 1), QStringLiteral("none"));

        // Removes the only obstacle in the refused cases, so the same file can now go through on
        // the same connection, which must still be usable after the failure.
        season.dm.ExecuteScript(QStringLiteral("DROP TRIGGER PAESSE_KAPUTT;\n"));
        const PassDataResult applied = ApplyPassData(season.dm, path);
        ASSERT_EQ(applied.outcome, PassDataResult::Outcome::Applied) << applied.error.toStdString();
        EXPECT_EQ(applied.neuanlagen, c.count);
        EXPECT_EQ(applied.aktualisierungen, 1);
        // `expectApplied` looks for the "Kaputt, Karl" line, which the cancel cases do not have;
        // for them the counts and the version below have to do.
        if (c.cancelAt < 0)
            expectApplied(season.dm, before, 10, c.count, c.refused);
        EXPECT_EQ(passCount(season.dm), before + c.count);
        EXPECT_EQ(season.dm.GetDatenVersion(), 10);
        EXPECT_FALSE(QFile::exists(path));
    }
}

// The database server goes away in the middle of a file: nothing of it is stored, and the same
// file applies whole once the server is back.
TEST(PassData, TheServerGoneMidFileLeavesTheDatabaseAsItWas) {
    TempDataDir home;
    const QString file = home.databaseFile(QStringLiteral("NETZ.FDB"));
    {
        // The block ends `creator` before a server process opens the same file.
        Tdm1 creator;
        CreateSeason(creator, file, LocalAccount(), DemoAt(11));
        creator.SetDatenVersion(3);
    }
    const QString path = home.path() + QStringLiteral("/DAT.3.txt");
    QByteArray content = longFile();
    content.replace("Kaputt, Karl", "Heil, Karl");
    writeBytes(path, content);
    int before = 0;
    {
        // Held in an optional so that the progress callback can destroy the server at a chosen
        // line; `std::in_place` builds it directly inside.
        std::optional<FirebirdServer> server(std::in_place);
        ASSERT_TRUE(server->error().isEmpty()) << server->error().toStdString();
        Tdm1 dm;
        // Connects through the server's own database name and password rather than with the local
        // account, so that the connection breaks when the server ends.
        dm.Connect(server->databaseName(file), {QStringLiteral("SYSDBA"), server->password()});
        before = passCount(dm);
        ScriptedInteraction ui;
        // Stops the server once 200 of the 501 lines are done, with 301 still to come. The loss
        // must come back as a Failed result with the usual error text, not as an exception.
        const PassDataResult result = ApplyPassData(dm, path, {{}, [&](int line) {
                                                                   if (line == 200)
                                                                       server.reset();
                                                               }});
        EXPECT_EQ(result.outcome, PassDataResult::Outcome::Failed);
        EXPECT_TRUE(result.error.startsWith(
            QStringLiteral("Die Passdaten aus DAT.3.txt wurden nicht übernommen:")))
            << result.error.toStdString();
        EXPECT_TRUE(QFile::exists(path));
        EXPECT_TRUE(ui.texts(QStringLiteral("info")).isEmpty());
    }
    {
        // Opens the file with the local account, without the server, and finds none of the 200
        // lines already sent.
        Tdm1 dm;
        dm.Connect(file, LocalAccount());
        expectUntouched(dm, before, 3);
    }
    // Database name and password are asked of this new server; those of the first one are not used
    // again.
    FirebirdServer again;
    ASSERT_TRUE(again.error().isEmpty()) << again.error().toStdString();
    Tdm1 dm;
    dm.Connect(again.databaseName(file), {QStringLiteral("SYSDBA"), again.password()});
    ScriptedInteraction ui;
    const PassDataResult applied = ApplyPassData(dm, path);
    ASSERT_EQ(applied.outcome, PassDataResult::Outcome::Applied) << applied.error.toStdString();
    EXPECT_EQ(passCount(dm), before + 500);
    EXPECT_EQ(passRow(dm, kAnna), QStringLiteral("Muster, Max|502|1202|SG Birkenau|0|0|"));
    EXPECT_EQ(dm.GetDatenVersion(), 4);
}

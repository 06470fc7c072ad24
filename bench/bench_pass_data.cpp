// A pass-data file of 50,000 lines (25,000 changed passes of the large season, 25,000 new ones)
// applied by the program to a fresh copy of the large season, and, as the floor, isql-fb
// inserting the same 50,000 rows into a fresh empty season in one transaction. Both include
// attaching the database. The floor runs first; the program's run reports isql_ms and ratio
// (the program's time over the floor's).
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "bench_support.h"
#include "common/cp1252.h"
#include "common/interaction.h"
#include "db/season_generator.h"
#include "db/tdm1.h"
#include "online/pass_data.h"

namespace {

const ovilar::DatabaseAccount kAccount{QStringLiteral("SYSDBA"), QString()};
// Must stay even: the lines are split into equal halves of changed and new passes, and the
// program's counts are checked against kLines / 2.
constexpr int kLines = 50000;
constexpr int kFirstPass = 1200001;  // the large season holds 1200001 to 1250000
constexpr int kFirstNew = 1250001;

// Holds the two seasons, the working copy, the script and the pass-data file. It is created at
// first use and removed with its contents when the program ends.
QTemporaryDir& workDir() {
    static QTemporaryDir dir;
    return dir;
}

// The local dm is destroyed on return, before a caller can copy the file.
QString makeSeason(const QString& name, ovilar::SeasonContent content) {
    const QString path = workDir().path() + QLatin1Char('/') + name;
    ovilar::Tdm1 dm;
    ovilar::SeasonOptions options;
    options.schemaVersion = ovilar::Tdm1::ExpectedDBVersion;
    options.content = content;
    ovilar::CreateSeason(dm, path, kAccount, options);
    return path;
}

// Built on the first call only and afterwards just copied, so every iteration starts from the same
// state. The call comes before the timer starts, which keeps the building out of the result.
const QString& largeSeason() {
    static const QString file =
        makeSeason(QStringLiteral("LARGE.FDB"), ovilar::SeasonContent::Large);
    return file;
}

const QString& emptySeason() {
    static const QString file =
        makeSeason(QStringLiteral("EMPTY.FDB"), ovilar::SeasonContent::Empty);
    return file;
}

// The fields stand in the order of the columns in the pass-data file and the INSERT, and rows()
// fills them by position. A zweitId of 0 stands for no second club.
struct Row {
    int passNr;
    QString name;
    int vereinId, vereinsNr;
    QString kurzname;
    int zweitId, zweitNr;
    QString zweitKurzname;
};

// Changed and new passes alternate: i = 0, 1, 2 give 1200001, 1250001, 1200002, up to 1225000 and
// 1275000. Seven lines in a row share a club, with IDs 501 to 1000 and numbers 8001 to 8500. Every
// fifteenth line also names the following club as the second one.
const QList<Row>& rows() {
    static const QList<Row> list = [] {
        QList<Row> result;
        for (int i = 0; i < kLines; ++i) {
            const bool update = i % 2 == 0;
            const int passNr = update ? kFirstPass + i / 2 : kFirstNew + i / 2;
            const int club = (i / 7) % 500;
            result.append({passNr, QStringLiteral("Schütze %1, Änne").arg(i), 501 + club,
                           8001 + club, QStringLiteral("Verein %1").arg(club),
                           i % 15 == 0 ? 502 + club : 0, i % 15 == 0 ? 8002 + club : 0,
                           i % 15 == 0 ? QStringLiteral("Verein %1").arg(club + 1) : QString()});
        }
        return result;
    }();
    return list;
}

// One line per row, eight fields separated by semicolons, ended by CR LF. Chained arg() calls
// would also replace a placeholder inside a value already put in, so the names must not contain
// '%' followed by a digit.
const QByteArray& passFile() {
    static const QByteArray bytes = [] {
        QByteArray out;
        for (const Row& r : rows())
            out += ovilar::encodeCp1252(QStringLiteral("%1;%2;%3;%4;%5;%6;%7;%8\r\n")
                                            .arg(r.passNr)
                                            .arg(r.name)
                                            .arg(r.vereinId)
                                            .arg(r.vereinsNr)
                                            .arg(r.kurzname)
                                            .arg(r.zweitId)
                                            .arg(r.zweitNr)
                                            .arg(r.zweitKurzname));
        return out;
    }();
    return bytes;
}

// The same rows as INSERT statements, encoded in the character set named in the first line. Names
// go between the quotes unescaped, so rows() must not produce an apostrophe.
const QByteArray& isqlScript() {
    static const QByteArray bytes = [] {
        QByteArray out = "SET NAMES ISO8859_1;\n";
        for (const Row& r : rows())
            out += QStringLiteral(
                       "INSERT INTO PAESSE (PASSID, PASSNR, SCHUETZE, VEREIN_ID, "
                       "VEREINSNR, KURZNAME, ZWEITVEREIN_ID, ZWEITVEREINSNR, "
                       "ZWEITKURZNAME) VALUES (GEN_ID(GEN_PAESSE_ID, 1), %1, '%2', "
                       "%3, %4, '%5', %6, %7, '%8');\n")
                       .arg(r.passNr)
                       .arg(r.name)
                       .arg(r.vereinId)
                       .arg(r.vereinsNr)
                       .arg(r.kurzname)
                       .arg(r.zweitId)
                       .arg(r.zweitNr)
                       .arg(r.zweitKurzname)
                       .toLatin1();
        out += "COMMIT;\n";
        return out;
    }();
    return bytes;
}

// QFile::copy does not overwrite, so the copy of the previous iteration has to go first; it would
// also still hold the rows of that run. Both benchmarks use the same file name, so only one copy
// exists at a time. On failure the path is returned all the same, with the run marked as skipped.
QString freshCopy(benchmark::State& state, const QString& source) {
    const QString copy = workDir().path() + QStringLiteral("/COPY.FDB");
    QFile::remove(copy);
    if (!QFile::copy(source, copy))
        state.SkipWithError("copy failed");
    return copy;
}

// The closing notice of every iteration would only fill the output.
class Quiet : public ovilar::ConsoleInteraction {
public:
    void showInfo(const QString&) override {}
};

double isqlMs = 0;  // the floor's mean time of this run

// isql-fb reads a script file given with -i several times faster than the same script piped in.
void BM_PassDataByIsql(benchmark::State& state) {
    const QString script = workDir().path() + QStringLiteral("/insert.sql");
    {
        // The inner block closes the file, so the script is fully on disk before isql-fb reads it.
        QFile out(script);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            out.write(isqlScript()) != isqlScript().size()) {
            state.SkipWithError("cannot write the isql script");
            return;
        }
    }
    double total = 0;
    for (auto _ : state) {
        const QString file = freshCopy(state, emptySeason());
        QElapsedTimer timer;
        // Started before the process, so the floor includes launching isql-fb as well as
        // attaching.
        timer.start();
        QProcess isql;
        isql.start(QStringLiteral("isql-fb"),
                   {QStringLiteral("-q"), QStringLiteral("-bail"), QStringLiteral("-user"),
                    QStringLiteral("SYSDBA"), QStringLiteral("-i"), script, file});
        // Ends standard input, so isql-fb cannot sit waiting for more commands.
        isql.closeWriteChannel();
        // With -bail the first failing statement ends the script with an error code. The limit is
        // ten minutes, as the default of 30 seconds could be too short for 50,000 rows.
        if (!isql.waitForFinished(600000) || isql.exitCode() != 0) {
            state.SkipWithError(isql.readAllStandardError().constData());
            return;
        }
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        total += seconds;
    }
    // Set only after all iterations succeeded; the early returns above leave it at 0.
    isqlMs = total * 1000.0 / double(state.iterations());
    state.counters["rows"] = kLines;
}

// Mirrors the floor: copying the season and writing the file stay outside the timer, connecting
// and applying are inside.
void BM_PassDataByProgram(benchmark::State& state) {
    Quiet quiet;
    // The quiet object lives on this stack frame, so the previous interaction must be put back
    // before returning. Errors in the loop therefore use break, not return.
    ovilar::Interaction* previous = ovilar::setInteraction(&quiet);
    const QString dat = workDir().path() + QStringLiteral("/DAT.5.txt");
    double total = 0;
    for (auto _ : state) {
        const QString file = freshCopy(state, largeSeason());
        QFile out(dat);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            out.write(passFile()) != passFile().size()) {
            state.SkipWithError("cannot write the pass-data file");
            break;
        }
        // Flushes the buffered bytes, so that ApplyPassData reads the whole file.
        out.close();
        QElapsedTimer timer;
        timer.start();
        ovilar::Tdm1 dm;
        dm.Connect(file, kAccount);
        const ovilar::PassDataResult result = ovilar::ApplyPassData(dm, dat);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        // A time counts only if all the work was done: 25,000 changed and 25,000 new passes.
        // Otherwise the loop ends before this iteration's time is added.
        if (result.outcome != ovilar::PassDataResult::Outcome::Applied ||
            result.aktualisierungen != kLines / 2 || result.neuanlagen != kLines / 2) {
            state.SkipWithError(result.error.isEmpty() ? "unexpected counts"
                                                       : result.error.toUtf8().constData());
            break;
        }
        state.SetIterationTime(seconds);
        total += seconds;
    }
    ovilar::setInteraction(previous);
    const double programMs = total * 1000.0 / double(state.iterations());
    state.counters["rows"] = kLines;
    state.counters["isql_ms"] = isqlMs;
    // Without a floor, for example when a filter leaves it out, isqlMs is 0 and no ratio is
    // reported.
    if (isqlMs > 0)
        state.counters["ratio"] = programMs / isqlMs;
}

// The floor first, so the program's run can report its ratio.
BENCHMARK(BM_PassDataByIsql)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
// The iteration count is fixed at three, since each one needs its own copy of the season.
BENCHMARK(BM_PassDataByProgram)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

// A pass-data file of 50,000 lines (25,000 changed passes of the large season, 25,000 new ones)
// applied by the program to a fresh copy of the large season, and, as the floor, isql-fb
// inserting the same 50,000 rows into a fresh empty season in one transaction. Both include
// attaching the database. The floor runs first; the program's run reports isql_ms and ratio
// (the program's time over the floor's).
//
// BM_PassDataMillion, run only when OVILAR_BENCH_MILLION is set (making its season and file
// takes a while): a whole association's passes, 1,000,000 lines against a season of 500,000
// passes, the resident memory before the apply and at its peak during it, the longest stretch
// in which window events could not run, and (after BM_PassDataByProgram) line_ratio, its time
// per line over that of the 50,000.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>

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

double isqlMs = 0;         // the floor's mean time of this run
double programLineMs = 0;  // BM_PassDataByProgram's time per line in this run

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

void BM_PassDataByProgram(benchmark::State& state) {
    Quiet quiet;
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
        out.close();
        QElapsedTimer timer;
        timer.start();
        ovilar::Tdm1 dm;
        dm.Connect(file, kAccount);
        const ovilar::PassDataResult result = ovilar::ApplyPassData(dm, dat);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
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
    programLineMs = programMs / kLines;
    state.counters["rows"] = kLines;
    state.counters["isql_ms"] = isqlMs;
    if (isqlMs > 0)
        state.counters["ratio"] = programMs / isqlMs;
}

constexpr int kMillion = 1000000;
constexpr int kMillionStored = 500000;  // 1200001 to 1700000

// The stored pass i (0-based) of the million season, as its line in a pass-data file.
QString storedLine(int i) {
    const int club = (i / 7) % 500;
    const bool second = i % 15 == 0;
    return QStringLiteral("%1;Schütze %2, Änne;%3;%4;Verein %5;%6;%7;%8")
        .arg(kFirstPass + i)
        .arg(i)
        .arg(501 + club)
        .arg(8001 + club)
        .arg(club)
        .arg(second ? 502 + club : 0)
        .arg(second ? 8002 + club : 0)
        .arg(second ? QStringLiteral("Verein %1").arg(club + 1) : QString());
}

// The empty season filled with the stored passes by the engine itself.
const QString& millionSeason() {
    static const QString file = [] {
        const QString path =
            makeSeason(QStringLiteral("MILLION.FDB"), ovilar::SeasonContent::Empty);
        ovilar::Tdm1 dm;
        dm.Connect(path, kAccount);
        dm.ExecuteScript(
            QStringLiteral(
                "SET TERM ^ ;\n"
                "EXECUTE BLOCK AS\n"
                "  DECLARE I INTEGER = 0;\n"
                "  DECLARE C INTEGER;\n"
                "BEGIN\n"
                "  WHILE (I < %1) DO BEGIN\n"
                "    C = MOD(:I / 7, 500);\n"
                "    INSERT INTO PAESSE (PASSID, PASSNR, SCHUETZE, VEREIN_ID, VEREINSNR,\n"
                "        KURZNAME, ZWEITVEREIN_ID, ZWEITVEREINSNR, ZWEITKURZNAME)\n"
                "      VALUES (GEN_ID(GEN_PAESSE_ID, 1), %2 + :I, 'Schütze ' || :I || ', Änne',\n"
                "        501 + :C, 8001 + :C, 'Verein ' || :C,\n"
                "        IIF(MOD(:I, 15) = 0, 502 + :C, 0), IIF(MOD(:I, 15) = 0, 8002 + :C, 0),\n"
                "        IIF(MOD(:I, 15) = 0, 'Verein ' || (:C + 1), ''));\n"
                "    I = I + 1;\n"
                "  END\n"
                "END^\n"
                "SET TERM ; ^\n")
                .arg(kMillionStored)
                .arg(kFirstPass));
        return path;
    }();
    return file;
}

// Each stored pass once (every fourth with a new name, every third in the short form), then
// 500,000 new passes. Written in blocks: the bench itself holds no file in memory.
bool writeMillionFile(const QString& path) {
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QString block;
    for (int i = 0; i < kMillion; ++i) {
        QString line = storedLine(i % kMillionStored);
        if (i >= kMillionStored)
            line.replace(0, 7, QString::number(kFirstPass + i));
        else if (i % 4 == 0)
            line.replace(QStringLiteral("Änne"), QStringLiteral("Anne"));
        if (i < kMillionStored && i % 3 == 0)
            line = line.section(QLatin1Char(';'), 0, 4);
        block += line + QStringLiteral("\r\n");
        if (block.size() > (1 << 20) || i == kMillion - 1) {
            if (out.write(ovilar::encodeCp1252(block)) < 0)
                return false;
            block.clear();
        }
    }
    return true;
}

// Resident memory of this process in MB from /proc/self/status ("VmRSS", "VmHWM"); 0 elsewhere.
double statusMb(const QByteArray& key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// From here on VmHWM is the peak since this call (Linux).
void resetPeakMemory() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

void BM_PassDataMillion(benchmark::State& state) {
    Quiet quiet;
    ovilar::Interaction* previous = ovilar::setInteraction(&quiet);
    const QString dat = workDir().path() + QStringLiteral("/DAT.5.txt");
    for (auto _ : state) {
        const QString file = freshCopy(state, millionSeason());
        if (!writeMillionFile(dat)) {
            state.SkipWithError("cannot write the pass-data file");
            break;
        }
        const double before = statusMb("VmRSS");
        resetPeakMemory();
        QElapsedTimer timer;
        timer.start();
        ovilar::Tdm1 dm;
        dm.Connect(file, kAccount);
        // Events run as the update dialog runs them: after a line, once 50 ms have passed.
        // The longest stretch without them is how long the window would not paint.
        int steps = 0;
        int eventRuns = 0;
        qint64 longestGap = 0;
        QElapsedTimer sinceEvents;
        sinceEvents.start();
        qint64 firstGap = -1;
        const auto runEvents = [&] {
            if (firstGap < 0)
                firstGap = sinceEvents.elapsed();
            longestGap = std::max(longestGap, sinceEvents.elapsed());
            QCoreApplication::processEvents();
            ++eventRuns;
            sinceEvents.start();
        };
        const ovilar::PassDataResult result =
            ovilar::ApplyPassData(dm, dat, {{}, [&](int line) {
                                                steps += line > 0 ? 1 : 0;
                                                if (sinceEvents.elapsed() >= 50)
                                                    runEvents();
                                            }});
        const qint64 lastGap = sinceEvents.elapsed();
        runEvents();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        const double peak = statusMb("VmHWM");
        if (result.outcome != ovilar::PassDataResult::Outcome::Applied ||
            result.aktualisierungen != kMillionStored / 4 ||
            result.neuanlagen != kMillion - kMillionStored || steps != kMillion) {
            state.SkipWithError(result.error.isEmpty() ? "unexpected counts"
                                                       : result.error.toUtf8().constData());
            break;
        }
        state.SetIterationTime(seconds);
        state.counters["rss_before_mb"] = before;
        state.counters["peak_mb"] = peak;
        state.counters["growth_mb"] = peak - before;
        state.counters["event_runs"] = eventRuns;
        state.counters["longest_gap_ms"] = double(longestGap);
        state.counters["first_gap_ms"] = double(firstGap);
        state.counters["last_gap_ms"] = double(lastGap);
        // A line of the million against a line of the 50,000, when those ran before.
        if (programLineMs > 0)
            state.counters["line_ratio"] = seconds * 1000.0 / kMillion / programLineMs;
    }
    ovilar::setInteraction(previous);
    state.counters["rows"] = kMillion;
}

// The floor first, so the program's run can report its ratio.
BENCHMARK(BM_PassDataByIsql)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_PassDataByProgram)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
[[maybe_unused]] const bool millionRegistered =
    qEnvironmentVariableIsSet("OVILAR_BENCH_MILLION") &&
    benchmark::RegisterBenchmark("BM_PassDataMillion", BM_PassDataMillion)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);

}  // namespace

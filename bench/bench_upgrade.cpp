// The schema upgrade 0 -> 11 of the large season (50,000 passes, 1,000 reports with 10,000
// rows), run by the program and, as the floor, by isql-fb running the same SQL files on a copy
// of the same file. Each iteration starts from a fresh copy of the version-0 file.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "db/season_generator.h"
#include "db/tdm1.h"

namespace {

// Both benchmarks start from the version-0 season that largeSeason() builds on first use, and copy
// it with the timer paused, so building and copying stay out of the figures. BM_UpgradeByProgram
// applies the steps over one connection; BM_UpgradeByIsql starts a process for each step and feeds
// it the script on standard input. They share the folder and the copy's name, so they must not run
// at the same time.
const ovilar::DatabaseAccount kAccount{QStringLiteral("SYSDBA"), QString()};

QTemporaryDir& workDir() {
    static QTemporaryDir dir;
    return dir;
}

// The large season at version 0, made once per run.
const QString& largeSeason() {
    static const QString file = [] {
        const QString path = workDir().path() + QStringLiteral("/LARGE0.FDB");
        // Lives only inside the lambda, so it is gone before freshCopy() reads the file.
        ovilar::Tdm1 dm;
        ovilar::SeasonOptions options;
        options.content = ovilar::SeasonContent::Large;
        ovilar::CreateSeason(dm, path, kAccount, options);
        return path;
    }();
    return file;
}

QString freshCopy(benchmark::State& state) {
    const QString copy = workDir().path() + QStringLiteral("/COPY.FDB");
    // QFile::copy does not overwrite an existing file, so the previous iteration's copy has to go
    // first.
    QFile::remove(copy);
    if (!QFile::copy(largeSeason(), copy))
        state.SkipWithError("copy failed");
    return copy;
}

void BM_UpgradeByProgram(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const QString file = freshCopy(state);
        state.ResumeTiming();
        // Created inside the timed part, so connecting counts too; it is destroyed at the end of
        // each iteration, before the next copy replaces the file.
        ovilar::Tdm1 dm;
        dm.Connect(file, kAccount);
        for (int step = 1; step <= ovilar::Tdm1::ExpectedDBVersion; ++step)
            dm.UpdateDB(ovilar::Tdm1::UpgradeScript(step), step);
        if (dm.GetDBVersion() != ovilar::Tdm1::ExpectedDBVersion)
            state.SkipWithError("upgrade did not reach version 11");
    }
}

void BM_UpgradeByIsql(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const QString file = freshCopy(state);
        state.ResumeTiming();
        for (int step = 1; step <= ovilar::Tdm1::ExpectedDBVersion; ++step) {
            // The step is padded to two digits: 3 gives update_v03.sql, 11 gives update_v11.sql.
            QFile script(QStringLiteral(OVILAR_SQL_DIR "/update_v%1.sql")
                             .arg(step, 2, 10, QLatin1Char('0')));
            if (!script.open(QIODevice::ReadOnly)) {
                state.SkipWithError("script missing");
                return;
            }
            QProcess isql;
            // With -bail isql stops at the first error and returns a non-zero exit code, which the
            // check below relies on.
            isql.start(QStringLiteral("isql-fb"),
                       {QStringLiteral("-q"), QStringLiteral("-bail"), QStringLiteral("-user"),
                        QStringLiteral("SYSDBA"), file});
            isql.write(script.readAll());
            // Records the step just applied. The leading line break keeps the statement apart from
            // a script that ends without one.
            isql.write(QStringLiteral("\nUPDATE EINSTELLUNGEN SET DBVERSION = %1;\nCOMMIT;\n")
                           .arg(step)
                           .toUtf8());
            // Marks the end of input; without it isql would wait for more until the ten-minute
            // limit below.
            isql.closeWriteChannel();
            if (!isql.waitForFinished(600000) || isql.exitCode() != 0) {
                state.SkipWithError(isql.readAllStandardError().constData());
                return;
            }
        }
    }
}

BENCHMARK(BM_UpgradeByProgram)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_UpgradeByIsql)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

// "Statistik" on the large season (50,000 passes, 1,000 reports with 10,000 rows): the statistics
// query of one club, and the window opened and drawn once with them. The floor finds the club's
// reports among the season's, the least any statistics must read.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "app/statistik_window.h"
#include "bench_support.h"
#include "db/season_generator.h"

namespace {

const ovilar::DatabaseAccount kAccount{QStringLiteral("SYSDBA"), QString()};

// The large season at schema version 11, made once per run, logged in as a club with reports.
ovilar::Tdm1& largeSeason() {
    struct Season {
        QTemporaryDir dir;
        ovilar::Tdm1 dm;
    };
    static Season* season = [] {
        auto* made = new Season;
        ovilar::SeasonOptions options;
        options.content = ovilar::SeasonContent::Large;
        options.schemaVersion = ovilar::Tdm1::ExpectedDBVersion;
        ovilar::CreateSeason(made->dm, made->dir.path() + QStringLiteral("/LARGE.FDB"), kAccount,
                             options);
        made->dm.VereinNr = 1201;
        made->dm.VereinKurzname = made->dm.GetVerein(1201);
        OnBenchmarksDone([made] { delete made; });
        return made;
    }();
    return season->dm;
}

void BM_StatisticsQuery(benchmark::State& state) {
    ovilar::Tdm1& dm = largeSeason();
    for (auto _ : state) {
        const QList<ovilar::ShooterStatistics> shooters = ovilar::ReadShooterStatistics(dm, 1201);
        if (shooters.isEmpty())
            state.SkipWithError("the club has no statistics");
        benchmark::DoNotOptimize(shooters.size());
    }
}

void BM_OpenStatistikWindow(benchmark::State& state) {
    ovilar::Tdm1& dm = largeSeason();
    for (auto _ : state) {
        ovilar::TfrStatistik window(dm);
        window.show();
        // What the user sees first: the window with the list and the chart drawn.
        benchmark::DoNotOptimize(window.grab().size());
        window.close();
    }
}

void BM_FloorCountClubReports(benchmark::State& state) {
    ovilar::Tdm1& dm = largeSeason();
    for (auto _ : state) {
        QSqlQuery q = dm.Execute(QStringLiteral("SELECT COUNT(*) FROM ERGEBNISMELDUNGHEADER "
                                                "WHERE HEIM_VEREINSNR = :V OR GAST_VEREINSNR = :V"),
                                 {{QStringLiteral("V"), 1201}});
        q.next();
        benchmark::DoNotOptimize(q.value(0).toInt());
    }
}

BENCHMARK(BM_StatisticsQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenStatistikWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorCountClubReports)->Unit(benchmark::kMillisecond);

}  // namespace

// The main window's work on the large season (50,000 passes, 1,000 reports with 10,000 rows):
// opening the header and row queries after a login, and posting one result row with all its
// checks. The floor is the plain INSERT of the same row.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "app/report_logic.h"
#include "bench_support.h"
#include "db/season_generator.h"

namespace {

const ovilar::DatabaseAccount kAccount{QStringLiteral("SYSDBA"), QString()};

// The large season at schema version 11, made once per run.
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
        made->dm.VereinNr = 1201;  // a club with reports of its own
        made->dm.MannschaftNr = 1;
        OnBenchmarksDone([made] { delete made; });
        return made;
    }();
    return season->dm;
}

void BM_OpenQueries(benchmark::State& state) {
    ovilar::ResultReport report(largeSeason());
    for (auto _ : state) {
        report.OpenQueries();
        benchmark::DoNotOptimize(report.qrHeader.rowCount());
    }
}

// The pass numbers of club 1201 (100 passes from 1200001) that are not yet in the current report.
int nextPass(ovilar::Tdm1& dm, int header) {
    QSqlQuery query = dm.Execute(
        QStringLiteral("SELECT FIRST 1 P.PASSNR FROM PAESSE P WHERE P.VEREINSNR = 1201 AND NOT "
                       "EXISTS (SELECT 1 FROM ERGEBNISMELDUNG E WHERE E.PASSNR = P.PASSNR AND "
                       "E.ERGEBNISHEADERID = :H) ORDER BY P.PASSNR"),
        {{QStringLiteral("H"), header}});
    return query.next() ? query.value(0).toInt() : 0;
}

void BM_PostRowWithChecks(benchmark::State& state) {
    ovilar::Tdm1& dm = largeSeason();
    ovilar::ResultReport report(dm);
    report.OpenQueries();
    const int header = report.qrHeader.value(QStringLiteral("ERGEBNISHEADERID")).toInt();
    // An open report: no question before the first row.
    dm.Execute(QStringLiteral(
                   "UPDATE ERGEBNISMELDUNGHEADER SET GESENDET = NULL WHERE ERGEBNISHEADERID = :H"),
               {{QStringLiteral("H"), header}});
    report.qrHeader.refreshCurrent();
    for (auto _ : state) {
        state.PauseTiming();
        const int pass = nextPass(dm, header);
        if (pass == 0) {  // the club's passes are used up: start the report's rows afresh
            dm.Execute(QStringLiteral(
                           "DELETE FROM ERGEBNISMELDUNG WHERE ERGEBNISHEADERID = :H AND MW = 'N'"),
                       {{QStringLiteral("H"), header}});
            report.qrHeim.refresh();
        }
        state.ResumeTiming();
        report.qrHeim.insert();
        report.qrHeim.setValue(QStringLiteral("PASSNR"), pass ? pass : nextPass(dm, header));
        report.qrHeim.setValue(QStringLiteral("RINGE"), 0);
        report.qrHeim.setFlag(QStringLiteral("MW"), false);
        if (!report.qrHeim.post())
            state.SkipWithError("the row was refused");
    }
}

void BM_PlainInsertFloor(benchmark::State& state) {
    ovilar::Tdm1& dm = largeSeason();
    for (auto _ : state) {
        dm.Execute(QStringLiteral(
            "INSERT INTO ERGEBNISMELDUNG (ERGEBNISMELDUNGID, ERGEBNISHEADERID, ERGEBNISTYP, "
            "PASSNR, "
            "RINGE, AK, ST, MW, SE) VALUES (GEN_ID(GEN_ERGEBNISMELDUNG_ID, 1), 1000, 'H', 1200001, "
            "0, 'N', 'N', 'N', 'N')"));
    }
}

BENCHMARK(BM_OpenQueries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostRowWithChecks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainInsertFloor)->Unit(benchmark::kMillisecond);

}  // namespace

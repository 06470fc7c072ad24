// The target window's work: a delivery of ten shots from the reader's notification until the
// last circle is drawn and the shooter's total is stored (speed 0), against the floor of ten
// plain INSERTs of the same rows; the same from the last byte a simulated machine writes to a
// pseudo-terminal, against the time those bytes take on the machine's serial line (the counter
// ratio: the program's time as a share of the line's); and a full target of 60 shots drawn,
// against the empty target. The season lies in the temporary folder: TMPDIR=/dev/shm takes the
// disk's forced write at each commit out of the figures.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <optional>

#include "bench_support.h"
#include "db/season_generator.h"
#include "db/settings.h"
#include "machines/disag_rm.h"
#include "machines/disag_rm_config.h"
#include "machines/machine_control.h"
#include "machines/polling_readers.h"
#include "machines/simulator.h"
#include "target/scheibe_window.h"
#include "target/target_view.h"

namespace {

struct DemoSeason {
    QTemporaryDir dir;
    ovilar::Tdm1 dm;
    int headerId = 0;
};

DemoSeason& demoSeason() {
    static DemoSeason* season = [] {
        auto* made = new DemoSeason;
        qputenv("OVILAR_HOME", made->dir.path().toLocal8Bit());
        ovilar::SeasonOptions options;
        options.content = ovilar::SeasonContent::Demo;
        options.schemaVersion = ovilar::Tdm1::ExpectedDBVersion;
        ovilar::CreateSeason(made->dm, made->dir.path() + QStringLiteral("/DEMO.FDB"),
                             {QStringLiteral("SYSDBA"), QString()}, options);
        QSqlQuery q = made->dm.Execute(
            QStringLiteral("SELECT FIRST 1 ERGEBNISHEADERID FROM ERGEBNISMELDUNGHEADER"));
        q.next();
        made->headerId = q.value(0).toInt();
        OnBenchmarksDone([made] { delete made; });
        return made;
    }();
    return *season;
}

ovilar::TKoordinatenArray tenShots() {
    ovilar::TKoordinatenArray shots;
    for (int i = 0; i < 10; ++i)
        shots.append({1.0, 9.0 + i / 10.0, 100.0 + i, 0.3 * i, -0.2 * i, 0});
    return shots;
}

void clearShots(ovilar::Tdm1& dm) {
    dm.Execute(QStringLiteral("DELETE FROM KOORDINATEN"));
}

void BM_DeliveryOfTenShots(benchmark::State& state) {
    DemoSeason& season = demoSeason();
    ovilar::TdmINI ini;
    ovilar::TfrScheibe window(season.dm, ini);
    window.Open(season.headerId);
    window.board().SetSpeed(0);
    window.ChooseShooter(ovilar::Side::Heim, 0);
    const ovilar::TKoordinatenArray shots = tenShots();
    for (auto _ : state) {
        state.PauseTiming();
        clearShots(season.dm);
        window.LoadActiveShooter();
        state.ResumeTiming();
        window.ShotsReceived(nullptr, shots, QString());
        benchmark::DoNotOptimize(window.board().shots().size());
    }
}

void BM_FloorTenPlainInserts(benchmark::State& state) {
    DemoSeason& season = demoSeason();
    QSqlQuery q =
        season.dm.Execute(QStringLiteral("SELECT FIRST 1 ERGEBNISMELDUNGID FROM ERGEBNISMELDUNG"));
    q.next();
    const int shooter = q.value(0).toInt();
    for (auto _ : state) {
        state.PauseTiming();
        clearShots(season.dm);
        state.ResumeTiming();
        for (int i = 1; i <= 10; ++i)
            season.dm.Execute(
                QStringLiteral("INSERT INTO KOORDINATEN (KOORDINATENID, ERGEBNISMELDUNGID, "
                               "MASCHINENTYP, SERIE, EINSCHUSS, SCHEIBENTYP, TEILERFAKTOR, "
                               "RINGWERT, TEILER, X, Y, MOOVED, SCHEIBEDREHEN) VALUES (:ID, :E, 4, "
                               "1, :N, 1, 1, 9.5, 100, 0.5, 0.5, 'N', 'J')"),
                {{QStringLiteral("ID"),
                  int(season.dm.NextGeneratorValue(ovilar::Generator::Koordinaten))},
                 {QStringLiteral("E"), shooter},
                 {QStringLiteral("N"), i}});
    }
}

void BM_LastByteToStoredAndDrawn(benchmark::State& state) {
    using ovilar::MachineKind;
    const auto kind = MachineKind(state.range(0));
    DemoSeason& season = demoSeason();
    ovilar::SimulatorHost machine(kind, ovilar::SimulatorOptions{});
    QElapsedTimer lastByte;
    qint64 bytes = 0;
    QObject::connect(&machine, &ovilar::SimulatorHost::traffic,
                     [&](bool sentByMachine, const QByteArray& chunk) {
                         if (sentByMachine) {
                             lastByte.start();
                             bytes += chunk.size();
                         }
                     });
    // A DISAG RM without a configuration set would ask for one.
    if (!ovilar::SettingsStore().writeString(QStringLiteral("Ringlesemaschine"),
                                             QStringLiteral("ComDevice"), machine.path()) ||
        !ovilar::DisagRMConfigStore(ovilar::DisagRMIniFile())
             .SetSetupString(QStringLiteral("SCH=LG10;RIA=ZR;RIB=RB;TEA=HT;SSC=10"))) {
        state.SkipWithError("the settings files cannot be written");
        return;
    }
    ovilar::TdmINI ini;
    ovilar::TfrScheibe window(season.dm, ini);
    window.Open(season.headerId);
    window.board().SetSpeed(0);
    window.ChooseShooter(ovilar::Side::Heim, 0);
    ovilar::MachineControl& control = *window.machineControl;
    control.StartReader(kind);
    if (kind == MachineKind::DisagRM)
        control.acDisagRMAnmelden->trigger();
    // Stamped when the board has drawn the tenth shot; waiting below looks only every 10 ms.
    std::optional<qint64> drawnAfter;
    QObject::connect(&window.board(), &ovilar::TargetBoard::tablesChanged, [&] {
        if (!drawnAfter && window.board().shots().size() == 10)
            drawnAfter = lastByte.nsecsElapsed();
    });
    double lineSeconds = 0, storedSeconds = 0;
    for (auto _ : state) {
        clearShots(season.dm);
        window.LoadActiveShooter();
        bytes = 0;
        drawnAfter.reset();
        if (!ServeUntil([&] { return machine.machine().sendTarget(); }, 5000)) {
            state.SkipWithError("the machine did not come on line");
            break;
        }
        if (!ServeUntil([&] { return drawnAfter.has_value(); }, 8000)) {
            state.SkipWithError("the target did not arrive");
            break;
        }
        const double seconds = double(*drawnAfter) / 1e9;
        storedSeconds += seconds;
        state.SetIterationTime(seconds);
        const int baud = kind == MachineKind::DisagRM ? ovilar::TfrDisagRM::kWorkBaud
                                                      : ovilar::TfrSAM4000::kBaud;
        lineSeconds += bytes * 10.0 / baud;
    }
    control.StopAllMachines();
    state.counters["line_ms"] = lineSeconds * 1000 / double(state.iterations());
    // The share of the line's own time the program takes to store and draw a delivery.
    state.counters["ratio"] = storedSeconds / lineSeconds;
}

ovilar::TInputArray sixtyShots() {
    ovilar::TInputArray shots;
    for (int i = 0; i < 60; ++i)
        shots.append({i + 1, 0.5 * (i % 13) - 3, 0.4 * (i % 7) - 1.2, 9.0, 150, i % 17 == 0, 2,
                      QStringLiteral("N"), 4, i / 10 + 1});
    return shots;
}

void BM_FullTargetOf60Shots(benchmark::State& state) {
    ovilar::TargetView view;
    view.resize(735, 600);
    ovilar::TargetBoard board(view);
    const ovilar::TInputArray shots = sixtyShots();
    for (auto _ : state) {
        board.LoadShots(2, 6, 10, false, ovilar::ShotColours{}, shots);
        benchmark::DoNotOptimize(view.RenderImage(600));
    }
}

void BM_FloorEmptyTarget(benchmark::State& state) {
    ovilar::TargetView view;
    view.resize(735, 600);
    ovilar::TargetBoard board(view);
    for (auto _ : state) {
        board.LoadShots(2, 6, 10, false, ovilar::ShotColours{}, {});
        benchmark::DoNotOptimize(view.RenderImage(600));
    }
}

}  // namespace

BENCHMARK(BM_DeliveryOfTenShots)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorTenPlainInserts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LastByteToStoredAndDrawn)
    ->ArgName("kind")
    ->DenseRange(0, 2)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullTargetOf60Shots)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorEmptyTarget)->Unit(benchmark::kMillisecond);

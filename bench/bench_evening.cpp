// A long evening at the target window: a simulated SAM4000 on a pseudo-terminal sends targets
// of ten shots, and the reports of a demo season are worked through one after the other as the
// main window opens them (a new target window per report, the reader started by AutoConnect,
// every shooter of both teams shot to the last series). Prints the process's current and peak
// resident memory (VmRSS, VmHWM), the C heap and the season file's size at the start and every
// 1,000 shots: once the caches are warm the memory must stay flat, however many shots come (the
// database engine caches the pages the file grows by). When all reports are full the stored
// shots are deleted and the evening starts again with the first report.
//
//   ovilar_bench_evening [--shots N]   (default 10,000; a multiple of 10)
//
// Not a Google Benchmark: options of scripts/bench meant for those (--benchmark_*) are ignored.
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <malloc.h>

#include <cstdio>
#include <functional>

#include "bench_support.h"
#include "db/season_generator.h"
#include "db/settings.h"
#include "machines/simulator.h"
#include "target/scheibe_window.h"

namespace {

using namespace ovilar;

constexpr int kShotsPerTarget = 10;
constexpr int kCheckpointShots = 1000;
// Generous, so that a run under valgrind gets there too.
constexpr int kWaitMs = 120'000;

struct Memory {
    qint64 rssKiB = 0;
    qint64 hwmKiB = 0;
    // What the C heap hands out, without the memory the database engine maps for itself.
    qint64 heapKiB = 0;
    qint64 seasonFileKiB = 0;  // the engine caches the pages the file grows by
};

Memory ReadMemory(const QString& seasonFile) {
    Memory memory;
    memory.seasonFileKiB = QFileInfo(seasonFile).size() / 1024;
    const struct mallinfo2 heap = mallinfo2();
    memory.heapKiB = qint64((heap.uordblks + heap.hblkhd) / 1024);
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return memory;
    for (const QByteArray& line : status.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2)
            continue;
        if (fields[0] == "VmRSS:")
            memory.rssKiB = fields[1].toLongLong();
        else if (fields[0] == "VmHWM:")
            memory.hwmKiB = fields[1].toLongLong();
    }
    return memory;
}

class MemoryTable {
public:
    explicit MemoryTable(QString seasonFile) : seasonFile_(std::move(seasonFile)) {
        clock_.start();
        Line({QStringLiteral("Schüsse"), QStringLiteral("Scheiben"), QStringLiteral("Sekunden"),
              QStringLiteral("VmRSS MiB"), QStringLiteral("VmHWM MiB"), QStringLiteral("Heap MiB"),
              QStringLiteral("Datei MiB")});
    }

    void Row(int shots) {
        const Memory memory = ReadMemory(seasonFile_);
        const auto mib = [](qint64 kib) { return QString::number(double(kib) / 1024, 'f', 1); };
        Line({QString::number(shots), QString::number(shots / kShotsPerTarget),
              QString::number(double(clock_.elapsed()) / 1000, 'f', 1), mib(memory.rssKiB),
              mib(memory.hwmKiB), mib(memory.heapKiB), mib(memory.seasonFileKiB)});
        if (shots == kCheckpointShots)
            afterFirstCheckpoint_ = memory;
        last_ = memory;
        lastShots_ = shots;
    }

    // What the shots after the first thousand added, when there were any.
    void Growth() const {
        if (lastShots_ <= kCheckpointShots)
            return;
        const auto grown = [this](qint64 Memory::*kib) {
            return double(last_.*kib - afterFirstCheckpoint_.*kib) / 1024;
        };
        std::printf(
            "%d → %d Schüsse: VmRSS %+.1f MiB (%+.0f Byte je Schuss), Heap %+.1f MiB, "
            "Datei %+.1f MiB\n",
            kCheckpointShots, lastShots_, grown(&Memory::rssKiB),
            grown(&Memory::rssKiB) * 1024 * 1024 / (lastShots_ - kCheckpointShots),
            grown(&Memory::heapKiB), grown(&Memory::seasonFileKiB));
    }

private:
    static void Line(const QStringList& cells) {
        QString line;
        for (const QString& cell : cells)
            line += cell.rightJustified(11);
        std::printf("%s\n", line.toUtf8().constData());
        std::fflush(stdout);
    }

    QString seasonFile_;
    QElapsedTimer clock_;
    Memory afterFirstCheckpoint_;
    Memory last_;
    int lastShots_ = 0;
};

// The reports with result rows, in the order of their numbers.
QList<int> ReportsWithRows(Tdm1& dm) {
    QSqlQuery q = dm.Execute(QStringLiteral(
        "SELECT H.ERGEBNISHEADERID FROM ERGEBNISMELDUNGHEADER H WHERE EXISTS (SELECT 1 FROM "
        "ERGEBNISMELDUNG E WHERE E.ERGEBNISHEADERID = H.ERGEBNISHEADERID) ORDER BY 1"));
    QList<int> reports;
    while (q.next())
        reports << q.value(0).toInt();
    return reports;
}

// The machine on line in the window of the current report: the SAM4000 as AutoConnect starts
// it, shown without animation.
bool PrepareSettings(const QString& device) {
    SettingsStore store;
    const QString machine = QStringLiteral("Ringlesemaschine");
    return store.writeString(machine, QStringLiteral("ComDevice"), device) &&
           store.writeInt(machine, QStringLiteral("AutoConnect"), 1) &&
           store.writeInt(machine, QStringLiteral("Mashine"), maschinentyp::SAM4000) &&
           store.writeInt(QStringLiteral("Scheibe"), QStringLiteral("tbSpeed.Position"), 0);
}

class Evening {
public:
    Evening(Tdm1& dm, SimulatorHost& machine) : dm_(dm), machine_(machine) {}

    ~Evening() {
        if (window_)
            window_->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Shoots until `shots` are stored, calling `checkpoint` after every thousand.
    bool Run(int shots, const std::function<void(int)>& checkpoint) {
        const QList<int> reports = ReportsWithRows(dm_);
        if (reports.isEmpty())
            return Fail("the season has no report with rows");
        for (int next = 0; stored_ < shots; ++next) {
            if (next == reports.size()) {
                next = 0;
                dm_.Execute(QStringLiteral("DELETE FROM KOORDINATEN"));
            }
            if (!OpenReport(reports[next]))
                return false;
            for (const Side side : {Side::Heim, Side::Gast})
                for (int row = 0; row < window_->rows(side).rowCount() && stored_ < shots; ++row)
                    if (!ShootShooter(side, row, shots, checkpoint))
                        return false;
        }
        return true;
    }

private:
    bool OpenReport(int report) {
        window_ = OpenTargetWindow(window_, nullptr, dm_, ini_, report, {});
        if (!window_)
            return Fail("the target window did not open");
        const ReportHeaderRow& header = window_->header();
        targetsPerShooter_ = header.serien * header.schussProSerie / kShotsPerTarget;
        if (targetsPerShooter_ <= 0)
            return Fail("the competition has no series");
        return true;
    }

    bool ShootShooter(Side side, int row, int shots, const std::function<void(int)>& checkpoint) {
        window_->ChooseShooter(side, row);
        for (int target = 1; target <= targetsPerShooter_ && stored_ < shots; ++target) {
            if (!ServeUntil([this] { return machine_.machine().sendTarget(); }, kWaitMs))
                return Fail("the machine did not come on line");
            const qsizetype drawn = qsizetype(target) * kShotsPerTarget;
            if (!ServeUntil([this, drawn] { return window_->board().shots().size() == drawn; },
                            kWaitMs))
                return Fail("a target was not stored and drawn");
            stored_ += kShotsPerTarget;
            if (stored_ % kCheckpointShots == 0)
                checkpoint(stored_);
        }
        return true;
    }

    static bool Fail(const char* what) {
        std::fprintf(stderr, "ovilar_bench_evening: %s\n", what);
        return false;
    }

    Tdm1& dm_;
    SimulatorHost& machine_;
    TdmINI ini_;
    QPointer<TfrScheibe> window_;
    int targetsPerShooter_ = 0;
    int stored_ = 0;
};

// The arguments without those meant for the Google Benchmark programs of scripts/bench.
QStringList OwnArguments(const QStringList& arguments) {
    QStringList own;
    for (const QString& argument : arguments)
        if (!argument.startsWith(QLatin1String("--benchmark_")))
            own << argument;
    return own;
}

}  // namespace

int main(int argc, char** argv) {
    // The figures are those of the offscreen platform, with or without a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("OVILAR_HOME", home.path().toLocal8Bit());
    QApplication app(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Ein langer Abend am Scheibenfenster: Speicher (VmRSS, VmHWM) je 1.000 Schüsse."));
    parser.addHelpOption();
    const QCommandLineOption shotsOption(QStringLiteral("shots"),
                                         QStringLiteral("Schüsse insgesamt (Vielfaches von 10)."),
                                         QStringLiteral("n"), QStringLiteral("10000"));
    parser.addOption(shotsOption);
    parser.process(OwnArguments(QCoreApplication::arguments()));
    bool valid = false;
    const int shots = parser.value(shotsOption).toInt(&valid);
    if (!valid || shots <= 0 || shots % kShotsPerTarget != 0) {
        std::fprintf(stderr, "ovilar_bench_evening: --shots takes a positive multiple of 10\n");
        return 2;
    }

    Tdm1 dm;
    SeasonOptions options;
    options.content = SeasonContent::Demo;
    options.schemaVersion = Tdm1::ExpectedDBVersion;
    const QString seasonFile = home.path() + QStringLiteral("/EVENING.FDB");
    CreateSeason(dm, seasonFile, {QStringLiteral("SYSDBA"), QString()}, options);
    SimulatorHost machine(MachineKind::SAM4000, SimulatorOptions{});
    if (!machine.isOpen() || !PrepareSettings(machine.path())) {
        std::fprintf(stderr, "ovilar_bench_evening: no pseudo-terminal or settings file\n");
        return 1;
    }

    std::printf("Ein Abend am Scheibenfenster: %d Schüsse, SAM4000 auf %s\n", shots,
                qPrintable(machine.path()));
    MemoryTable table(seasonFile);
    table.Row(0);
    bool done = false;
    {
        Evening evening(dm, machine);
        done = evening.Run(shots, [&table](int stored) { table.Row(stored); });
    }
    if (!done)
        return 1;
    if (shots % kCheckpointShots != 0)
        table.Row(shots);
    table.Growth();
    return 0;
}

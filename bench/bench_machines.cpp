// The readers' work on one evaluated target of 10 shots. Core: the protocol core alone on a
// line that goes nowhere. Line: the last byte written to a pseudo-terminal until the reader's
// ShotsReceived, set against the time the same bytes take on the machine's serial line
// (10 bits per byte at its baud rate), reported as the counters line_ms and ratio.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "bench_support.h"
#include "machines/disag_rm.h"
#include "machines/machine_reader.h"
#include "machines/polling_readers.h"
#include "machines/pseudo_terminal.h"

namespace {

using namespace ovilar;

// The checksum is the XOR of the whole block, with the leading 0x02 and the closing 0x17 included.
// It follows the block as one raw byte, and '$' ends the packet.
QByteArray samPacket(const QList<QByteArray>& lines) {
    const QByteArray block = '\x02' + lines.join('\r') + "\r\x17";
    char sum = 0;
    for (const char c : block)
        sum = char(sum ^ c);
    return block + sum + '$';
}

// Gives six head lines and then four lines for each of the ten shots, 46 in all. The factor has to
// fit the way the value is written: with rika the value is "98" and the caller passes "10",
// otherwise it is "9.8" with "1". The other three numbers change with i, so no two shots are
// alike.
QList<QByteArray> packetLines(const QByteArray& factor, bool rika) {
    QList<QByteArray> lines{"MACHINE", "1", "1", "0", factor, "10"};
    for (int i = 0; i < 10; ++i)
        lines << (rika ? QByteArray("98") : QByteArray("9.8")) << QByteArray::number(200 + i * 7)
              << QByteArray::number(120 - i) << QByteArray::number(-210 + i);
    return lines;
}

// The bytes of one 10-shot target as each machine sends it.
QByteArray targetBytes(MachineKind kind) {
    // Each kind returns from its own case; the empty array at the end is reached only by a value
    // outside these three.
    switch (kind) {
        case MachineKind::SAM4000:
            return samPacket(packetLines("1", false));
        case MachineKind::RikaSag1:
            return '\x01' + packetLines("10", true).join('\r') + "\r\x04";
        case MachineKind::DisagRM: {
            QByteArray bytes = CommandFrame("STA");
            // The DisagRM sends no single packet but a frame per shot: STA, then SCH=1 to SCH=10
            // with the last number running from 30.0 to 300.0, then WSC=10 with the count of
            // shots.
            for (int i = 1; i <= 10; ++i)
                bytes += CommandFrame("SCH=" + QByteArray::number(i) + ";9.8;245.0;" +
                                      QByteArray::number(i * 30) + ".0;G");
            return bytes + CommandFrame("WSC=10");
        }
    }
    return {};
}

// The RikaSag1 shares the SAM4000's rate here; only the DisagRM has its own.
int lineBaud(MachineKind kind) {
    return kind == MachineKind::DisagRM ? TfrDisagRM::kWorkBaud : TfrSAM4000::kBaud;
}

// Claims to be open and drops what is written, so BM_Core times no device access. The baud rate is
// kept so that a core that sets one reads the same value back.
class NullLink : public SerialLink {
public:
    bool isOpen() const override { return true; }
    bool open() override { return true; }
    void close() override {}
    int baudRate() const override { return baud_; }
    void setBaudRate(int baud) override { baud_ = baud; }
    void write(const QByteArray&) override {}
    QString errorString() const override { return {}; }

private:
    int baud_ = 0;
};

std::unique_ptr<ReaderCore> makeCore(MachineKind kind, SerialLink& link) {
    switch (kind) {
        case MachineKind::SAM4000:
            return std::make_unique<TfrSAM4000>(link, SystemClock(), PortSettings{});
        case MachineKind::RikaSag1:
            return std::make_unique<TfrRikaSag1>(link, SystemClock(), PortSettings{});
        case MachineKind::DisagRM:
            return std::make_unique<TfrDisagRM>(link, SystemClock(), PortSettings{}, QString());
    }
    return nullptr;
}

// Hands a whole target to the core in one call per iteration. No event loop runs here, so the
// shots have to arrive through ShotsReceived before received() returns. The link is declared
// before the core and so outlives it.
void BM_Core(benchmark::State& state) {
    const auto kind = MachineKind(state.range(0));
    NullLink link;
    std::unique_ptr<ReaderCore> core = makeCore(kind, link);
    int delivered = 0;
    core->notifications.ShotsReceived = [&](QObject*, const TKoordinatenArray& shots,
                                            const QString&) { delivered += int(shots.size()); };
    const QByteArray bytes = targetBytes(kind);
    for (auto _ : state)
        core->received(bytes);
    // Every iteration must bring ten shots, so 1,000 iterations must end at 10,000; a target lost
    // or cut short makes the sums differ.
    if (delivered != 10 * int(state.iterations()))
        state.SkipWithError("the target did not arrive whole");
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

// Times only the stretch after the last byte. The reader gets its bytes through the event loop, so
// this function has to run the loop itself.
void BM_LastByteToShotsReceived(benchmark::State& state) {
    const auto kind = MachineKind(state.range(0));
    PseudoTerminal terminal;
    MachineReader reader(kind, PortSettings{1, terminal.path()}, QString(), QString());
    bool delivered = false;
    reader.core().notifications.ShotsReceived = [&](QObject*, const TKoordinatenArray& shots,
                                                    const QString&) {
        // Only a target of exactly ten shots ends the wait below.
        delivered = shots.size() == 10;
    };
    if (!terminal.isOpen() || !(reader.link().open())) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    const QByteArray bytes = targetBytes(kind);
    QElapsedTimer clock;
    double totalSeconds = 0;
    for (auto _ : state) {
        delivered = false;
        // All bytes but the last go ahead and the event loop gets a turn to take them in, outside
        // the timing. The clock starts once the last byte is written.
        terminal.write(bytes.chopped(1));
        QCoreApplication::processEvents();
        terminal.write(bytes.right(1));
        clock.start();
        // WaitForMoreEvents sleeps until something happens instead of spinning.
        while (!delivered)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        totalSeconds += seconds;
        state.SetIterationTime(seconds);
    }
    // Bits over baud rate, in milliseconds: 240 bytes at 9600 baud would take 240 * 10 * 1000 /
    // 9600 = 250 ms.
    const double lineMs = bytes.size() * 10.0 * 1000.0 / lineBaud(kind);
    state.counters["line_ms"] = lineMs;
    state.counters["bytes"] = double(bytes.size());
    // How many times faster the reader is than the line that brings the bytes.
    state.counters["ratio"] = lineMs / (totalSeconds * 1000.0 / double(state.iterations()));
}

// Registers one run per machine. The kind travels as an int and is cast back from state.range(0)
// in both benchmarks.
void kinds(benchmark::internal::Benchmark* b) {
    b->ArgName("kind");
    for (const MachineKind kind :
         {MachineKind::SAM4000, MachineKind::RikaSag1, MachineKind::DisagRM})
        b->Arg(int(kind));
}

}  // namespace

BENCHMARK(BM_Core)->Apply(kinds);
// With UseManualTime the result comes from SetIterationTime, so sending the first part of the
// target is left out.
BENCHMARK(BM_LastByteToShotsReceived)->Apply(kinds)->UseManualTime()->Unit(benchmark::kMicrosecond);

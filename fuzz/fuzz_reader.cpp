// Feeds arbitrary bytes to one reader core, with time passing between the chunks: no input may
// crash it, hang it or let its buffers grow without bound. Built once per reader kind.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

#include "common/clock.h"
#include "fuzz_input.h"
#include "machines/disag_rm.h"
#include "machines/polling_readers.h"
#include "quiet_interaction.h"

namespace {

using namespace ovilar;

// Drives one reader core, chosen at compile time, through a session without a device or real
// waiting. Each input gets its own TestClock, OpenLink and reader; every chunk moves the clock on,
// runs the steps that have come due and then hands over its bytes. OpenLink stands in for the
// serial port: it always reports itself open and keeps only the count of the bytes written, so
// output takes no memory.
class OpenLink : public SerialLink {
public:
    bool isOpen() const override { return true; }
    bool open() override { return true; }
    void close() override {}
    int baudRate() const override { return baud; }
    void setBaudRate(int value) override { baud = value; }
    void write(const QByteArray& bytes) override { written += bytes.size(); }
    QString errorString() const override { return {}; }
    int baud = 0;
    qint64 written = 0;
};

QTemporaryDir* home = nullptr;
long runs = 0;

std::unique_ptr<ReaderCore> makeReader(SerialLink& link, const Clock& clock) {
#if defined(FUZZ_DISAG_RM)
    auto reader = std::make_unique<TfrDisagRM>(link, clock, PortSettings{1, {}},
                                               home->filePath(QStringLiteral("DisagRM.INI")));
    // Both callbacks answer at once in place of a user; the edit touches the first shot only if
    // there is one.
    reader->EditDisagRMShots = [](TDisagRMSchussArray& shots) {
        if (!shots.isEmpty())
            shots[0].Status = QStringLiteral("V");
    };
    reader->RunDisagRMConfig = [] { return QStringLiteral("SSC=3"); };
    return reader;
#elif defined(FUZZ_SAM4000)
    return std::make_unique<TfrSAM4000>(link, clock, PortSettings{1, {}});
#else
    return std::make_unique<TfrRikaSag1>(link, clock, PortSettings{1, {}});
#endif
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    home = new QTemporaryDir;
    // Set before any reader exists, so that files placed under this folder stay in the temporary
    // one.
    qputenv("OVILAR_HOME", home->path().toLocal8Bit());
    fuzz::BeQuiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (++runs % 20000 == 0)  // the readers' error logs must not fill the disk
        for (const QString& log : QDir(home->path()).entryList({QStringLiteral("*.txt")}))
            QFile::remove(home->filePath(log));
    TestClock clock;
    OpenLink link;
    // Declared after the clock and the link it is built on, so it is destroyed before them.
    std::unique_ptr<ReaderCore> reader = makeReader(link, clock);
    reader->OpenComPort();
#if defined(FUZZ_DISAG_RM)
    static_cast<TfrDisagRM&>(*reader).MachineLogin();
#endif
    fuzz::ForEachChunk(data, size, [&](qint64 delayMs, QByteArrayView bytes) {
        // The order matters: a timeout that falls into the gap fires before the new bytes arrive.
        // A delay byte of 255 means 4080 ms.
        clock.advance(delayMs);
        reader->timeline().runDue();
        reader->received(bytes);
    });
    clock.advance(200000);  // every timed step comes due
    reader->timeline().runDue();
#if !defined(FUZZ_DISAG_RM)
    if (static_cast<PollingReader&>(*reader).ReceiveBuffer.size() > PollingReader::kMaxBufferSize)
        std::abort();
#endif
    return 0;
}

// Raw byte captures of the machines' side of the line, replayed through the reader cores and
// compared with the deliveries recorded beside them.
#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "fuzz_input.h"
#include "machine_test_support.h"
#include "machines/disag_rm.h"
#include "machines/polling_readers.h"
#include "support/files.h"
#include "support/scripted_interaction.h"
#include "support/temp_season.h"

namespace ovilar::test {
namespace {

// The slash is joined to the macro by the compiler, so the macro must expand to a string literal.
QString fixture(const QString& name) {
    return QStringLiteral(OVILAR_MACHINE_FIXTURES "/") + name;
}

// Chooses by the start of the name, so both capture names such as "sam4000_target" and corpus
// folders such as "sam4000" fit. Any other name gives the DISAG RM reader, here with an empty name
// for its config file.
std::unique_ptr<ReaderCore> makeReader(const QString& capture, SerialLink& link,
                                       ManualClock& clock) {
    if (capture.startsWith(QLatin1String("sam4000")))
        return std::make_unique<TfrSAM4000>(link, clock, PortSettings{});
    if (capture.startsWith(QLatin1String("rika")))
        return std::make_unique<TfrRikaSag1>(link, clock, PortSettings{});
    return std::make_unique<TfrDisagRM>(link, clock, PortSettings{}, QString());
}

TEST(MachineCaptures, ReplayGivesTheRecordedDelivery) {
    for (const QString& name :
         {QStringLiteral("sam4000_target"), QStringLiteral("rika_sag1_target"),
          QStringLiteral("disag_rm_target")}) {
        TempDataDir home;
        ScriptedInteraction ui;
        FakeLink link;
        // Set directly because this test never opens the port through the reader; a closed
        // FakeLink would drop whatever the reader writes.
        link.opened = true;
        ManualClock clock;
        std::unique_ptr<ReaderCore> reader = makeReader(name, link, clock);
        NotificationLog log;
        // Has to come before the first bytes, or a delivery would go unrecorded.
        log.bind(*reader);
        // In pieces of 7 bytes, as a serial port hands them over.
        const QByteArray capture = readBytes(fixture(name + QStringLiteral(".bin")));
        ASSERT_FALSE(capture.isEmpty()) << name.toStdString();
        // The last piece may be shorter: 16 bytes arrive as 7, 7 and 2. The reader has to join the
        // pieces across these borders.
        for (qsizetype i = 0; i < capture.size(); i += 7)
            reader->received(capture.mid(i, 7));
        // One capture holds one target. The test stops here otherwise, since the first delivery is
        // read below.
        ASSERT_EQ(log.deliveries.size(), 1) << name.toStdString();

        const QJsonObject expected =
            QJsonDocument::fromJson(readBytes(fixture(name + QStringLiteral(".json")))).object();
        const QJsonArray shots = expected.value(QStringLiteral("shots")).toArray();
        const TKoordinatenArray& got = log.deliveries[0];
        // Equal sizes are required first, because the loop uses one index for both lists.
        ASSERT_EQ(got.size(), shots.size()) << name.toStdString();
        for (int i = 0; i < got.size(); ++i) {
            const QJsonObject shot = shots[i].toObject();
            // The recorded values come from decimal text, so floating-point numbers are compared
            // with a tiny tolerance.
            EXPECT_NEAR(got[i].Ringwert, shot.value(QStringLiteral("ring")).toDouble(), 1e-9);
            EXPECT_NEAR(got[i].Teiler, shot.value(QStringLiteral("teiler")).toDouble(), 1e-9);
            EXPECT_NEAR(got[i].TeilerFaktor, shot.value(QStringLiteral("teilerFaktor")).toDouble(),
                        1e-9);
            EXPECT_NEAR(got[i].X, shot.value(QStringLiteral("x")).toDouble(), 1e-9);
            EXPECT_NEAR(got[i].Y, shot.value(QStringLiteral("y")).toDouble(), 1e-9);
            EXPECT_EQ(got[i].Status, shot.value(QStringLiteral("status")).toInt());
        }
    }
}

// The inputs the fuzzers found interesting: each reader takes them without harm and stays
// within its bounds.
TEST(MachineCaptures, FuzzCorpusLeavesTheReadersSound) {
    TempDataDir home;
    ScriptedInteraction ui;
    int inputs = 0;
    for (const QString& kind :
         {QStringLiteral("disag_rm"), QStringLiteral("sam4000"), QStringLiteral("rika_sag1")}) {
        const QDir folder(QStringLiteral(OVILAR_FUZZ_CORPUS "/") + kind);
        for (const QString& file : folder.entryList(QDir::Files)) {
            ++inputs;
            // Each input gets its own line, clock and reader, so that nothing left over from one
            // file affects the next.
            FakeLink link;
            ManualClock clock;
            std::unique_ptr<ReaderCore> reader = makeReader(kind, link, clock);
            reader->OpenComPort();
            const QByteArray input = readBytes(folder.filePath(file));
            // Splits the input into pieces, each with a delay before it, so that the files also
            // exercise the readers' timing.
            fuzz::ForEachChunk(reinterpret_cast<const std::uint8_t*>(input.constData()),
                               std::size_t(input.size()),
                               [&](qint64 delayMs, QByteArrayView bytes) {
                                   // Time moves first, so whatever falls due during the delay runs
                                   // before the new bytes arrive.
                                   clock.advance(reader->timeline(), delayMs);
                                   reader->received(bytes);
                               });
            // Another 200 seconds let waits still pending after the last piece run out.
            clock.advance(reader->timeline(), 200000);
            // The cast gives null for a reader that is not a PollingReader, and the buffer limit
            // is then not checked.
            if (auto* polling = dynamic_cast<PollingReader*>(reader.get())) {
                EXPECT_LE(polling->ReceiveBuffer.size(), PollingReader::kMaxBufferSize)
                    << file.toStdString();
            }
        }
    }
    // A missing folder simply lists no files, so this guards against a test that passes without
    // input. One file in each of the three folders would not be enough.
    EXPECT_GT(inputs, 3);
}

}  // namespace
}  // namespace ovilar::test

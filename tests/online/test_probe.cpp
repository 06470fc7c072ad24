/*
 * Checks how a TCP connection attempt becomes a verdict on whether a network is there, from
 * choosing the target address through translating the socket error to handing back the result. Two
 * helpers start a probe, run the event loop until its callback fires and return what it brought.
 * The connections go to loopback ports that accept, refuse or stay silent, so no outside host is
 * needed. The case without a route starts this same binary again in a network namespace of its own
 * and reads the outcome from its output.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

#include <cerrno>

#include "online/probe.h"
#include "support/online_peers.h"

using namespace ovilar;
using namespace ovilar::test;

namespace {

// Mode 0 keeps the address, so the probe meets exactly the test's own port.
constexpr int kExactAddress = 0;

// A probe of `address`, its result awaited; the window's thread would go on meanwhile.
ProbeResult probed(const QString& address, int port, int timeLimitMs) {
    // Declared before `context` and so destroyed after it: a callback still pending when the wait
    // gives up finds its context gone, not a dead `result`.
    std::optional<ProbeResult> result;
    QObject context;
    ProbeTcpConnect(address, port, timeLimitMs, kExactAddress, &context,
                    [&result](const ProbeResult& r) { result = r; });
    EXPECT_FALSE(result) << "the result comes from the event loop";
    // Ten seconds lie far above the limits of 300 to 1000 ms passed in here, so running out means
    // that no callback came.
    EXPECT_TRUE(QTest::qWaitFor([&result] { return result.has_value(); }, 10000));
    return result.value_or(ProbeResult{});
}

// Whether the main window's probe found the network, awaited.
bool checked(ConnectivityProbe& probe) {
    std::optional<bool> online;
    QObject context;
    probe.check(&context, [&online](bool reachable) { online = reachable; });
    EXPECT_TRUE(QTest::qWaitFor([&online] { return online.has_value(); }, 10000));
    return online.value_or(false);
}

}  // namespace

TEST(Probe, TheTargetKeepsTheNumbersTheModeNamesAndDrawsTheRestFrom1To254) {
    // The fixed seed repeats the same draws in every run, so a failure can be reproduced.
    QRandomGenerator random(4711);
    const struct {
        int mode;
        int kept;
    } cases[] = {{1, 0}, {2, 1}, {3, 2}, {4, 3}};
    for (const auto& c : cases) {
        for (int draw = 0; draw < 500; ++draw) {
            const QStringList numbers =
                ProbeTarget(QStringLiteral("10.20.30.40"), c.mode, random).split(QLatin1Char('.'));
            ASSERT_EQ(numbers.size(), 4);
            for (int i = 0; i < 4; ++i) {
                const int number = numbers[i].toInt();
                if (i < c.kept) {
                    EXPECT_EQ(number, (i + 1) * 10);
                } else {
                    EXPECT_GE(number, 1);
                    EXPECT_LE(number, 254);
                }
            }
        }
    }
    // A mode outside 1 to 4 hands the address back unchanged, which kExactAddress relies on.
    for (int mode : {0, 5, -1})
        EXPECT_EQ(ProbeTarget(QStringLiteral("10.20.30.40"), mode, random),
                  QStringLiteral("10.20.30.40"));
}

TEST(Probe, RefusedTimedOutAndInterruptedCountAsReachableOtherErrorsDoNot) {
    const struct {
        int posix;
        int winsock;
        bool reachable;
    } cases[] = {
        {ECONNREFUSED, 10061, true}, {ETIMEDOUT, 10060, true},      {EINTR, 10004, true},
        {ENETUNREACH, 10051, false}, {ENETDOWN, 10050, false},      {EHOSTUNREACH, 10065, false},
        {EACCES, 10013, false},      {EADDRNOTAVAIL, 10049, false},
    };
    for (const auto& c : cases) {
        // The errno is translated first and the verdict is taken on the Winsock number:
        // ECONNREFUSED becomes 10061, and 10061 counts as reachable.
        EXPECT_EQ(WinsockError(c.posix), c.winsock) << c.posix;
        EXPECT_EQ(ConnectErrorMeansReachable(c.winsock), c.reachable) << c.winsock;
    }
}

TEST(Probe, AnOpenPortAClosedOneAndASilentOneAreReachable) {
    QTcpServer listening;
    ASSERT_TRUE(listening.listen(QHostAddress::LocalHost));
    const ProbeResult open = probed(QStringLiteral("127.0.0.1"), listening.serverPort(), 1000);
    EXPECT_TRUE(open.reachable);
    EXPECT_EQ(open.error, QString());

    // A refusal is an answer too, so `reachable` is true although `error` is set; the two fields
    // have to be read separately.
    const ProbeResult closed = probed(QStringLiteral("127.0.0.1"), ClosedPort(), 1000);
    EXPECT_TRUE(closed.reachable);
    EXPECT_EQ(closed.error, QStringLiteral("Connect - Error no.10061"));

    const StalledPort stalled;
    ASSERT_GT(stalled.port(), 0);
    // A probe cut off by its own time limit reports 10004, the number paired with EINTR above, and
    // not the 10060 of ETIMEDOUT.
    const ProbeResult silent = probed(QStringLiteral("127.0.0.1"), stalled.port(), 300);
    EXPECT_TRUE(silent.reachable);
    EXPECT_EQ(silent.error, QStringLiteral("Connect - Error no.10004"));
}

TEST(Probe, TheWindowsThreadGoesOnWhileAProbeWaitsAndADeletedContextEndsIt) {
    const StalledPort stalled;
    ASSERT_GT(stalled.port(), 0);
    int ticks = 0;
    QTimer ticking;
    QObject::connect(&ticking, &QTimer::timeout, [&ticks] { ++ticks; });
    ticking.start(20);
    const ProbeResult silent = probed(QStringLiteral("127.0.0.1"), stalled.port(), 500);
    EXPECT_EQ(silent.error, QStringLiteral("Connect - Error no.10004"));
    // A 20 ms timer can fire about 25 times in 500 ms; asking for 5 leaves room for a slow
    // machine.
    EXPECT_GE(ticks, 5) << "the event loop ran while the probe waited";

    bool told = false;
    auto context = std::make_unique<QObject>();
    ProbeTcpConnect(QStringLiteral("127.0.0.1"), stalled.port(), 200, kExactAddress, context.get(),
                    [&told](const ProbeResult&) { told = true; });
    context.reset();
    // Twice the probe's limit of 200 ms, so a callback that survived its context would have
    // arrived by now.
    QTest::qWait(400);
    EXPECT_FALSE(told);
}

TEST(Probe, AnAddressThatIsNoneFailsWithoutAConnection) {
    const ProbeResult none = probed(QStringLiteral("kein.host"), 80, 1000);
    EXPECT_FALSE(none.reachable);
    EXPECT_EQ(none.error, QStringLiteral("Connect - Error no.10049"));
}

TEST(Probe, TheMainWindowsProbeKeepsTwoNumbersAndStaysOfflineWithoutAnAddress) {
    // Mode 3 on 127.0.0.1 aims at some 127.0.x.y, port 80: a loopback host that refuses at once.
    ConnectivityProbe loopback(QStringLiteral("127.0.0.1"));
    // No server is needed on port 80, because a refused connection already counts as online.
    EXPECT_TRUE(checked(loopback));
    EXPECT_TRUE(loopback.lastResult());
    EXPECT_FALSE(loopback.running());

    // The braces matter: with parentheses this line would declare a function.
    ConnectivityProbe none{QString()};
    EXPECT_FALSE(checked(none));
    EXPECT_FALSE(none.lastResult());
}

// Run only by the next test, inside a network namespace without any route (even loopback is
// down there); disabled for the ordinary run.
TEST(Probe, DISABLED_InsideANamespaceWithoutRoutes) {
    const ProbeResult unrouted = probed(QStringLiteral("127.0.0.1"), 80, 1000);
    EXPECT_FALSE(unrouted.reachable);
    EXPECT_EQ(unrouted.error, QStringLiteral("Connect - Error no.10051"));
}

TEST(Probe, WithoutARouteTheNetworkIsUnreachable) {
    QProcess inner;
    inner.start(QStringLiteral("unshare"),
                {QStringLiteral("-n"), QCoreApplication::applicationFilePath(),
                 QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=Probe.DISABLED_InsideANamespaceWithoutRoutes")});
    ASSERT_TRUE(inner.waitForFinished(60000));
    const QByteArray output = inner.readAllStandardOutput() + inner.readAllStandardError();
    if (output.contains("unshare failed") || output.contains("Operation not permitted"))
        GTEST_SKIP() << "no network namespace on this machine: " << output.toStdString();
    EXPECT_EQ(inner.exitCode(), 0) << output.toStdString();
    // googletest also exits with 0 when the filter matches no test, so only this line proves that
    // the inner test ran. Renaming that test means changing the filter string too.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

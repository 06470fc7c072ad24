// ovilar-admin simulate and monitor, as support staff run them: two processes on one
// pseudo-terminal.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "support/qt_printers.h"
#include "support/temp_season.h"

namespace ovilar::test {
namespace {

// Starts `ovilar-admin simulate` for `machine` with `more` options and returns the terminal it
// names first; empty when it names none.
QString StartSimulator(QProcess& simulator, const char* machine, const QStringList& more) {
    // Waits up to five seconds for the first output and takes one line of it as the terminal's
    // name, without its line end. The process keeps running and belongs to the caller, who must
    // keep `simulator` alive as long as the terminal is needed.
    simulator.start(QStringLiteral(OVILAR_ADMIN),
                    QStringList{QStringLiteral("simulate"), QStringLiteral("--machine"),
                                QLatin1String(machine)} +
                        more);
    if (!simulator.waitForReadyRead(5000))
        return {};
    return QString::fromUtf8(simulator.readLine()).trimmed();
}

TEST(MachineAdmin, MonitorPrintsEachDeliveryOfTheSimulatorAsJson) {
    for (const char* machine : {"sam4000", "rika", "disag"}) {
        TempDataDir home;
        QProcess simulator;
        // The simulator runs for five seconds and the monitor for three, so the monitor ends by
        // its own time limit while the line is still there, hence exit code 0.
        const QString device = StartSimulator(simulator, machine,
                                              {QStringLiteral("--every"), QStringLiteral("1"),
                                               QStringLiteral("--seconds"), QStringLiteral("5")});
        ASSERT_TRUE(device.startsWith(QLatin1String("/dev/"))) << machine;

        QProcess monitor;
        monitor.start(
            QStringLiteral(OVILAR_ADMIN),
            {QStringLiteral("monitor"), QStringLiteral("--machine"), QLatin1String(machine),
             QStringLiteral("--device"), device, QStringLiteral("--seconds"), QStringLiteral("3")});
        ASSERT_TRUE(monitor.waitForFinished(10000));
        EXPECT_EQ(monitor.exitCode(), 0) << monitor.readAllStandardError().toStdString();
        int deliveries = 0;
        // The output ends with a line break, so the split leaves an empty last piece, which is
        // skipped.
        for (const QByteArray& line : monitor.readAllStandardOutput().split('\n')) {
            if (line.isEmpty())
                continue;
            // Text that is not a JSON object gives an empty object, which the next check catches.
            const QJsonObject event = QJsonDocument::fromJson(line).object();
            ASSERT_FALSE(event.isEmpty()) << line.toStdString();  // every line is JSON
            if (event.value(QStringLiteral("event")) == QLatin1String("shots")) {
                ++deliveries;
                EXPECT_EQ(event.value(QStringLiteral("shots")).toArray().size(), 10) << machine;
            }
        }
        // How many deliveries fall into the three seconds depends on when the processes start, so
        // only one is required.
        EXPECT_GE(deliveries, 1) << machine;
        // Lets the simulator finish by itself before its QProcess is destroyed, which would kill
        // it.
        simulator.waitForFinished(10000);
    }
}

TEST(MachineAdmin, MonitorEndsWithAFailureWhenTheLineGoesAway) {
    for (const char* machine : {"sam4000", "rika", "disag"}) {
        TempDataDir home;
        QProcess simulator;
        const QString device =
            StartSimulator(simulator, machine, {QStringLiteral("--seconds"), QStringLiteral("2")});
        ASSERT_FALSE(device.isEmpty()) << machine;

        QProcess monitor;
        // The limit of 120 seconds is far beyond the 30 waited below, so the monitor can finish in
        // time only because the line was lost.
        monitor.start(QStringLiteral(OVILAR_ADMIN),
                      {QStringLiteral("monitor"), QStringLiteral("--machine"),
                       QLatin1String(machine), QStringLiteral("--device"), device,
                       QStringLiteral("--seconds"), QStringLiteral("120")});
        // The simulator ends after two seconds and its terminal with it.
        EXPECT_TRUE(monitor.waitForFinished(30000)) << machine;
        EXPECT_EQ(monitor.exitCode(), 1) << machine;
        EXPECT_TRUE(simulator.waitForFinished(5000)) << machine;
    }
}

TEST(MachineAdmin, MonitorFailsOnAMissingDevice) {
    TempDataDir home;
    QProcess monitor;
    // No time limit is given: the monitor has to give up by itself when the device cannot be
    // opened.
    monitor.start(
        QStringLiteral(OVILAR_ADMIN),
        {QStringLiteral("monitor"), QStringLiteral("--machine"), QStringLiteral("sam4000"),
         QStringLiteral("--device"), QStringLiteral("/dev/ovilar-gibt-es-nicht")});
    ASSERT_TRUE(monitor.waitForFinished(10000));
    EXPECT_EQ(monitor.exitCode(), 1);
    // The two escapes are the UTF-8 bytes of "ö". The literal is split after them because the
    // following "ff" would otherwise be read as more hex digits.
    EXPECT_TRUE(
        monitor.readAllStandardOutput().contains("konnte nicht ge\xC3\xB6"
                                                 "ffnet werden"));
}

}  // namespace
}  // namespace ovilar::test

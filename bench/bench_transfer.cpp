// Sending 50 open reports end to end on the large season: the checks, the transfer files and
// the package, the mail to a local mail server (scripts/demo-mail-server on a free loopback
// port) and the marking. Each step's share of the time is reported as a counter. The floor is a
// test mail to the same server: one SMTP dialogue without attachment.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <chrono>

#include "bench_support.h"
#include "common/interaction.h"
#include "db/season_generator.h"
#include "transfer/report_sender.h"

namespace {

// Used twice: setup() binds it as the highest header id given to club 1201, and
// BM_SendFiftyReports ends with an error when the selection has another size.
constexpr int kReports = 50;
const ovilar::DatabaseAccount kAccount{QStringLiteral("SYSDBA"), QString()};

// Questions take their default, notices stay silent: the benchmark measures the work.
class SilentInteraction : public ovilar::Interaction {
public:
    void showInfo(const QString&) override {}
    void showMessage(const QString&) override {}
    void showError(const QString&) override {}
    // No dialog opens, so the run cannot stall on a question; inputNumber cancels and leaves the
    // caller's number as it was.
    Answer ask(const QString&, Buttons, Answer defaultAnswer) override { return defaultAnswer; }
    Answer inputNumber(const QString&, const QString&, int&) override { return Answer::Cancel; }
    void beep() override {}
};

// Members are destroyed in reverse order, so dm goes before dir, and the temporary folder with the
// season file in it is removed last.
struct Setup {
    QTemporaryDir dir;
    ovilar::Tdm1 dm;
    ovilar::TdmINI ini{QString(), QString(), ovilar::securityKey()};
    ovilar::SendProtocol protocol;
    SilentInteraction silent;
    QProcess mailServer;
    QString reportIds;
};

// The large season with 50 reports of club 1201, and the demo mail server; made once per run.
Setup& setup() {
    // The static pointer makes the lambda run on the first call, whichever benchmark that is;
    // later calls get the same season and mail server.
    static Setup* made = [] {
        auto* s = new Setup;
        ovilar::setInteraction(&s->silent);
        ovilar::SeasonOptions options;
        options.content = ovilar::SeasonContent::Large;
        options.schemaVersion = ovilar::Tdm1::ExpectedDBVersion;
        ovilar::CreateSeason(s->dm, s->dir.path() + QStringLiteral("/LARGE.FDB"), kAccount,
                             options);
        s->dm.VereinNr = 1201;
        s->dm.VereinKurzname = s->dm.GetVerein(1201);
        // Exactly the first 50 reports belong to club 1201.
        s->dm.Execute(QStringLiteral("UPDATE ERGEBNISMELDUNGHEADER SET VEREINSNR = "
                                     "IIF(ERGEBNISHEADERID <= :N, 1201, 1202) "
                                     "WHERE ERGEBNISHEADERID <= :N OR VEREINSNR = 1201"),
                      {{QStringLiteral("N"), kReports}});

        // Port 0 lets the system pick a free port. The probe must close before the mail server
        // starts, or that port would still be taken.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const int port = probe.serverPort();
        probe.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DEMO_MAIL_PORT"), QString::number(port));
        s->mailServer.setProcessEnvironment(environment);
        s->mailServer.setStandardOutputFile(QProcess::nullDevice());
        s->mailServer.setStandardErrorFile(QProcess::nullDevice());
        s->mailServer.start(QStringLiteral(OVILAR_DEMO_MAIL_SERVER),
                            {s->dir.path() + QStringLiteral("/mails")});
        // A refused connection returns at once, so the wait on the process below serves as the
        // pause between attempts. With at most 100 ms for each of the two waits, 100 rounds end
        // after about 20 seconds.
        for (int i = 0; i < 100; ++i) {  // until it listens
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, quint16(port));
            if (socket.waitForConnected(100))
                break;
            s->mailServer.waitForFinished(100);
        }
        s->ini.GueltigerBetreff = QStringLiteral("RWK-Meldung");
        s->ini.GueltigerAbsenderEmail = QStringLiteral("verein@example.org");
        s->ini.QuenrySMTPServer = QStringLiteral("127.0.0.1");
        s->ini.QuenrySMTPPort = port;
        s->ini.QuenrySMTPTo = QStringLiteral("ergebnisse@example.org");
        s->ini.QuenrySMTPUsername = QStringLiteral("verein");
        s->ini.QuenrySMTPPasswort = QStringLiteral("demo-smtp");
        s->ini.QuenrySMTPKlartext = 1;  // the demo's mail server speaks plain SMTP
        // The order matters: the server is stopped while its QProcess exists, and the global
        // interaction is reset before the delete, because it points at the member silent.
        OnBenchmarksDone([s] {
            s->mailServer.terminate();
            s->mailServer.waitForFinished(5000);
            ovilar::setInteraction(nullptr);
            delete s;
        });
        return s;
    }();
    return *made;
}

// Takes the steady clock, which never jumps when the system time is set, and returns fractional
// seconds.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_SendFiftyReports(benchmark::State& state) {
    Setup& s = setup();
    ovilar::ReportSender sender(s.dm, s.ini, s.protocol);
    double checks = 0, files = 0, mail = 0, marking = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Undoes the marking of the previous round, so that the same 50 reports are open again. It
        // runs with the timing paused, as does opening the sender.
        s.dm.Execute(
            QStringLiteral("UPDATE ERGEBNISMELDUNGHEADER SET GESENDET = NULL, "
                           "CHECKBEMERKUNG = 'N' WHERE VEREINSNR = 1201"));
        sender.Open();
        sender.context.folder = s.dir.path();
        state.ResumeTiming();

        // Counts towards the benchmark's time but towards none of the four step counters.
        const QList<int> reports = sender.selectedReports();
        auto start = std::chrono::steady_clock::now();
        const bool checked = sender.CheckSelectedReports(reports);
        checks += secondsSince(start);
        start = std::chrono::steady_clock::now();
        // A failed step short-circuits the ones after it: without passed checks no files are made,
        // and without a package no mail goes out.
        const bool packed = checked && sender.CreateTransferFiles(reports) ==
                                           ovilar::ReportSender::FilesOutcome::Package;
        files += secondsSince(start);
        start = std::chrono::steady_clock::now();
        const bool accepted =
            packed &&
            sender.SendReportMail(ovilar::BuildMailSubject(s.ini.GueltigerBetreff, sender.context),
                                  1, false) == ovilar::MailResult::Outcome::Accepted;
        mail += secondsSince(start);
        start = std::chrono::steady_clock::now();
        // Reports are marked after the server has accepted the mail, so a failed round leaves them
        // unmarked.
        if (accepted)
            sender.MarkReportsAsSent(reports);
        marking += secondsSince(start);
        if (reports.size() != kReports || !accepted) {
            state.SkipWithError("the 50 reports were not sent");
            // SkipWithError does not leave the loop by itself, hence the break.
            break;
        }
    }
    // The sums run over all rounds, so the shares weigh them together: 1 s of checks, 2 s of
    // files, 6 s of mail and 1 s of marking give 10, 20, 60 and 10 percent. The test for zero
    // avoids a division by zero when nothing was timed.
    const double total = checks + files + mail + marking;
    if (total > 0) {
        state.counters["checks_%"] = 100 * checks / total;
        state.counters["files_package_%"] = 100 * files / total;
        state.counters["mail_%"] = 100 * mail / total;
        state.counters["marking_%"] = 100 * marking / total;
    }
}

// Needs no reset between rounds, since it marks no reports; the sender is therefore opened once,
// outside the timed loop.
void BM_TestMailFloor(benchmark::State& state) {
    Setup& s = setup();
    ovilar::ReportSender sender(s.dm, s.ini, s.protocol);
    sender.Open();
    for (auto _ : state) {
        if (sender.SendReportMail(QStringLiteral("Test"), 1, true) !=
            ovilar::MailResult::Outcome::Accepted) {
            state.SkipWithError("the test mail was not sent");
            break;
        }
    }
}

// Five rounds are fixed here, while the library chooses the number for the test mail.
BENCHMARK(BM_SendFiftyReports)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TestMailFloor)->Unit(benchmark::kMillisecond);

}  // namespace

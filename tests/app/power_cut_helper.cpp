// A separate program for the power cut tests: it stores what a user types or what a target
// machine delivers through the records the windows use, says so on standard output and waits
// to be killed.
//
//   ovilar_power_cut_helper FILE zeile RINGE   posts RINGE into the first home row of the
//                                              club's first report that has one
//   ovilar_power_cut_helper FILE schuesse      stores a delivery of ten 9.8 for that row
//
// Its last line once stored: "gespeichert ERGEBNISMELDUNGID".
#include <QCoreApplication>

#include <unistd.h>
#include <cstdio>

#include "app/report_logic.h"
#include "db/records.h"
#include "db/tdm1.h"
#include "target/shot_storage.h"

using namespace ovilar;

namespace {

// The first home row of the club's reports, made current; -1 when there is none.
int ChooseFirstHomeRow(ResultReport& report) {
    for (int i = 0; i < report.qrHeader.rowCount(); ++i) {
        report.qrHeader.setCurrentIndex(i);
        if (report.qrHeim.rowCount() > 0) {
            report.qrHeim.setCurrentIndex(0);
            return report.qrHeim.value(column::ERGEBNISMELDUNGID).toInt();
        }
    }
    return -1;
}

int Store(const QStringList& arguments) {
    Tdm1 dm;
    dm.Connect(arguments.at(1), {QStringLiteral("SYSDBA"), QString()});
    dm.VereinNr = 1201;
    dm.MannschaftNr = 1;
    ResultReport report(dm);
    report.OpenQueries();
    const int row = ChooseFirstHomeRow(report);
    if (row < 0) {
        std::fputs("Der Verein hat keine Zeile.\n", stderr);
        return 1;
    }
    if (arguments.at(2) == QLatin1String("zeile")) {
        report.qrHeim.edit();
        report.qrHeim.setValue(column::RINGE, arguments.at(3).toInt());
        if (!report.qrHeim.post())
            return 1;
    } else {
        TKoordinatenArray shots;
        for (int i = 0; i < 10; ++i)
            shots.append({1.0, 9.8, 100, 0.5, 0.25, 0});
        const Delivery delivery = StoreDelivery(dm, row, shots, 1);
        if (delivery.queued.size() != shots.size()) {
            std::fputs(delivery.message.toUtf8().constData(), stderr);
            return 1;
        }
    }
    std::printf("gespeichert %d\n", row);
    std::fflush(stdout);
    for (;;)
        pause();
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 3)
        return 2;
    try {
        return Store(arguments);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}

/*
 * Writes the transfer package for a club's open reports by driving the same sender a real send
 * uses, stopping after the files exist. The club is set on the database object first, then the
 * sender is opened and its selection serves as the list of open reports. Requested IDs are checked
 * against that list and only narrow it. The path of the finished package goes to the output, so a
 * script can pick it up.
 */
#include "admin_support.h"

#include <QDir>

#include "common/utils.h"
#include "db/settings.h"
#include "db/tdm1.h"
#include "transfer/report_sender.h"

namespace ovilar::admin {

// export-transfer: the transfer files and the package of a club's open reports, written as a
// send writes them, for clubs whose mail is blocked and for the league office's own tests. The
// club's checks and questions are not run, nothing is mailed and nothing is marked as sent.
int RunExportTransfer(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.addOption(
        {QStringLiteral("club"), QStringLiteral("Vereinsnummer."), QStringLiteral("N")});
    parser.addOption({QStringLiteral("report"),
                      QStringLiteral("Nur diese offene Meldung (ERGEBNISHEADERID); mehrfach "
                                     "möglich. Ohne: alle offenen Meldungen des Vereins."),
                      QStringLiteral("ID")});
    parser.addOption({QStringLiteral("folder"),
                      QStringLiteral("Zielordner (Vorgabe: der Datenordner des Programms)."),
                      QStringLiteral("ordner")});
    int status = Success;
    if (!parse(
            parser, arguments,
            QStringLiteral("Schreibt die Übertragungsdateien und das Paket offener Meldungen "
                           "eines Vereins, ohne sie zu versenden oder als gesendet zu markieren."),
            QStringLiteral("DATEI"), 1, true, status))
        return status;

    bool ok = false;
    const int club = parser.value(QStringLiteral("club")).toInt(&ok);
    if (!ok || club <= 0) {
        printError(QStringLiteral("--club braucht eine Vereinsnummer."));
        return UsageError;
    }
    // Left empty when --report is not given, which later stands for the sender's whole selection.
    QList<int> wanted;
    for (const QString& value : parser.values(QStringLiteral("report"))) {
        // toInt sets ok afresh for each value, so the flag can be shared with the club check
        // above. One bad number rejects the whole call.
        const int id = value.toInt(&ok);
        if (!ok || id <= 0) {
            printError(QStringLiteral("Ungültige Meldungsnummer: %1").arg(value));
            return UsageError;
        }
        wanted.append(id);
    }

    try {
        Tdm1 dm;
        dm.Connect(parser.positionalArguments().constFirst(), accountFrom(parser));
        const int version = dm.GetDBVersion();
        if (version != Tdm1::ExpectedDBVersion) {
            printError(QStringLiteral("Die Datenbank hat die Strukturversion %1, erwartet wird %2 "
                                      "(ovilar-admin upgrade).")
                           .arg(version)
                           .arg(Tdm1::ExpectedDBVersion));
            return Failure;
        }
        dm.VereinNr = club;
        // An empty name is how an unknown club number shows itself. Number and name are both set
        // before the sender is created with this dm.
        dm.VereinKurzname = dm.GetVerein(club);
        if (dm.VereinKurzname.isEmpty()) {
            printError(QStringLiteral("Den Verein %1 gibt es nicht.").arg(club));
            return Failure;
        }

        // No settings are needed: nothing is mailed.
        const TdmINI noSettings{QString(), QString(), securityKey()};
        SendProtocol protocol;
        ReportSender sender(dm, noSettings, protocol);
        sender.Open();
        // Without --folder the sender keeps its own folder. A relative path is resolved against
        // the current directory, so the printed package path is complete.
        if (parser.isSet(QStringLiteral("folder")))
            sender.context.folder = QDir(parser.value(QStringLiteral("folder"))).absolutePath();
        const QList<int> open = sender.selectedReports();
        // The requested reports are checked before the first file is written, so one wrong ID
        // leaves no partial export.
        for (const int id : wanted) {
            if (!open.contains(id)) {
                printError(QStringLiteral("Die Meldung %1 ist keine offene Meldung des Vereins %2.")
                               .arg(id)
                               .arg(club));
                return Failure;
            }
        }
        QList<int> reports;  // in list order, as a send writes them
        // Walking the open list, not the requested one, fixes the order and drops repeats: with
        // 12, 15 and 20 open, a request for 20, 12, 12 gives 12, 20.
        for (const int id : open)
            if (wanted.isEmpty() || wanted.contains(id))
                reports.append(id);
        // Only a finished package counts as success; another outcome ends in Failure with no
        // message printed here.
        if (sender.CreateTransferFiles(reports) != ReportSender::FilesOutcome::Package)
            return Failure;
        printOut(QDir::toNativeSeparators(sender.packagePath()) + QLatin1Char('\n'));
        return Success;
    } catch (const std::exception& error) {
        // Catches std::exception, wider than DatabaseError, so errors from the file work inside
        // the sender also end in a message and an exit code.
        printError(QString::fromUtf8(error.what()));
        return Failure;
    }
}

}  // namespace ovilar::admin

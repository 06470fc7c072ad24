/*
 * Prints one recorded result report as a PDF, either as the report form or as the result sheet of
 * one team. The options and the form template are checked first, so a mistake there ends the
 * command before a database connection is made. Then three linked datasets, a header and the rows
 * of both sides, are opened and positioned on the report. Their content fills the template, and
 * the resulting HTML is laid out and written to the file.
 */
#include "admin_support.h"

#include <QFileInfo>
#include <QGuiApplication>

#include "db/records.h"
#include "db/report_queries.h"
#include "db/tdm1.h"
#include "print/print_document.h"
#include "print/print_report.h"

namespace ovilar::admin {

// Wrong option values end with UsageError, while problems with the template, the database or the
// output end with Failure. A QGuiApplication has to exist already; this function checks for it but
// does not create one.
int RunPrint(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("report"), QStringLiteral("ERGEBNISHEADERID der Meldung."),
                      QStringLiteral("ID")});
    parser.addOption({QStringLiteral("form"),
                      QStringLiteral("report (Ergebnismeldung) oder sheet (Ergebnisblatt)."),
                      QStringLiteral("art")});
    parser.addOption({QStringLiteral("side"),
                      QStringLiteral("Mannschaft des Ergebnisblatts: H (Heim, Vorgabe) oder G "
                                     "(Gast)."),
                      QStringLiteral("H|G"), QStringLiteral("H")});
    parser.addOption({QStringLiteral("pdf"), QStringLiteral("Die PDF-Datei, die entsteht."),
                      QStringLiteral("AUS.pdf")});
    parser.addOption({QStringLiteral("template"),
                      QStringLiteral("Formularvorlage; Vorgabe: Reports/ im Datenordner, sonst die "
                                     "mitgelieferte."),
                      QStringLiteral("DATEI")});
    int status = Success;
    if (!parse(parser, arguments,
               QStringLiteral("Druckt eine Ergebnismeldung oder ein Ergebnisblatt als PDF."),
               QStringLiteral("DATEI"), 1, true, status))
        return status;

    bool ok = false;
    const int reportId = parser.value(QStringLiteral("report")).toInt(&ok);
    // A missing or non-numeric --report leaves ok false; zero and negative numbers are refused as
    // well.
    if (!ok || reportId <= 0) {
        printError(QStringLiteral("--report braucht die Nummer (ERGEBNISHEADERID) einer Meldung."));
        return UsageError;
    }
    const QString formName = parser.value(QStringLiteral("form"));
    // --form has no default, so leaving it out ends here too. The comparison is case-sensitive,
    // unlike that of --side.
    if (formName != QLatin1String("report") && formName != QLatin1String("sheet")) {
        printError(QStringLiteral("--form muss report oder sheet sein."));
        return UsageError;
    }
    const PrintForm form =
        formName == QLatin1String("report") ? PrintForm::Ergebnismeldung : PrintForm::Ergebnisblatt;
    const QString sideName = parser.value(QStringLiteral("side")).toUpper();
    // Checked for both forms, so a bad --side also stops a report. Without the option the value is
    // H.
    if (sideName != QLatin1String("H") && sideName != QLatin1String("G")) {
        printError(QStringLiteral("--side muss H oder G sein."));
        return UsageError;
    }
    const Side side = sideName == SideLetter(Side::Heim) ? Side::Heim : Side::Gast;
    const QString pdf = parser.value(QStringLiteral("pdf"));
    if (pdf.isEmpty()) {
        printError(QStringLiteral("--pdf nennt die PDF-Datei, die entstehen soll."));
        return UsageError;
    }
    // Fonts and painting need the GUI part of Qt (on a machine without screen: offscreen).
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        printError(QStringLiteral("Drucken braucht eine Qt-GUI-Anwendung (QGuiApplication)."));
        return Failure;
    }

    QString templatePath = parser.value(QStringLiteral("template"));
    // A template named on the command line is used as given, and a missing one is an error. The
    // fallback from the data folder to the bundled file applies only without --template.
    if (templatePath.isEmpty()) {
        templatePath = TemplatePath(form);
        if (!QFileInfo::exists(templatePath))
            templatePath = BundledTemplatePath(form);
    }
    const TemplateFile file = ReadTemplateFile(templatePath);
    if (!file.error.isEmpty()) {
        printError(file.error);
        return Failure;
    }

    try {
        Tdm1 dm;
        dm.Connect(parser.positionalArguments().constFirst(), accountFrom(parser));
        // Printing reads only; an older file must be upgraded by its owner first.
        const int version = dm.GetDBVersion();
        // Any difference stops the command, so a database newer than this program is refused as
        // well.
        if (version != Tdm1::ExpectedDBVersion) {
            printError(QStringLiteral("Die Datenbank hat die Strukturversion %1, gedruckt wird "
                                      "ab Version %2 ('ovilar-admin upgrade').")
                           .arg(version)
                           .arg(Tdm1::ExpectedDBVersion));
            return Failure;
        }
        const std::optional<ReportHeaderRow> recorded = ReadReportHeader(dm, reportId);
        if (!recorded) {
            printError(QStringLiteral("Die Meldung %1 gibt es nicht.").arg(reportId));
            return Failure;
        }
        // Printed as the recording club would print it.
        dm.VereinNr = recorded->vereinsNr;
        dm.VereinKurzname = dm.GetVerein(dm.VereinNr);
        LiveDataset header(dm), heim(dm), gast(dm);
        DefineReportHeaderQuery(header);
        // The row queries are defined against the header dataset, which is why it is defined first
        // and also opened first.
        DefineResultRowsQuery(heim, header, Side::Heim);
        DefineResultRowsQuery(gast, header, Side::Gast);
        header.setParam(QStringLiteral("VereinNr"), dm.VereinNr);
        header.open();
        heim.open();
        gast.open();
        // The query parameter set here is the club, not the report, so the wanted report has to be
        // found by its id before any content is collected.
        header.locate(column::ERGEBNISHEADERID, reportId);

        const ReportContent content = CollectReportContent(dm, {header, heim, gast}, form, side);
        const TemplateExpansion expansion =
            ExpandTemplate(file.text, content.datasets, content.variables, content.format);
        if (!expansion.error.isEmpty()) {
            printError(templatePath + QStringLiteral(": ") + expansion.error);
            return Failure;
        }
        // Only a warning: the PDF is still written and the exit status stays Success.
        if (!expansion.unknownNames.isEmpty())
            printError(QStringLiteral("Unbekannte Namen in der Formularvorlage: ") +
                       expansion.unknownNames.join(QStringLiteral(", ")));
        QString error;
        if (!PrintDocument(expansion.html, content.title)
                 .writePdf(pdf, PrintDocument::DefaultPageLayout(), error)) {
            printError(error);
            return Failure;
        }
        printOut(QStringLiteral("%1 geschrieben (%2).\n").arg(pdf, content.title));
        return Success;
    } catch (const DatabaseError& error) {
        // Errors thrown by the connection or a query arrive here and become a message and an exit
        // status.
        printError(error.message());
        return Failure;
    }
}

}  // namespace ovilar::admin

#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "db/live_dataset.h"
#include "db/records.h"
#include "print/print_template.h"

namespace ovilar {

class Tdm1;

// What the main window prints (Druckformular): the result report form of the current match or
// the result sheet of one team.
enum class PrintForm { Ergebnismeldung = 0, Ergebnisblatt = 1 };

// "Ergebnismeldung.fr3" or "Ergebnisblatt.fr3".
QString TemplateFileName(PrintForm form);
// The template in the folder "Reports" of the data folder.
QString TemplatePath(PrintForm form);
// The bundled templates the program ships (a Qt resource folder) and one of them.
QString BundledTemplatesFolder();
QString BundledTemplatePath(PrintForm form);
// The form is handed in three times (both teams and the league), the sheet once.
int CopiesPreset(PrintForm form);

// The sum of ANZAHL * RINGE of a shooter's manual evaluation entries of one stage (1 precision,
// 2 duel); 0 without entries.
double GetAuswertungWert(Tdm1& dm, int ergebnismeldungId, int durchgang);

// A report as it is shown: the current row of the header and the rows of both teams.
struct ReportDatasets {
    const LiveDataset& header;
    const LiveDataset& heim;
    const LiveDataset& gast;
    const LiveDataset& rows(Side side) const { return side == Side::Heim ? heim : gast; }
};

// The datasets and variables a template of the form gets, taken from the report's current
// header and its rows; `side` is the team of the result sheet (Ergebnisblattseite).
struct ReportContent {
    QList<PrintDataset> datasets;
    PrintVariables variables;
    PrintFormat format;
    QString title;  // for the window and the PDF
};
ReportContent CollectReportContent(Tdm1& dm, const ReportDatasets& report, PrintForm form,
                                   Side side);

// A loaded template with the content to fill it with.
struct PrintJob {
    PrintForm form;
    QString templatePath;
    QString templateText;
    int copies;
    ReportContent content;

    TemplateExpansion expand() const { return expand(templateText); }
    // The same content in another version of the template (the editor's live preview).
    TemplateExpansion expand(const QString& text) const;
};

// Loads the form's template (a missing one is reported with "Formular nicht gefunden:"),
// presets the copies and collects the content. nullopt when printing stops; the message has
// been shown then.
std::optional<PrintJob> LoadPrintJob(Tdm1& dm, const ReportDatasets& report, PrintForm form,
                                     Side side);

}  // namespace ovilar

/*
 * Turns the report on screen into a print job and hands it to the preview, posting open edits
 * before the job is loaded.
 */
#include "report_printing.h"

namespace ovilar {

std::optional<PrintJob> PreparePrintJob(ResultReport& report, PrintForm form, Side side) {
    if (!report.PostPendingEdits())
        return std::nullopt;  // the refusing check has shown its message
    return LoadPrintJob(report.dm(), {report.qrHeader, report.qrHeim, report.qrGast}, form, side);
}

void PrintReport(QWidget* parent, ResultReport& report, PrintForm form, Side side,
                 const std::function<bool()>& editorRequested) {
    // The job lives until the if statement ends, so it outlasts the ShowPrintJob call.
    if (const std::optional<PrintJob> job = PreparePrintJob(report, form, side))
        ShowPrintJob(parent, *job, editorRequested);
}

}  // namespace ovilar

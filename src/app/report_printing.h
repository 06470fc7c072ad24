#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "app/report_logic.h"
#include "print/print_preview.h"
#include "print/print_report.h"

namespace ovilar {

// The first steps of printing a report: post the pending edits of the header, the home rows
// and the guest rows (a refused post stops), then load the form's job. nullopt when printing
// stops; every message has been shown then.
std::optional<PrintJob> PreparePrintJob(ResultReport& report, PrintForm form, Side side);

// "Drucken" and the result sheet actions: the job of the report's current match shown in the
// preview, or in the template editor when `editorRequested` answers true at that moment.
// `side` is the team of the result sheet.
void PrintReport(QWidget* parent, ResultReport& report, PrintForm form, Side side,
                 const std::function<bool()>& editorRequested = EditorKeysHeld);

}  // namespace ovilar

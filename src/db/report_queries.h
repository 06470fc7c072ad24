#pragma once

#include "db/live_dataset.h"
#include "db/records.h"

namespace ovilar {

// The result reports of a club (parameter :VereinNr) with their competition's limits: what
// the main window edits and what the forms print. Select, key, table and flag columns only;
// the editing rules come on top.
void DefineReportHeaderQuery(LiveDataset& header);

// The result rows of one team of the header's current report, with the shooters' names; they
// follow the header as its details.
void DefineResultRowsQuery(LiveDataset& rows, LiveDataset& header, Side side);

}  // namespace ovilar

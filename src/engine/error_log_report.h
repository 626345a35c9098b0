// The error-log report "CHECKING LISTING": one line per ERRORLOG row of the user, column "MSG".
#pragma once

#include "platform/base/date_time.h"
#include "platform/report/document.h"
#include "platform/report/report_definition.h"

namespace kalvo::db {
class Dataset;
}

namespace kalvo::engine {

// The report's definition: letter paper, 6.35 mm margins, the title "CHECKING LISTING", a page
// header with a navy rule and the heading "MSG", one detail line per row (long messages wrap),
// and a page footer with a grey rule, the print date and time left and "Page n of m" right.
report::ReportDefinition CheckingListingReport();

// Lays the report out over the rows of `logRows` (which need a MSG column), in their order.
// Moves the dataset's cursor. Throws kalvo::Error as report::layOut does.
report::Document LayOutCheckingListing(db::Dataset& logRows, DateTime printedAt);

}  // namespace kalvo::engine

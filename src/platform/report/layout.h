// layOut: turns a report definition and its rows into pages.
#pragma once

#include "platform/base/date_time.h"
#include "platform/report/document.h"
#include "platform/report/report_definition.h"
#include "platform/report/row_source.h"

namespace kalvo::report {

// Lays the report out: the title band on the first page, the page header and footer on every
// page, group headers and footers where the group keys change, one detail band per row, the
// summary after the last row; a band that does not fit in what is left of the page starts a
// new one. System values print `printedAt` and the page number and count. Reads `rows` from
// the start (rewind) and keeps what the report prints of them, packed; the document lays each
// page out again when it is asked for, from where the layout found that the page starts, so a
// long report costs tens of bytes a row, not its pages. The document keeps its own copy of the
// definition: a text hook runs again for each page laid out, and what it refers to must outlive
// the document. Throws kalvo::Error when a band cannot fit on an empty page, when the
// definition names a column the rows lack, or when a value does not suit its format; the row
// source's own errors pass through.
Document layOut(const ReportDefinition& definition, RowSource& rows, DateTime printedAt);

}  // namespace kalvo::report

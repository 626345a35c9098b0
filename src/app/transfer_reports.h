// The transfer reports over the audit table P_HIST3 and its clearing ("Clear Cache").
#pragma once

#include "platform/base/date_time.h"
#include "platform/report/document.h"
#include "platform/report/report_definition.h"

namespace kalvo::db {
class Connection;
}

namespace kalvo::engine {
class Ui;
}

namespace kalvo::app {

// The report buttons of the import window.
enum class TransferReport { Summary, Details, Exception };

// "Transfer Audit Report": A4 portrait, one group per run of equal worksheet names (COL_DESC13)
// with its sums, the grand sums ("Grand Total :") at the end. The details form adds the group
// headings, one line per audit row and the rules above each group's sums; the summary form
// shows only the sums, under the column headings atop each page.
report::ReportDefinition TransferAuditReport(bool details);

// "Transfer Exception Report": A4 landscape, one line per audit row marked COL_VAL7 = 1, by
// employee number; no groups and no sums.
report::ReportDefinition TransferExceptionReport();

// Lays the chosen report out over the company's P_HIST3 (every user's rows; the audit report in
// the table's physical order). Throws kalvo::Error on a database or layout failure.
report::Document LayOutTransferReport(db::Connection& conn, TransferReport which,
                                      DateTime printedAt);

// "&Preview": lays the chosen report out and shows it through the Ui.
void PreviewTransferReport(db::Connection& conn, engine::Ui& ui, TransferReport which);

// Deletes every row of P_HIST3 (every user's), in one transaction.
void ClearHistory(db::Connection& conn);

// "Clear Cache": asks "Clear Cache?" and clears the audit table on Yes. Returns whether it did.
bool ClearCache(db::Connection& conn, engine::Ui& ui);

}  // namespace kalvo::app

// ImportPosting: one spreadsheet row staged in the run's own copy, posted into the employee's pay
// rows, audited in P_HIST3 and recomputed, all in one database transaction; the run's last staged
// row is written to IMPORTSTRU when the run ends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/import_log.h"
#include "engine/login_values.h"
#include "engine/ui.h"
#include "platform/db/connection.h"
#include "platform/db/table.h"

namespace kalvo::db {
class Connection;
}

namespace kalvo::engine {
class TCountPayTrxObject;
class TPayMod;
}  // namespace kalvo::engine

namespace kalvo::app {

// The texts of one spreadsheet row, as read from its cells.
struct ImportRowTexts {
  std::string empNo;
  std::string empName;
  std::string payDay;  // pay days, or hours of an hourly-paid employee
  std::string dayShift;
  std::string nightShift;
  std::string permShift;
  std::string otherShift;
  std::string ot15;       // overtime hours at 1.5
  std::string ot20;       // overtime hours at 2.0
  std::string holiday;    // holiday count
  std::string deduction;  // deduction count
};

// Where a row came from: workbook file name (without folder), worksheet name, row number (from
// 1) and worksheet position (the first worksheet is 0).
struct RowPlace {
  std::string fileName;
  std::string sheetName;
  int row = 0;
  int sheetIndex = 0;
};

// One staging row of IMPORTSTRU: the key and the member of ImportRowTexts it carries.
struct StagingKey {
  const char* fieldName;
  const char* tableName;
  std::string ImportRowTexts::*text;
};

// The eleven staging keys in the order the rows are staged.
extern const StagingKey kStagingKeys[11];

// Characters that the staging column VALUE keeps.
inline constexpr std::size_t kStagedValueWidth = 50;

// Whether the row's texts reach the pay rows as the workbook holds them: none longer than the
// staging column (the name aside, which only its audit copy keeps, cut), and every count empty
// or a number from 0 up to what an amount column holds (about 9.2E14). A row that fails is
// refused before anything of it is written.
bool RowFitsColumns(const ImportRowTexts& texts);

// Adds the staging rows that the system makes sure of when they are missing: ("1", "P_DTRXRD")
// with VALUE "0" and REMARKS "ONE DAY RATE", ("DED", "P_DTRXAW"), and ("4", "P_DTRXSF") with
// REMARKS "SHIFT NO4". Runs in its own transaction. Throws kalvo::Error on a database failure.
void EnsureStagingRows(db::Connection& conn);

// The staging keys (as "FIELDNAME/TABLENAME") that have no row in IMPORTSTRU.
std::vector<std::string> MissingStagingRows(db::Connection& conn);

// The posting of the rows of one run. Works on the run's data module and run context, which
// must outlive it; the log lines of a row and its "ERROR CODE #2" message reach the log and the
// user only once the row's transaction has ended, so no dialog waits while the database is
// locked and no line claims a row that was rolled back.
class ImportPosting {
 public:
  // Opens IMPORTSTRU (by FIELDNAME;TABLENAME) and P_HIST3 (physical order). Throws kalvo::Error
  // when a table cannot be opened.
  ImportPosting(db::Connection& conn, engine::TPayMod& payMod, engine::TCountPayTrxObject& run,
                engine::Ui& ui, ImportLog& log, const engine::LoginValues& login);
  ImportPosting(const ImportPosting&) = delete;
  ImportPosting& operator=(const ImportPosting&) = delete;

  // One spreadsheet row: StageImportRow, then PostImportRow in one transaction, which takes the
  // employee's lock as it begins. Failures to take the lock or while posting are reported as
  // PostImportRow reports them and the run goes on.
  // Continues the row's transaction when BeginRowOfKnownEmployee began it.
  void ImportRow(const ImportRowTexts& texts, const RowPlace& place);
  // Begins the transaction of a row as ImportRow does and looks the employee up in `employees`
  // (EMPLOYEE by EMP_NO) inside it, where a server answers from what earlier rows read ahead.
  // False, with nothing left open, when the employee is not there (or the lock failed, which
  // is reported as a failed row).
  bool BeginRowOfKnownEmployee(const std::string& empNo, db::Table& employees);
  // Rolls back a row begun by BeginRowOfKnownEmployee that is not to be imported.
  void AbandonRow();

  // Keeps the row's texts, each as the staging column VALUE would keep it, as the run's staged
  // row: the run's own copy, which PostImportRow posts and no other user's run shares.
  void StageImportRow(const ImportRowTexts& texts);
  // The run's staged texts (all empty before the first row is staged).
  const ImportRowTexts& ReadStagedRow() const { return staged_; }
  // Leaves in IMPORTSTRU what clearing every row's VALUE and then staging the run's last staged
  // row would leave, in a transaction of its own; nothing when the run staged no row. Called
  // once, when the run ends: until then other users see the rows as they were. Throws
  // kalvo::Error on a database failure.
  void WriteStagedRow();

  // Posts the staged row into the pay rows of the login's period and cycle, appends its audit
  // row and recomputes the employee. Commits the transaction that is open (beginning one when
  // none is). Any failure rolls the whole row back, so the employee stays as it was; the error
  // log keeps the rows logged during the row and gains "ERROR CODE #1" + the error's text, which
  // the user also sees in a message box. Returns whether the row was committed.
  bool PostImportRow(const RowPlace& place);

  // Appends the audit row of the staged texts; marks it and the employee's first earlier audit
  // row with COL_VAL7 = 1 when there is one, whoever wrote it and when (the earlier rows are
  // looked up inside the row's transaction). A value that is not a number gives "ERROR CODE #2"
  // and no audit row (none is left half-filled); the posting goes on.
  void AppendHistoryLine(const std::string& sheetName, const ImportRowTexts& texts);

  // Rows committed and rows rolled back by PostImportRow so far.
  int postedRows() const { return posted_; }
  int failedRows() const { return failed_; }

 private:
  // Begins the row's transaction with the employee's lock; false (reported) when that fails.
  bool BeginRow(const std::string& empNo);
  // Steps of PostImportRow inside the row's guard; false when the row is skipped.
  void postRow(const ImportRowTexts& texts, const RowPlace& place);
  void postShiftsAndOvertime(const ImportRowTexts& texts, const std::string& category);
  void postDeduction(const ImportRowTexts& texts);
  // Finds the employee's pay header again (a step may have moved the cursor).
  void findHeader(const std::string& empNo);
  // Cancels pending edits of every dataset the row may have touched.
  void cancelPendingEdits();
  // The highest row id of the user's error log (0 when empty).
  int64_t errorLogMark();
  // Messages logged after `mark`, in order.
  std::vector<std::string> errorLogSince(int64_t mark);
  void failRow(const std::string& text, int64_t logMark);
  void flushDeferred();
  static std::string auditKey(const std::string& empNo);
  // The name of the lock that makes two users' rows of one employee run one after the other.
  static std::string lockName(const std::string& empNo);
  // A text as VALUE keeps it.
  static std::string stagedText(const std::string& text);

  db::Connection& conn_;
  engine::TPayMod& payMod_;
  engine::TCountPayTrxObject& run_;
  engine::Ui& ui_;
  ImportLog& log_;
  const engine::LoginValues& login_;
  db::Table history_;
  // Whether EMPLOYEE has a row whose EMP_NO is `empNo` (as employees.findKey finds it).
  bool isKnownEmployee(const std::string& empNo, db::Table& employees);

  // The one test of whether what isKnownEmployee kept at the employee table's outside mark
  // `mark` still holds: a mark was taken, and no other connection may have changed the table
  // since.
  bool employeesUnchangedSince(const std::optional<uint64_t>& mark);

  // The EMP_NO values of EMPLOYEE (of width knownWidth_), read in a transaction at the employee
  // table's outside mark knownMark_ (none: not read); lastRowMark_ is the mark the previous
  // row's test saw.
  std::unordered_set<std::string> known_;
  std::optional<uint64_t> knownMark_;
  std::optional<uint64_t> lastRowMark_;
  int knownWidth_ = 0;
  ImportRowTexts staged_;       // the run's staged row
  bool stagedAny_ = false;      // a row was staged in this run
  std::string lockedEmployee_;  // the audit key whose lock the open transaction holds
  std::vector<std::string> deferredLines_;
  std::vector<std::string> deferredMessages_;
  int posted_ = 0;
  int failed_ = 0;
};

}  // namespace kalvo::app

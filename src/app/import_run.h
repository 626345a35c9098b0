// ImportRun: the Import button's run over a folder of attendance workbooks.
#pragma once

#include <string>

#include "app/import_log.h"
#include "app/transfer_reports.h"
#include "engine/login_values.h"
#include "engine/ui.h"

namespace kalvo::db {
class Connection;
}

namespace kalvo::app {

// The spreadsheet column (letters) of each imported value.
struct ImportColumns {
  std::string empNo = "D";
  std::string empName = "A";
  std::string payDay = "AZ";
  std::string ot15 = "BA";
  std::string ot20 = "BB";
  std::string dayShift = "BD";
  std::string nightShift = "BE";
  std::string permShift = "BF";
  std::string holiday = "BG";
  std::string otherShift = "BH";
  std::string deduction = "BM";
};

// The settings of the import window for one run.
struct ImportSettings {
  std::string folder;  // folder whose "*.XLS" workbooks are imported
  ImportColumns columns;
  std::string rowLimit = "500";                     // last row number read on each worksheet
  TransferReport report = TransferReport::Details;  // shown at the end of a completed run
  // Fixed allowances are prorated for leave, hiring and termination (with back pay); off unless
  // the user turns it on.
  bool prorateFixedAllowances = false;
};

// How a run ended (failures are thrown).
enum class ImportOutcome {
  NoFolder,       // the folder box is empty: nothing was done
  FolderMissing,  // "Directory not exist !" was shown
  Completed,      // every workbook was read; "Process Complete !" ended the log
};

// Throws kalvo::Error unless `period` is "YYYYMM" with a month from 01 to 12.
void CheckPayPeriod(const std::string& period);
// Throws kalvo::Error unless `cycle` is one of "M", "E", "S", "B", "C", "D", "1" to "5".
void CheckPayCycle(const std::string& cycle);

// The import of one logged-in user into the company database. One object serves the import
// window; each run() builds and frees its own formula host, data module and run context.
class ImportRun {
 public:
  // `company`, `ui` and `login` must outlive the object.
  ImportRun(db::Connection& company, engine::Ui& ui, const engine::LoginValues& login);
  ImportRun(const ImportRun&) = delete;
  ImportRun& operator=(const ImportRun&) = delete;

  // What the window does when it is shown: makes sure of the seeded staging rows.
  void prepare();

  // One run: reads every "*.XLS" workbook of the folder (any letter case, in name order), every
  // worksheet after the first, rows 1 to the row limit, and stages and posts each row of a known
  // employee, one transaction per row; then frees the run's objects (the data module shows
  // "CHECKING LISTING" when the user has log rows), ends the log with "Process Complete !" and
  // shows the chosen transfer report. Checks first, before anything is written: the period and
  // cycle, the row limit, and that IMPORTSTRU has every staging row. Throws kalvo::Error for
  // those, for a workbook that cannot be read and for database failures outside a row (the
  // objects are freed then too, and neither the last log line nor the report follows), and when
  // a run of this object is already under way.
  ImportOutcome run(const ImportSettings& settings, ImportLog& log);

  bool running() const { return running_; }

 private:
  db::Connection& company_;
  engine::Ui& ui_;
  const engine::LoginValues& login_;
  bool running_ = false;
};

}  // namespace kalvo::app

// ImportRun: the Import button's run over a folder of attendance workbooks.
#include "app/import_run.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/import_posting.h"
#include "engine/count_pay_trx.h"
#include "engine/pay_mod.h"
#include "formula/form_formula.h"
#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/xls/workbook.h"

namespace kalvo::app {

namespace {

namespace fs = std::filesystem;

bool isDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool hasXlsExtension(const fs::path& path) {
  std::string ext = path.extension().string();
  for (char& c : ext) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return ext == ".XLS";
}

// The workbooks of the folder, in name order (byte order of the file names).
std::vector<std::string> workbookNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    std::error_code ec;
    if (!entry.is_regular_file(ec)) continue;
    if (hasXlsExtension(entry.path())) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

long long parseRowLimit(const std::string& text) {
  try {
    return parseInt(text);
  } catch (const Error&) {
    throw Error("The row limit '" + text + "' is not a number.");
  }
}

// The objects of one run, freed in the order the run frees them: the formula host, the data
// module (which shows the error-log report when the user has log rows), the run context.
struct RunObjects {
  std::unique_ptr<formula::TFormFormula> host;
  std::unique_ptr<engine::TPayMod> payMod;
  std::unique_ptr<engine::TCountPayTrxObject> run;

  // After a failure: frees everything; a failure while freeing is shown by the data module.
  ~RunObjects() {
    host.reset();
    payMod.reset();
    run.reset();
  }
  // After a completed run: a failure of the error-log report propagates.
  void release() {
    host.reset();
    if (payMod) payMod->DataModuleDestroy();
    payMod.reset();
    run.reset();
  }
};

// The Ui of the row posting: passes everything on and keeps the last message shown, the text of
// a failed row's "ERROR CODE #1" box.
class RowMessages : public engine::Ui {
 public:
  explicit RowMessages(engine::Ui& ui) : ui_(ui) {}

  void message(const std::string& text) override {
    last_ = text;
    ui_.message(text);
  }
  bool askYesNo(const std::string& text) override { return ui_.askYesNo(text); }
  void showProgress(int steps, const std::string& text) override { ui_.showProgress(steps, text); }
  bool stepProgress() override { return ui_.stepProgress(); }
  void closeProgress() override { ui_.closeProgress(); }
  void processEvents() override { ui_.processEvents(); }
  void showReport(const report::Document& document) override { ui_.showReport(document); }

  const std::string& last() const { return last_; }

 private:
  engine::Ui& ui_;
  std::string last_;
};

// Reads the rows of one workbook and posts each one of a known employee.
class WorkbookReader {
 public:
  WorkbookReader(const xls::Workbook& book, const std::string& fileName,
                 const ImportSettings& settings, long long rowLimit, db::Table& employees,
                 ImportPosting& posting, const RowMessages& messages, ImportLog& log,
                 engine::Ui& ui)
      : book_(book),
        fileName_(fileName),
        columns_(settings.columns),
        rowLimit_(rowLimit),
        employees_(employees),
        posting_(posting),
        messages_(messages),
        log_(log),
        ui_(ui) {}

  void readSheets() {
    // The first worksheet (a cover or summary sheet) is never read.
    for (std::size_t sheet = 1; sheet < book_.sheetCount(); ++sheet) {
      const std::string& name = book_.sheetName(sheet);
      try {
        book_.checkSheet(sheet);
      } catch (const xls::XlsError& e) {
        // A damaged worksheet would fail every cell alike: its reason is logged once, and the
        // run goes on with the next worksheet.
        const std::string why = e.detail().empty() ? "" : " (" + e.detail() + ")";
        log_.addLine(e.what() + why);
        continue;
      }
      for (long long row = 1; row <= rowLimit_; ++row) readRow(sheet, name, row);
    }
  }

 private:
  std::string cellText(std::size_t sheet, const std::string& column, long long row) const {
    return book_.cell(sheet, column + std::to_string(row)).text();
  }

  // A row that failed leaves its error in the log under its employee number, as a posted row
  // leaves "processed": the message box alone is gone once confirmed.
  void readRow(std::size_t sheet, const std::string& sheetName, long long row) {
    const int failed = posting_.failedRows();
    std::string empNo;
    readAndPostRow(sheet, sheetName, row, empNo);
    if (posting_.failedRows() > failed) log_.addLine("[" + empNo + "] " + messages_.last());
  }

  void readAndPostRow(std::size_t sheet, const std::string& sheetName, long long row,
                      std::string& empNo) {
    ImportRowTexts texts;
    bool begun = false;  // the row's transaction is open
    try {
      texts.empNo = cellText(sheet, columns_.empNo, row);
      empNo = texts.empNo;
      if (texts.empNo.empty()) return;
      // The employee test runs in the row's transaction, where a server mostly answers it from
      // the rows an earlier row's test read ahead.
      if (!posting_.BeginRowOfKnownEmployee(texts.empNo, employees_)) return;
      begun = true;
      texts.payDay = cellText(sheet, columns_.payDay, row);
      texts.dayShift = cellText(sheet, columns_.dayShift, row);
      texts.nightShift = cellText(sheet, columns_.nightShift, row);
      texts.permShift = cellText(sheet, columns_.permShift, row);
      texts.otherShift = cellText(sheet, columns_.otherShift, row);
      texts.ot15 = cellText(sheet, columns_.ot15, row);
      texts.ot20 = cellText(sheet, columns_.ot20, row);
      texts.empName = cellText(sheet, columns_.empName, row);
      texts.deduction = cellText(sheet, columns_.deduction, row);
      texts.holiday = cellText(sheet, columns_.holiday, row);
    } catch (const xls::XlsError&) {
      // A row whose cells cannot all be read is not posted: what was read would be incomplete.
      if (begun) posting_.AbandonRow();
      logUnreadable(texts.empNo, sheetName, row);
      return;
    } catch (...) {
      if (begun) posting_.AbandonRow();
      throw;
    }
    // So is a row holding a value that its columns cannot keep as it stands, or a count that is
    // no number or below zero: nothing is cut, stored out of range or posted in part.
    if (!RowFitsColumns(texts)) {
      posting_.AbandonRow();
      logUnreadable(texts.empNo, sheetName, row);
      return;
    }
    posting_.ImportRow(
        texts, RowPlace{fileName_, sheetName, static_cast<int>(row), static_cast<int>(sheet)});
    ui_.processEvents();
  }

  void logUnreadable(const std::string& empNo, const std::string& sheetName, long long row) {
    log_.addLine("Value Cannot be #### ! [" + empNo + "] Line No :" + std::to_string(row) + " (" +
                 fileName_ + " - " + sheetName + ")");
  }

  const xls::Workbook& book_;
  const std::string& fileName_;
  const ImportColumns& columns_;
  long long rowLimit_;
  db::Table& employees_;
  ImportPosting& posting_;
  const RowMessages& messages_;
  ImportLog& log_;
  engine::Ui& ui_;
};

}  // namespace

void CheckPayPeriod(const std::string& period) {
  const bool valid = period.size() == 6 && isDigits(period) && period.substr(4, 2) >= "01" &&
                     period.substr(4, 2) <= "12";
  if (!valid) {
    throw Error("The pay period '" + period +
                "' is not a valid period: it must be YYYYMM with a month from 01 to 12.");
  }
}

void CheckPayCycle(const std::string& cycle) {
  static const char* const kCycles[] = {"M", "E", "S", "B", "C", "D", "1", "2", "3", "4", "5"};
  for (const char* c : kCycles) {
    if (cycle == c) return;
  }
  throw Error("The pay cycle '" + cycle + "' is not a known cycle (M, E, S, B, C, D or 1 to 5).");
}

ImportRun::ImportRun(db::Connection& company, engine::Ui& ui, const engine::LoginValues& login)
    : company_(company), ui_(ui), login_(login) {}

void ImportRun::prepare() { EnsureStagingRows(company_); }

ImportOutcome ImportRun::run(const ImportSettings& settings, ImportLog& log) {
  if (running_) throw Error("An import is already running. Wait until it has finished.");
  running_ = true;
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{running_};

  // The row loop's employee test: EMPLOYEE by EMP_NO.
  db::Table employees(company_, "EMPLOYEE");
  employees.setIndex("EMP_NO");
  employees.open();
  // An empty folder box does nothing more, whatever the other boxes hold.
  if (settings.folder.empty()) return ImportOutcome::NoFolder;

  CheckPayPeriod(login_.payPeriod);
  CheckPayCycle(login_.payCycle);
  const long long rowLimit = parseRowLimit(settings.rowLimit);

  EnsureStagingRows(company_);
  const std::vector<std::string> missing = MissingStagingRows(company_);
  if (!missing.empty()) {
    std::string list;
    for (const std::string& m : missing) list += (list.empty() ? "" : ", ") + m;
    throw Error("The import staging table IMPORTSTRU has no row for " + list +
                ". Add the missing rows before importing.");
  }

  RunObjects objects;
  // The run context first: the formula host keeps a reference to the run it evaluates for.
  objects.run = std::make_unique<engine::TCountPayTrxObject>(ui_, login_);
  objects.host = std::make_unique<formula::TFormFormula>(company_, *objects.run, ui_, login_);
  objects.payMod = std::make_unique<engine::TPayMod>(company_, ui_, login_);
  engine::TPayMod& payMod = *objects.payMod;
  engine::TCountPayTrxObject& run = *objects.run;

  run.DbYear = static_cast<int16_t>(parseInt(login_.payYear));
  run.ProrateFixedAllowances = settings.prorateFixedAllowances;
  // The user's employee list: the employees' numbers, each employee's row read when the row
  // loop finds it (TPayMod::LocateEmployee).
  db::Query& employeeQuery = payMod.TableEmployeeList;
  employeeQuery.close();
  employeeQuery.clearSql();
  engine::BuildEmployeeListQuery(employeeQuery, login_.loginUserId);
  // The same join, user and order, written as the indexes of EMPSERV (employee number, user)
  // and EMPLOYEE (employee number) order their rows: the database then walks EMPSERV in employee
  // number order and looks each employee up, instead of building a temporary index over
  // EMPLOYEE and sorting the rows on every run. A joined row's two numbers are equal and not
  // empty, and each employee has one row per user, so the rows and their order are the same.
  employeeQuery.addLine("AND COALESCE(EMPSERV.USERID,'') = :USERID");
  employeeQuery.addLine("AND COALESCE(EMPLOYEE.EMP_NO,'') = COALESCE(EMPSERV.EMP_NO,'')");
  employeeQuery.addLine("order by COALESCE(EMPSERV.EMP_NO,'') ");
  {
    // The list's filter looks up each employee's pay-group periods, mostly the same few: inside
    // a transaction the repeated lookups are answered from what the connection keeps.
    db::Transaction reading(company_, db::Transaction::Kind::Reading);
    employeeQuery.open();
    reading.commit();
  }
  // The data module's references, the user's error log among them (emptied when it opened).
  payMod.AssignRunDatasets(run);
  run.FormulaHost = objects.host.get();
  run.PayPeriod = login_.payPeriod;
  run.PayCycle = login_.payCycle;
  if (!payMod.TableCompanySetup.findKey({login_.payYear})) {
    ui_.message("Database Year not defined !");
  }
  run.LoadSdfParameters();

  log.open();
  if (!fs::is_directory(settings.folder)) {
    // The log names the folder that was looked for; the box keeps its short text.
    log.addLine("Directory not exist ! " + settings.folder);
    ui_.message("Directory not exist !");
    return ImportOutcome::FolderMissing;
  }
  {
    RowMessages messages(ui_);
    ImportPosting posting(company_, payMod, run, messages, log, login_);
    try {
      for (const std::string& name : workbookNames(settings.folder)) {
        const std::string path = (fs::path(settings.folder) / name).string();
        const xls::Workbook book = xls::Workbook::open(path);
        log.addLine("Opening file :" + path);
        WorkbookReader reader(book, name, settings, rowLimit, employees, posting, messages, log,
                              ui_);
        reader.readSheets();
      }
    } catch (...) {
      // The staging rows still get the last staged row; the run's own failure is the one shown.
      try {
        posting.WriteStagedRow();
      } catch (const std::exception&) {
      }
      throw;
    }
    // The staging rows are written once, at the end: no row of the run waits on another user's.
    posting.WriteStagedRow();
  }
  objects.release();

  log.addLine("Process Complete !");
  PreviewTransferReport(company_, ui_, settings.report);
  return ImportOutcome::Completed;
}

}  // namespace kalvo::app

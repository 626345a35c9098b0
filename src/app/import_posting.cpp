// ImportPosting: one spreadsheet row staged, posted, audited and recomputed in one transaction.
#include "app/import_posting.h"

#include <algorithm>
#include <array>
#include <exception>
#include <optional>
#include <string_view>
#include <utility>

#include "engine/compute_employee_pay.h"
#include "engine/count_pay_trx.h"
#include "engine/load_employee.h"
#include "engine/pay_mod.h"
#include "engine/round_util.h"
#include "engine/str_util.h"
#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/db/connection.h"
#include "platform/db/db_error.h"
#include "platform/db/query.h"

namespace kalvo::app {

const StagingKey kStagingKeys[11] = {
    {"EMPCODE", "P_HTRX", &ImportRowTexts::empNo},
    {"EMP_NAME", "EMPLOYEE", &ImportRowTexts::empName},
    {"PAYDAY", "P_HTRX", &ImportRowTexts::payDay},
    {"1", "P_DTRXSF", &ImportRowTexts::dayShift},
    {"2", "P_DTRXSF", &ImportRowTexts::nightShift},
    {"3", "P_DTRXSF", &ImportRowTexts::permShift},
    {"4", "P_DTRXSF", &ImportRowTexts::otherShift},
    {"1", "P_DTRXOT", &ImportRowTexts::ot15},
    {"2", "P_DTRXOT", &ImportRowTexts::ot20},
    {"1", "P_DTRXRD", &ImportRowTexts::holiday},
    {"DED", "P_DTRXAW", &ImportRowTexts::deduction},
};

namespace {

constexpr const char* kStagingTable = "IMPORTSTRU";
constexpr const char* kAuditTable = "P_HIST3";
constexpr const char* kEmployeeTable = "EMPLOYEE";
constexpr const char* kDeductionCode = "UT";
constexpr const char* kNplHourRate = "NPL Hr-C";

// The counts whose empty cell means 0 (all but the employee number and name).
std::string ImportRowTexts::*const kCounts[] = {
    &ImportRowTexts::payDay,    &ImportRowTexts::dayShift,   &ImportRowTexts::nightShift,
    &ImportRowTexts::permShift, &ImportRowTexts::otherShift, &ImportRowTexts::ot15,
    &ImportRowTexts::ot20,      &ImportRowTexts::holiday,    &ImportRowTexts::deduction,
};

std::string upperAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

std::string trimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// A staged count as a number; the text of a conversion failure is the user's message.
double number(const std::string& text) { return parseFloat(text); }

// A staged count as an exact amount.
Amount amountOf(const std::string& text) {
  parseFloat(text);  // the same message as the other numeric columns for a text that is no number
  return Amount::parse(text);
}

// Opens `table` on `index` (none: physical order); a failure names the table.
void openTable(db::Table& table, const char* index) {
  if (index != nullptr) table.setIndex(index);
  try {
    table.open();
  } catch (const Error& e) {
    throw Error(
        "The table " + db::canonicalTableName(table.tableName()) + " cannot be opened: " + e.what(),
        e.detail());
  }
}

// Whether the current row's `field` holds `key` as a seek of the key compares them (a text: see
// Field::holdsKey; a number exactly).
bool holdsKey(const db::Field& field, std::string_view key) { return field.holdsKey(key); }

bool holdsKey(const db::Field& field, int64_t key) {
  return !field.isNull() && field.asInt() == key;
}

// Walks `rows` from its first row to the first whose `keyColumn` holds `key`, the row a seek of
// the key finds in a detail table that shows one employee's rows; false (at the end) when none.
bool walkTo(db::Table& rows, const char* keyColumn, std::string_view key) {
  const db::Field& field = rows.field(keyColumn);
  for (rows.first(); !rows.eof(); rows.next()) {
    if (holdsKey(field, key)) return true;
  }
  return false;
}

// Writes each count text of `counts` (key value -> text) as a number into `column` of the
// first row of `rows` (walked from its first row) whose `keyColumn` holds the key value. Keys
// without a row are skipped, their texts not converted; the walk ends once every key is written.
template <typename Key, size_t N>
void walkWriting(db::Table& rows, const char* keyColumn, const char* column,
                 const std::array<std::pair<Key, const std::string*>, N>& counts) {
  const db::Field& key = rows.field(keyColumn);
  db::Field& target = rows.field(column);
  std::array<bool, N> written{};
  size_t left = N;
  for (rows.first(); left > 0 && !rows.eof(); rows.next()) {
    for (size_t i = 0; i < N; ++i) {
      if (written[i] || !holdsKey(key, counts[i].first)) continue;
      const double value = number(*counts[i].second);
      written[i] = true;
      --left;
      rows.edit();
      target.setDouble(value);
      rows.post();
      break;
    }
  }
}

// The text that reports a row's failure: the error's own text, led by the employee when it does
// not name them, and followed by the database's reason for a database failure (its first line,
// without the statement it was running).
std::string rowFailureText(const std::exception& e, const std::string& empNo) {
  std::string text = e.what();
  const std::string code = trimRight(empNo);
  if (!code.empty() && text.find(code) == std::string::npos) {
    text = "Employee# " + code + ": " + text;
  }
  if (const auto* db = dynamic_cast<const db::DbError*>(&e); db != nullptr) {
    std::string reason = db->detail().substr(0, db->detail().find('\n'));
    reason = reason.substr(0, reason.find(" in: "));
    // SQLite's result code, "[11]", says nothing to a payroll user.
    const size_t resultCode = reason.rfind(" [");
    if (resultCode != std::string::npos && reason.back() == ']' &&
        reason.find_first_not_of("0123456789", resultCode + 2) == reason.size() - 1) {
      reason.erase(resultCode);
    }
    while (!reason.empty() && (reason.back() == ' ' || reason.back() == '\r')) reason.pop_back();
    if (!reason.empty()) text += " (" + reason + ")";
  }
  return text;
}

}  // namespace

bool RowFitsColumns(const ImportRowTexts& texts) {
  if (texts.empNo.size() > kStagedValueWidth) return false;
  for (auto member : kCounts) {
    const std::string& text = texts.*member;
    if (text.size() > kStagedValueWidth) return false;
    if (text.empty()) continue;  // posted as 0
    // A count is a number, never below zero, that an amount holds: anything else would be
    // posted in part (a text that is no number fails only where a pay row converts it) or as
    // a credit (a negative overtime or deduction count).
    double value = 0;
    try {
      value = parseFloat(text);
      Amount::fromDouble(value);
    } catch (const Error&) {
      return false;
    }
    if (value < 0) return false;
  }
  return true;
}

void EnsureStagingRows(db::Connection& conn) {
  db::Transaction tx(conn);
  db::Table staging(conn, kStagingTable);
  staging.setIndex("FIELDNAME;TABLENAME");
  staging.open();
  auto addRow = [&](const char* field, const char* table, const char* value, const char* remarks) {
    staging.append();
    staging.field("FIELDNAME").setString(field);
    staging.field("TABLENAME").setString(table);
    if (value != nullptr) staging.field("VALUE").setString(value);
    if (remarks != nullptr) staging.field("REMARKS").setString(remarks);
    staging.post();
  };
  if (!staging.findKey({"1", "P_DTRXRD"})) addRow("1", "P_DTRXRD", "0", "ONE DAY RATE");
  if (!staging.findKey({"DED", "P_DTRXAW"})) addRow("DED", "P_DTRXAW", nullptr, nullptr);
  if (!staging.locate({"FIELDNAME", "TABLENAME"}, {"4", "P_DTRXSF"}, true)) {
    addRow("4", "P_DTRXSF", nullptr, "SHIFT NO4");
  }
  tx.commit();
}

std::vector<std::string> MissingStagingRows(db::Connection& conn) {
  db::Table staging(conn, kStagingTable);
  openTable(staging, "FIELDNAME;TABLENAME");
  std::vector<std::string> missing;
  for (const StagingKey& key : kStagingKeys) {
    if (!staging.findKey({key.fieldName, key.tableName})) {
      missing.push_back(std::string(key.fieldName) + "/" + key.tableName);
    }
  }
  return missing;
}

ImportPosting::ImportPosting(db::Connection& conn, engine::TPayMod& payMod,
                             engine::TCountPayTrxObject& run, engine::Ui& ui, ImportLog& log,
                             const engine::LoginValues& login)
    : conn_(conn),
      payMod_(payMod),
      run_(run),
      ui_(ui),
      log_(log),
      login_(login),
      history_(conn, kAuditTable) {
  openTable(history_, nullptr);
}

void ImportPosting::StageImportRow(const ImportRowTexts& texts) {
  // The run posts from its own copy: two users' runs never write, wait on or read each other's
  // staged texts, and a row's transaction writes no row that every user shares.
  staged_ = ImportRowTexts();
  for (const StagingKey& key : kStagingKeys) staged_.*key.text = stagedText(texts.*key.text);
  stagedAny_ = true;
}

void ImportPosting::WriteStagedRow() {
  if (!stagedAny_) return;
  // One walk leaves what clearing every row and then staging each key would leave: each staging
  // key's row holds its text, every other row the empty text; rows already right are not written.
  db::Transaction tx(conn_);
  db::Table staging(conn_, kStagingTable);
  openTable(staging, "FIELDNAME;TABLENAME");
  const db::Field& fieldName = staging.field("FIELDNAME");
  const db::Field& tableName = staging.field("TABLENAME");
  db::Field& value = staging.field("VALUE");
  std::string fieldScratch, tableScratch;
  for (staging.first(); !staging.eof(); staging.next()) {
    const std::string_view field = engine::FieldText(fieldName, fieldScratch);
    const std::string_view table = engine::FieldText(tableName, tableScratch);
    std::string text;
    for (const StagingKey& key : kStagingKeys) {
      if (field == key.fieldName && table == key.tableName) {
        text = staged_.*key.text;
        break;
      }
    }
    if (engine::FieldTextIs(value, text)) continue;
    staging.edit();
    value.setString(text);
    staging.post();
  }
  tx.commit();
}

bool ImportPosting::BeginRow(const std::string& empNo) {
  // The employee's lock is taken as the transaction begins (one round trip on a server). A
  // failure to take it fails this row only, as it would have where the posting takes it.
  try {
    conn_.beginLocked(lockName(empNo));
  } catch (const std::exception& e) {
    failRow(rowFailureText(e, empNo), 0);
    return false;
  }
  lockedEmployee_ = auditKey(empNo);
  return true;
}

bool ImportPosting::BeginRowOfKnownEmployee(const std::string& empNo, db::Table& employees) {
  if (!BeginRow(empNo)) return false;
  bool known = false;
  try {
    known = isKnownEmployee(empNo, employees);
  } catch (...) {
    AbandonRow();
    throw;
  }
  if (!known) AbandonRow();
  return known;
}

void ImportPosting::AbandonRow() {
  if (conn_.inTransaction()) conn_.rollback();
}

void ImportPosting::ImportRow(const ImportRowTexts& texts, const RowPlace& place) {
  StageImportRow(texts);
  if (!conn_.inTransaction() && !BeginRow(texts.empNo)) return;
  PostImportRow(place);
}

bool ImportPosting::PostImportRow(const RowPlace& place) {
  if (!conn_.inTransaction()) {
    conn_.begin();
    lockedEmployee_.clear();
  }
  deferredLines_.clear();
  deferredMessages_.clear();
  int64_t mark = 0;
  std::string empNo;
  try {
    mark = errorLogMark();
    ImportRowTexts texts = staged_;
    empNo = texts.empNo;
    log_.setFileLabel("File Name : " + place.fileName);
    log_.setSheetLabel("WorkSheet[" + std::to_string(place.sheetIndex) + "] : " + place.sheetName +
                       "     Line No : " + std::to_string(place.row));
    for (auto member : kCounts) {
      if ((texts.*member).empty()) texts.*member = "0";
    }
    postRow(texts, place);
    conn_.commit();
  } catch (const std::exception& e) {
    failRow(rowFailureText(e, empNo), mark);
    return false;
  }
  ++posted_;
  flushDeferred();
  return true;
}

void ImportPosting::postRow(const ImportRowTexts& texts, const RowPlace& place) {
  const std::string& empNo = texts.empNo;
  db::Query& employees = payMod_.TableEmployee;
  // Only the employees of the user's filtered employee list are imported; others silently not.
  if (empNo.empty() || !payMod_.LocateEmployee(empNo)) return;
  // Another user importing the same employee at the same time waits for this row, and this row
  // for theirs, so each sees the other's audit row.
  if (lockedEmployee_ != auditKey(empNo)) conn_.lockUntilEnd(lockName(empNo));
  // The audit row's id is taken with the header's read, after the lock: the employee's audit rows
  // keep the order in which the users who hold the lock append them, and the audit row goes to
  // a server without waiting for its answer.
  db::Table& header = payMod_.TableEmployeeHTRX;
  if (!header.findKey({run_.PayPeriod, run_.PayCycle, empNo}, {.takeRowIdOf = &history_})) {
    deferredLines_.push_back("EMPLOYEE [" + empNo + "] not found in P_HTRX table ");
    return;
  }

  const std::string payType = employees.field("PAY_TYPE").asString();
  const std::string category = employees.field("CATEGORY_CODE").asString();
  // The load of an hourly-paid employee stands for the recomputation's load too: what the row
  // writes in between (pay lines, header, audit row) is nothing the load reads.
  std::optional<engine::KeptEmployeeLoad> load;
  {
    // The row's pay-row writes go to a server without waiting for each answer, with the audit
    // row's first read; any failure among them fails the row, as it would have where it was
    // written.
    db::WriteBatch batch(conn_);
    if (upperAscii(payType.substr(0, 2)) == "HR") {
      run_.emp.EmpCode = empNo;
      load.emplace(run_);
      findHeader(empNo);
      header.edit();
      header.field("PAYDAY").setDouble(number(texts.payDay));
      const double days = header.field("PAYDAY").asDouble();
      header.field("BASIC").setAmount(engine::RoundCents(days * run_.emp.CurrentSalary.toDouble()));
      header.post();
    }

    findHeader(empNo);
    postShiftsAndOvertime(texts, category);
    postDeduction(texts);
  }
  AppendHistoryLine(place.sheetName, texts);

  run_.emp.EmpCode = empNo;
  // The recomputation's writes go to a server the same way. A failure among them that shows at
  // a read inside a formula, whose errors the formula takes as its own, still fails the row:
  // the transaction keeps it until the rollback. The last of them go with the COMMIT, which
  // throws their failure.
  {
    db::WriteBatch recompute(conn_);
    engine::ComputeEmployeePay(run_);
  }
  deferredLines_.push_back("[" + empNo + "] processed ");
}

void ImportPosting::findHeader(const std::string& empNo) {
  if (!payMod_.TableEmployeeHTRX.findKey({run_.PayPeriod, run_.PayCycle, empNo})) {
    throw Error("The pay header of employee " + empNo + " for " + run_.PayPeriod + " cycle " +
                run_.PayCycle + " is no longer there.");
  }
}

void ImportPosting::postShiftsAndOvertime(const ImportRowTexts& texts,
                                          const std::string& category) {
  // The shift and overtime tables are details of the pay header, which stands on the employee's
  // header: each shows the employee's rows of the period and cycle. One walk of each meets the
  // first row of each status or type, as a seek of its key would find it, and the walk's read is
  // the one the recomputation's walk is answered from.

  // Night shifts of the categories CA03 to CA06 are paid as shift status 3, others as status 2.
  const bool nightAsStatus3 =
      category == "CA03" || category == "CA04" || category == "CA05" || category == "CA06";
  const std::array<std::pair<int64_t, const std::string*>, 4> shifts{{
      {1, &texts.dayShift},
      {nightAsStatus3 ? 3 : 2, &texts.nightShift},
      {4, &texts.permShift},
      {5, &texts.otherShift},
  }};
  // Missing shift rows are not created: their values are dropped unconverted.
  walkWriting(payMod_.TablePayTrxShf, "SHIFT_STATUS", "SHIFT_NO", shifts);

  // The holiday count is paid as overtime type "1", never as a rest-day line.
  const std::array<std::pair<std::string_view, const std::string*>, 3> overtime{{
      {"1", &texts.holiday},
      {"2", &texts.ot15},
      {"3", &texts.ot20},
  }};
  walkWriting(payMod_.TablePayTrxOT, "OTTYPE", "OTHRS", overtime);
}

void ImportPosting::postDeduction(const ImportRowTexts& texts) {
  const std::string& period = run_.PayPeriod;
  const std::string& cycle = run_.PayCycle;
  const std::string& empNo = texts.empNo;

  // Both tables are details of the pay header, which stands on the employee's header: a walk
  // finds the row a seek of its key would, and its read is the one the recomputation walks again.
  db::Table& nplHours = payMod_.TablePayTrxNPLhour;
  const Amount rate = walkTo(nplHours, "NPL_HOUR_TYPE", kNplHourRate)
                          ? nplHours.field("RATE").asAmount()
                          : Amount();
  const Amount frequency = amountOf(texts.deduction);

  db::Table& items = payMod_.TablePayTrxAllowance;
  if (walkTo(items, "ALLW_DED_CODE", kDeductionCode)) {
    items.edit();
  } else {
    items.append();
    items.field("EMPCODE").setString(empNo);
    items.field("CYCLE").setString(cycle);
    items.field("PERIOD").setString(period);
    items.field("ALLW_DED_CODE").setString(kDeductionCode);
  }
  items.field("FREQUENCY").setAmount(frequency);
  items.field("RATE").setAmount(rate);
  // Undertime is a deduction: stored negative like the no-pay leave whose hourly rate prices
  // it, so that the totals count it as a deduction and not as an allowance.
  const double amount = -(rate.toDouble() * items.field("FREQUENCY").asAmount().toDouble());
  items.field("AMOUNT").setAmount(engine::RoundCents(amount));
  items.post();
}

void ImportPosting::AppendHistoryLine(const std::string& sheetName, const ImportRowTexts& texts) {
  try {
    // The employee's first earlier audit row is marked even when this line's row then fails. The
    // search goes by the table's index on the code ignoring letter case, so it costs the same
    // however many lines earlier imports left; another user's rows of the employee were
    // committed before this row took the employee's lock.
    bool repeated = false;
    if (history_.locate({"EMP_CODE"}, {texts.empNo}, true)) {
      repeated = true;
      history_.edit();
      history_.field("COL_VAL7").setAmount(Amount::fromUnits(1));
      history_.post();
    }
    // Every value is converted before the new row is begun, so a bad one leaves no partial row.
    const struct {
      const char* column;
      Amount value;
    } values[] = {
        {"COL_VAL1", amountOf(texts.payDay)},     {"COL_VAL2", amountOf(texts.dayShift)},
        {"COL_VAL3", amountOf(texts.nightShift)}, {"COL_VAL4", amountOf(texts.permShift)},
        {"COL_VAL9", amountOf(texts.otherShift)}, {"COL_VAL5", amountOf(texts.ot15)},
        {"COL_VAL6", amountOf(texts.ot20)},       {"COL_VAL8", amountOf(texts.holiday)},
        {"COL_VAL10", amountOf(texts.deduction)},
    };
    history_.append();
    history_.field("EMP_CODE").setString(texts.empNo);
    history_.field("EMP_NAME").setString(texts.empName);
    history_.field("COL_DESC13").setString(sheetName);
    for (const auto& v : values) history_.field(v.column).setAmount(v.value);
    if (repeated) history_.field("COL_VAL7").setAmount(Amount::fromUnits(1));
    {
      db::WriteBatch batch(conn_);
      history_.post();
    }
  } catch (const std::exception& e) {
    if (history_.isEditing()) history_.cancel();
    // A pay-row write of the row that failed shows at the audit row's first statement: it
    // fails the row, not the audit row.
    if (conn_.batchFailed()) throw;
    deferredMessages_.push_back("ERROR CODE #2" + rowFailureText(e, texts.empNo));
  }
}

bool ImportPosting::employeesUnchangedSince(const std::optional<uint64_t>& mark) {
  return mark && !conn_.changedOutsideSince(*mark, kEmployeeTable);
}

bool ImportPosting::isKnownEmployee(const std::string& empNo, db::Table& employees) {
  // The employee numbers read in a transaction are all there are until another user changes the
  // employee table; the run itself adds none. They are read again once no outside change of it
  // came between one row and the next, so that while another user keeps changing employees each
  // row asks the table instead. Other users' pay writes leave them. A connection that keeps
  // nothing asks the table every time.
  if (!employeesUnchangedSince(knownMark_)) {
    knownMark_.reset();
    if (!employeesUnchangedSince(lastRowMark_)) {
      lastRowMark_ = conn_.outsideMark(kEmployeeTable);
      return employees.findKey({empNo});
    }
    known_.clear();
    db::Query numbers(conn_, "SELECT EMP_NO FROM EMPLOYEE");
    numbers.open();
    for (numbers.first(); !numbers.eof(); numbers.next()) {
      known_.insert(numbers.field("EMP_NO").asString());
    }
    knownWidth_ = employees.field("EMP_NO").width();
    knownMark_ = conn_.outsideMark(kEmployeeTable);
  }
  // The number as a seek of EMP_NO compares it: cut to the column's width, right-trimmed.
  std::string key = empNo;
  if (knownWidth_ > 0 && key.size() > static_cast<std::size_t>(knownWidth_)) {
    key.resize(static_cast<std::size_t>(knownWidth_));
  }
  const bool known = known_.count(trimRight(std::move(key))) != 0;
  if (conn_.checking()) {
    // Check mode: the seek the kept numbers stand for gives the same answer.
    const bool found = employees.findKey({empNo});
    if (found != known) {
      db::cacheCheckFailed("the import's kept employee numbers for employee number \"" + empNo +
                           "\": kept " + (known ? "known" : "unknown") + ", read " +
                           (found ? "known" : "unknown"));
    }
  }
  return known;
}

std::string ImportPosting::stagedText(const std::string& text) {
  // VALUE keeps kStagedValueWidth characters, right-trimmed.
  return trimRight(text.substr(0, kStagedValueWidth));
}

std::string ImportPosting::lockName(const std::string& empNo) {
  return "import employee " + auditKey(empNo);
}

std::string ImportPosting::auditKey(const std::string& empNo) {
  // EMP_CODE keeps 12 characters, right-trimmed; the search ignores letter case.
  return upperAscii(trimRight(empNo.substr(0, 12)));
}

void ImportPosting::cancelPendingEdits() {
  engine::TPayMod& m = payMod_;
  db::Dataset* const datasets[] = {
      &history_,
      &m.TableEmployee,
      &m.TableEmployeeHTRX,
      &m.TableEmployeeHTRX1,
      &m.TablePayTrxAllowance,
      &m.TablePayTrxOT,
      &m.TablePayTrxShf,
      &m.TablePayTrxNPLday,
      &m.TablePayTrxNPLhour,
      &m.TablePayTrxAbsent,
      &m.TablePayTrxRD,
      &m.TablePayTrxAllowance1,
      &m.TablePayTrxNPLday1,
      &m.TablePayTrxNPLhour1,
      &m.TablePayTrxAbsent1,
      &m.OTTable,
      &m.TableSHF,
      &m.wwTableLV,
      &m.TableYtdEmpl,
      &m.TableYtdEmpl1,
      &m.TableCPFMAX,
      &m.AdsQueryMVP,
      &m.TableEmployee2,
      &m.TableEmpAllowance,
      &m.TableEmpAllowance1,
      &m.TabletrxPros,
      &m.AdsTableEmpMisc,
      &m.AdsTableBank,
      &m.TableEmpCalender,
      &m.TableCompanySetup,
      &m.TableCompanyOTsetup,
      &m.TableCompanyShfsetup,
      &m.TableCompanyDailySetup,
      &m.wwTableProrate,
      &m.TablePayGrpPeriod,
      &m.wwTableGroup,
      &m.Tablecycle,
      &m.wwTableAllowance,
      &m.TableAdvance,
      &m.TableOTCeling,
      &m.BonusTable,
      &m.AdsTablePara,
      &m.AdsTableYrcode,
      &m.TableNPVP,
      &m.TableLVcode,
      &m.TableLVtrx,
      &m.AdsTableEnt,
      &m.AdsTableLIEU,
      &m.wwTableLVset,
      &m.AdsQueryLVTX,
      &m.TableCPF,
      &m.Tablecfund,
      &m.TableFWL,
      &m.TableMedical,
      &m.AdsQueryClaim,
      &m.AdsQueryLoan,
      &m.AdsQueryTSHIFT,
      &m.AdsQueryExrate,
      &m.TableResignCheck,
      &m.TableMemo,
      &m.wwTableLink,
      &m.AdsQueryLog,
  };
  for (db::Dataset* d : datasets) {
    if (d->isEditing()) d->cancel();
  }
}

int64_t ImportPosting::errorLogMark() {
  db::Table& log = payMod_.AdsQueryLog;
  if (!log.isOpen()) return 0;
  log.last();
  return log.eof() ? 0 : log.rowId();
}

std::vector<std::string> ImportPosting::errorLogSince(int64_t mark) {
  std::vector<std::string> messages;
  db::Table& log = payMod_.AdsQueryLog;
  if (!log.isOpen()) return messages;
  for (log.last(); !log.bof() && !log.eof() && log.rowId() > mark; log.prior()) {
    messages.push_back(log.field("MSG").asString());
  }
  std::reverse(messages.begin(), messages.end());
  return messages;
}

void ImportPosting::failRow(const std::string& text, int64_t logMark) {
  ++failed_;
  cancelPendingEdits();
  std::vector<std::string> logged;
  if (conn_.inTransaction()) {
    try {
      logged = errorLogSince(logMark);
    } catch (const std::exception&) {
      // The row's own log rows cannot be read back; its error is still logged below.
    }
    conn_.rollback();
  }
  deferredLines_.clear();
  const std::string message = "ERROR CODE #1" + text;
  // Written after the rollback, so the row's log survives it.
  db::Transaction tx(conn_);
  for (const std::string& m : logged) run_.WriteErrorLog(m);
  run_.WriteErrorLog(message);
  tx.commit();
  flushDeferred();
  ui_.message(message);
}

void ImportPosting::flushDeferred() {
  for (const std::string& line : deferredLines_) log_.addLine(line);
  deferredLines_.clear();
  for (const std::string& m : deferredMessages_) ui_.message(m);
  deferredMessages_.clear();
}

}  // namespace kalvo::app

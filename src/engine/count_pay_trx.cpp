// TCountPayTrxObject: creation, the error log, the rate format, the run start and conversions.
#include "engine/count_pay_trx.h"

#include "engine/round_util.h"
#include "engine/str_util.h"
#include "platform/base/error.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

namespace kalvo::engine {

namespace {

// SDF values that the levy rules fix from October 2008 on, whatever the company row holds.
const Amount kSdfCeiling2008 = Amount::fromUnits(4500);
const Amount kSdfRate2008 = Amount::fromRaw(2500);  // 0.25 percent
const Amount kSdfMinimum2008 = Amount::fromUnits(2);

// The bounds are inclusive and compared as text, so periods order by date only while they are
// written as same-length year-then-month text like the bounds here; "200510" falls inside "200509"
// to "200512".
bool inWindow(const std::string& period, const char* from, const char* to) {
  return period >= from && period <= to;
}

// Puts the company parameters back on the bookmarked row. When that row was deleted and written
// again by another user meanwhile, it is found again by its year; when it is gone, the run
// cannot go on with another year's parameters.
void returnToRow(db::Table& setup, const db::Bookmark& mark) {
  // An invalid bookmark means there is no row to come back to, so the cursor is left where it is;
  // otherwise the bookmark is tried first and the row's key second.
  if (!mark.valid() || setup.gotoBookmark(mark)) return;
  if (!mark.key.empty() && setup.findKey(mark.key)) return;
  throw Error("The company parameters (PAYPARA1) were deleted by another user.");
}

}  // namespace

// Only references are held: the Ui and the login values must outlive the object.
TCountPayTrxObject::TCountPayTrxObject(Ui& ui, const LoginValues& login) : ui_(ui), login_(login) {}

// Drops the answers kept for the previous employee (other cycles' headers and pay items, wage
// summaries, calendar rows) so that none of them is read for the next one.
void TCountPayTrxObject::ResetForEmployee() {
  emp.StartEmployee();
  cache_.otherCycleHeaders.drop();
  cache_.otherCyclePayItems.drop();
  cache_.otherWageSummaries.drop();
  cache_.calendar.drop();
}

std::vector<OtherCycleHeader> TCountPayTrxObject::readOtherCycleHeaders() {
  std::vector<OtherCycleHeader> headers;
  // The rows come from one table for the whole walk: its fields are looked up at the first.
  const db::Field *sdf = nullptr, *basic = nullptr, *totalNpl = nullptr;
  ForOtherCyclesOfPeriod(PeriodRows::Headers, [&](db::Table& h) {
    if (sdf == nullptr) {
      sdf = &h.field("SDF");
      basic = &h.field("BASIC");
      totalNpl = &h.field("TOTAL_NPL");
    }
    // One entry per visited row, in the order of the walk.
    headers.push_back({sdf->asAmount(), basic->asAmount(), totalNpl->asAmount()});
  });
  return headers;
}

std::vector<OtherCyclePayItem> TCountPayTrxObject::readOtherCyclePayItems() {
  std::vector<OtherCyclePayItem> lines;
  // The rows come from one table for the whole walk: its fields are looked up at the first.
  const db::Field *no = nullptr, *code = nullptr, *amount = nullptr;
  ForOtherCyclesOfPeriod(PeriodRows::PayItems, [&](db::Table& items) {
    if (no == nullptr) {
      no = &items.field("NO");
      code = &items.field("ALLW_DED_CODE");
      amount = &items.field("AMOUNT");
    }
    // The flag is true only for a non-null NO equal to -1; a null NO gives false.
    lines.push_back({code->asString(), amount->asAmount(), !no->isNull() && no->asInt() == -1});
  });
  return lines;
}

bool TCountPayTrxObject::readOtherWageSummaries() {
  // The walk ends at the first row of another employee. It returns true at the employee's first
  // row whose period or cycle differs from the run's; if the employee has only a row for 202401
  // cycle 1 and the run is on 202401 cycle 1, the result is false.
  db::Table& y = Required(TableYtdEmpl, "wage summaries (YTDEMPL)");
  // The employee's first rows, and the next employee's that ends them.
  for (bool on = y.findKey({emp.EmpCode}, {.walk = 2}); on && !y.eof(); y.next()) {
    if (y.field("EMPCODE").asString() != emp.EmpCode) break;
    if (y.field("PERIOD").asString() != PayPeriod || y.field("CYCLE").asString() != PayCycle) {
      return true;
    }
  }
  return false;
}

// The reading lambda and a key built from employee code, period and cycle are handed to the run
// cache of the header's connection, which gives back the answer it holds.
const std::vector<OtherCycleHeader>& TCountPayTrxObject::OtherCycleHeaders() {
  RunCache& kept = cache(payHeader().connection());
  return kept.answer(kept.otherCycleHeaders,
                     RunCache::employeeKey(emp.EmpCode, PayPeriod, PayCycle),
                     "other cycles' pay headers", [&] { return readOtherCycleHeaders(); });
}

const std::vector<OtherCyclePayItem>& TCountPayTrxObject::OtherCyclePayItems() {
  RunCache& kept = cache(payHeader().connection());
  return kept.answer(kept.otherCyclePayItems,
                     RunCache::employeeKey(emp.EmpCode, PayPeriod, PayCycle),
                     "other cycles' pay items", [&] { return readOtherCyclePayItems(); });
}

bool TCountPayTrxObject::HasOtherWageSummaries() {
  RunCache& kept = cache(Required(TableYtdEmpl, "wage summaries (YTDEMPL)").connection());
  return kept.answer(kept.otherWageSummaries,
                     RunCache::employeeKey(emp.EmpCode, PayPeriod, PayCycle),
                     "other wage summaries", [&] { return readOtherWageSummaries(); });
}

// Without an open log query the message goes to the Ui instead; otherwise each message becomes one
// appended row carrying the login's user id.
void TCountPayTrxObject::WriteErrorLog(const std::string& message) {
  if (AdsQueryLog == nullptr) {
    ui_.message(message);
    return;
  }
  AdsQueryLog->append();
  AdsQueryLog->field("USERID").setString(login_.loginUserId);
  AdsQueryLog->field("MSG").setString(message);
  AdsQueryLog->post();
}

// The description is put into the text, as in "The pay run has no pay headers (P_HTRX) open."
void ThrowNotOpen(std::string_view what) {
  throw Error("The pay run has no " + std::string(what) + " open.");
}

// Each accessor hands Required the table pointer together with the description that a failure
// names.
db::Query& TCountPayTrxObject::employee() {
  return Required(TableEmployee, "employee list (EMPLOYEE)");
}
db::Table& TCountPayTrxObject::payHeader() {
  return Required(TableEmployeeHTRX, "pay headers (P_HTRX)");
}
db::Table& TCountPayTrxObject::payHeaderByEmployee() {
  return Required(TableEmployeeHTRX1, "pay headers by employee (P_HTRX)");
}
db::Table& TCountPayTrxObject::payItems() {
  return Required(TablePayTrxAllowance, "pay items (P_DTRXAW)");
}
db::Table& TCountPayTrxObject::rateLines() {
  return Required(wwTableLV, "day- and hour-rated lines (P_DTRXLV)");
}
db::Table& TCountPayTrxObject::companySetup() {
  return Required(TableCompanySetup, "company parameters (PAYPARA1)");
}
db::Table& TCountPayTrxObject::dailySetup() {
  return Required(TableCompanyDailySetup, "daily hours (PPARA_DR)");
}
db::Table& TCountPayTrxObject::salaryHistory() {
  return Required(TabletrxPros, "salary records (EMP_PROS)");
}
db::Table& TCountPayTrxObject::payGroupPeriods() {
  return Required(TablePayGrpPeriod, "pay-group periods (PGRP_TRX)");
}
db::Table& TCountPayTrxObject::workCalendar() {
  return Required(TableEmpCalender, "work calendars (EMP_CLD)");
}
db::Table& TCountPayTrxObject::recurringAllowances() {
  return Required(TableEmpAllowance, "recurring allowances (EMP_ALW)");
}

// Reads from the employee query's current row, so the cursor must already be on the employee.
std::string TCountPayTrxObject::employeeText(std::string_view column) {
  return employee().field(column).asString();
}

// True only when the setup cursor is on a row whose YEAR equals the first four characters of
// PayPeriod: for "202403" the row must hold "2024". A missing, closed or exhausted table gives
// false.
bool TCountPayTrxObject::onCompanyYear() {
  db::Table* setup = TableCompanySetup;
  return setup != nullptr && setup->isOpen() && !setup->eof() &&
         setup->field("YEAR").asString() == PayPeriod.substr(0, 4);
}

// While options are kept, the first read of a column is stored and later reads return it; in
// checking mode the stored value is compared against a fresh read. Off the company year the value
// is an empty string.
std::string TCountPayTrxObject::companyOption(std::string_view column) {
  KeptCompanyOptions* kept = cache_.companyOptionsKept();
  if (kept != nullptr) {
    if (auto found = kept->texts.find(column); found != kept->texts.end()) {
      if (cache_.checking()) {
        cache_.check("company option", column, found->second, readCompanyOption(column));
      }
      return found->second;
    }
  }
  std::string value = readCompanyOption(column);
  if (kept != nullptr) kept->texts.emplace(column, value);
  return value;
}

// Works as companyOption does, but for numbers: off the company year the value is 0.0.
double TCountPayTrxObject::companyNumber(std::string_view column) {
  KeptCompanyOptions* kept = cache_.companyOptionsKept();
  if (kept != nullptr) {
    if (auto found = kept->numbers.find(column); found != kept->numbers.end()) {
      if (cache_.checking()) {
        cache_.check("company option", column, found->second, readCompanyNumber(column));
      }
      return found->second;
    }
  }
  const double value = readCompanyNumber(column);
  if (kept != nullptr) kept->numbers.emplace(column, value);
  return value;
}

std::string TCountPayTrxObject::readCompanyOption(std::string_view column) {
  db::Table& setup = companySetup();
  return onCompanyYear() ? setup.field(column).asString() : std::string();
}

double TCountPayTrxObject::readCompanyNumber(std::string_view column) {
  db::Table& setup = companySetup();
  return onCompanyYear() ? setup.field(column).asDouble() : 0.0;
}

// The key combines the setup row id (0 when the table is closed or at its end) with PayPeriod;
// keep is called only when nothing is held under that key yet, so values kept earlier for the same
// row and period are reused.
void TCountPayTrxObject::KeepCompanyOptions() {
  db::Table& setup = companySetup();
  std::string key =
      RunCache::companyOptionsKey(setup.isOpen() && !setup.eof() ? setup.rowId() : 0, PayPeriod);
  KeptAnswer<KeptCompanyOptions>& kept = cache(setup.connection()).companyOptions;
  if (kept.find(key) == nullptr) kept.keep(std::move(key));
  cache_.keep.companyOptions = true;
}

// Only the flag is cleared; the values kept in the cache stay.
void TCountPayTrxObject::ForgetCompanyOptions() { cache_.keep.companyOptions = false; }

// Empties the kept set, so that the next reads go back to the table.
void TCountPayTrxObject::CompanyOptionsChanged() {
  if (KeptCompanyOptions* kept = cache_.companyOptions.kept()) *kept = KeptCompanyOptions();
}

// The rate format defaults to two decimals; CODE5 "6" switches it to six.
void TCountPayTrxObject::SetRateFormat() {
  emp.RateDecimals = 2;
  emp.RateFormat = "0.00";
  if (companySetup().field("CODE5").asString() == "6") {
    emp.RateDecimals = 6;
    emp.RateFormat = "0.000000";
  }
}

void TCountPayTrxObject::loadSdfRow() {
  db::Table& setup = companySetup();
  SdfWageCeiling = setup.field("SDF_MAX").asAmount();
  SdfRate = Amount::fromDouble(setup.field("SDF").asDouble());
  SdfMinimum = setup.field("SDF_MIN").asAmount();
}

// On a mismatch the message is shown and false is returned; the cursor is not moved.
bool TCountPayTrxObject::checkDatabaseYear(const std::string& message) {
  if (companySetup().field("YEAR").asString() == login_.payYear) return true;
  ui_.message(message);
  return false;
}

// From "200810" on, the row's values are loaded and, when its SDF rate is positive, replaced by
// the fixed 2008 values. In the late-2004 and late-2005 windows the SDF members keep the values
// read from the following row. The first half of 2000 reads the prior row. Other periods load the
// row only when its year matches the login's pay year.
void TCountPayTrxObject::LoadSdfParameters() {
  db::Table& setup = companySetup();
  const std::string& period = PayPeriod;
  if (period >= "200810") {
    loadSdfRow();
    if (setup.field("SDF").asDouble() > 0) {
      SdfWageCeiling = kSdfCeiling2008;
      SdfRate = kSdfRate2008;
      SdfMinimum = kSdfMinimum2008;
    }
    return;
  }
  const bool late2005 = inWindow(period, "200509", "200512");
  if (late2005 || inWindow(period, "200407", "200412")) {
    // The rate of the following year's row decides whether its ceiling was set up.
    const Amount ceiling = Amount::fromUnits(late2005 ? 2000 : 1800);
    const db::Bookmark mark = setup.bookmark();
    setup.next();
    if (setup.eof()) returnToRow(setup, mark);  // no following row: the row itself stays
    loadSdfRow();
    // For example, in late 2005 a following row with rate 1 and ceiling 1500 raises the "must set
    // to 2000" message.
    if (SdfRate == Amount::fromUnits(1) && SdfWageCeiling != ceiling) {
      ui_.message(late2005 ? "SDF Ceiling must set to 2000 !" : "SDF Ceiling must set to 1800 !");
    }
    returnToRow(setup, mark);
    // The result is not used: the SDF values are already loaded, and only the message can come of
    // this.
    checkDatabaseYear("Invalid Database Year !");
    return;
  }
  if (inWindow(period, "200001", "200006")) {
    const db::Bookmark mark = setup.bookmark();
    setup.prior();
    if (setup.bof()) returnToRow(setup, mark);  // no earlier row: the row itself stays
    loadSdfRow();
    returnToRow(setup, mark);
    checkDatabaseYear("Invalid Database Year !");
    return;
  }
  // On a year mismatch nothing is loaded, and the SDF members keep whatever values they held
  // before.
  if (checkDatabaseYear("Error Code : 100 Invalid Database year found ! " + login_.payYear)) {
    loadSdfRow();
  }
}

// Disable suspends notifications on each non-null transaction table. Enable moves each open table
// to its first row before resuming them. ComputeEmployeePay pairs the two calls, and also on
// failure.
void TCountPayTrxObject::ToggleTrxControls(TrxControls mode) {
  db::Table* const tables[] = {TablePayTrxOT,      TablePayTrxAllowance, TablePayTrxNPLday,
                               TablePayTrxNPLhour, TablePayTrxAbsent,    TablePayTrxShf,
                               TablePayTrxRD};
  for (db::Table* table : tables) {
    if (table == nullptr) continue;
    if (mode == TrxControls::Disable) {
      table->disableControls();
    } else {
      if (table->isOpen()) table->first();
      table->enableControls();
    }
  }
}

// When the header cursor is already on this employee and period, every row of the detail table is
// walked and each row whose cycle differs from PayCycle is visited. Otherwise the employee-ordered
// table is positioned at (employee, period) and walked until either value changes. With cycles 1,
// 2 and 3 and PayCycle "2", the rows of cycles 1 and 3 are visited.
void TCountPayTrxObject::ForOtherCyclesOfPeriod(PeriodRows rows,
                                                const std::function<void(db::Table&)>& visit) {
  const bool headers = rows == PeriodRows::Headers;
  db::Table* detail = headers ? TablePeriodHeaders : TablePeriodPayItems;
  db::Table* master = TableEmployeeHTRX;
  const bool onEmployeePeriod = detail != nullptr && detail->isOpen() && master != nullptr &&
                                master->isOpen() && master->rowId() != 0 && !master->eof() &&
                                master->field("EMPCODE").asString() == emp.EmpCode &&
                                master->field("PERIOD").asString() == PayPeriod;
  // The walked table stays open: its fields stand for the current row.
  if (onEmployeePeriod) {
    const db::Field& cycle = detail->field("CYCLE");
    for (detail->first(); !detail->eof(); detail->next()) {
      if (!FieldTextIs(cycle, PayCycle)) visit(*detail);
    }
    return;
  }
  db::Table& t = headers ? payHeaderByEmployee()
                         : Required(TablePayTrxAllowance1, "pay items by employee (P_DTRXAW)");
  // No row at or after the key means there is nothing to visit.
  if (!t.findNearest({emp.EmpCode, PayPeriod})) return;
  const db::Field& empCode = t.field("EMPCODE");
  const db::Field& period = t.field("PERIOD");
  const db::Field& cycle = t.field("CYCLE");
  for (; !t.eof(); t.next()) {
    if (!FieldTextIs(empCode, emp.EmpCode) || !FieldTextIs(period, PayPeriod)) break;
    if (!FieldTextIs(cycle, PayCycle)) visit(t);
  }
}

// SALTYPE "Y" turns a yearly amount into a monthly one before applying the percentage: 60000 at 50
// percent gives 60000 / 12 * 50 / 100 = 2500.00. Otherwise a percentage under 100 scales the
// amount (3000 at 80 percent gives 2400.00), and 100 or more returns the amount unchanged and
// unrounded.
Amount TCountPayTrxObject::SalaryByType(Amount amount) {
  db::Table& history = salaryHistory();
  const db::Field& percentField = history.field("PERCENT");
  // A salary record without a percentage pays the whole salary.
  const double percent = percentField.isNull() ? 100.0 : percentField.asAmount().toDouble();
  const double value = amount.toDouble();
  if (history.field("SALTYPE").asString() == "Y") {
    return RoundCents(value / 12 * percent / 100);
  }
  if (percent < 100) return RoundCents(value * percent / 100);
  return amount;
}

}  // namespace kalvo::engine

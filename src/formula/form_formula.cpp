// TFormFormula: the host's components and the formula variables of the employee being computed.
#include "formula/form_formula.h"

#include <memory>

#include "engine/count_pay_trx.h"
#include "engine/date_util.h"
#include "engine/pay_mod.h"
#include "engine/str_util.h"
#include "engine/working_days.h"
#include "formula/dm_util.h"
#include "formula/variable_object.h"
#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

namespace kalvo::formula {

using engine::TCountPayTrxObject;

namespace {

// The FORTRX columns that scripts reach as "V" + column.
std::vector<std::string> variableColumns() {
  std::vector<std::string> columns;
  for (int i = 1; i <= 70; ++i) columns.push_back((i < 10 ? "A0" : "A") + std::to_string(i));
  for (int i = 1; i <= 10; ++i) columns.push_back((i < 10 ? "B0" : "B") + std::to_string(i));
  columns.push_back("USERID");
  return columns;
}

// A column read "as a number": amounts exactly, everything else through its numeric reading
// (a text that is no number raises the conversion error).
db::Value numberOf(const db::Field& f) {
  if (f.type() == db::ColumnType::Currency) return db::Value(f.asAmount());
  return db::Value(f.asDouble());
}

// The sum of FREQUENCY over the rows of a detail table of the pay header.
Amount sumOfFrequency(db::Table& rows) {
  Amount sum;
  for (rows.first(); !rows.eof(); rows.next()) sum += rows.field("FREQUENCY").asAmount();
  return sum;
}

}  // namespace

TFormFormula::TFormFormula(db::Connection& conn, TCountPayTrxObject& run, engine::Ui& ui,
                           const engine::LoginValues& login)
    : conn_(conn), run_(run), ui_(ui), login_(login) {
  V.setIndex("USERID");
  TableFormula.setIndex("FIELD");
  wwTableLVTX.setIndex("FIN_PERIOD;EMPCODE;LEAVE_CODE;YEAR;MONTH");
  wwTableLVset.setIndex("PERIOD");
  AdsTablePH.setIndex("DATE");

  // A name the script engine already holds keeps its meaning; nothing to report.
  registerDmUtil(DCScripter1);
  for (const std::string& column : variableColumns()) {
    try {
      DCScripter1.registerObject("V" + column, std::make_shared<VariableObject>(V, column));
    } catch (const Error&) {
    }
  }
}

TFormFormula::~TFormFormula() = default;

void TFormFormula::VNewRecord() { V.field("USERID").setString(FormulaUserId); }

void TFormFormula::FillFormulaVariables() {
  if (!V.isOpen()) V.open();
  if (!TableFormula.isOpen()) TableFormula.open();
  for (db::Table* t : {&wwTableLVTX, &wwTableLVset}) {
    if (t->isOpen()) {
      t->refresh();
    } else {
      t->open();
    }
  }

  // The record is found by the whole user ID: an ID cut to the column's width could find, and
  // replace, the record of another user whose ID begins the same way.
  const int width = V.field("USERID").width();
  if (width > 0 && login_.loginUserId.size() > static_cast<size_t>(width)) {
    throw Error("The user ID '" + login_.loginUserId + "' is longer than " + std::to_string(width) +
                " characters, so its formula variables cannot be kept. Log in with a user ID of "
                "at most " +
                std::to_string(width) + " characters.");
  }
  FormulaUserId = login_.loginUserId;

  // The user's record is filled afresh: every variable empty, then those the formulas use. An
  // existing record is rewritten in place, which writes only the variables that change.
  if (V.findKey({FormulaUserId})) {
    V.edit();
    for (size_t i = 0; i < V.fieldCount(); ++i) {
      db::Field& f = V.fieldAt(i);
      if (f.name() != "USERID" && !f.isNull()) f.clear();
    }
  } else {
    V.append();
    VNewRecord();
  }
  try {
    // The definitions stay open while they are walked: their fields stand for the current row.
    const db::Field& field = TableFormula.field("FIELD");
    const db::Field& table = TableFormula.field("TABLE");
    const db::Field& selector = TableFormula.field("FIELDTABLE");
    for (TableFormula.first(); !TableFormula.eof(); TableFormula.next()) {
      const std::string variable = engine::CopyAt(field.asString(), 2, 3);
      fillVariable(table.asString(), selector.asString(), variable);
    }
    V.post();
  } catch (...) {
    if (V.isEditing()) V.cancel();
    throw;
  }
}

void TFormFormula::fillVariable(const std::string& table, const std::string& selector,
                                const std::string& variable) {
  if (table == "EMPMISC") {
    FillEmpMiscVariable(selector, variable);
  } else if (table == "P_DTRXAS") {
    FillAbsenceVariable(variable);
  } else if (table == "P_DTRXND") {
    FillNplDayVariable(selector, variable);
  } else if (table == "P_DTRXNH") {
    FillNplHourVariable(variable);
  } else if (table == "P_DTRXSH") {
    FillShiftVariable(selector, variable);
  } else if (table == "P_DTRXOT") {
    FillOvertimeVariable(selector, variable, "OTHRS");
  } else if (table == "P_DTRXOT$") {
    FillOvertimeVariable(selector, variable, "OTAMT");
  } else if (table == "P_HTRX") {
    FillHeaderVariable(selector, variable);
  } else if (table == "EMPLOYEE") {
    FillEmployeeVariable(selector, variable);
  } else if (table == "EMP_CLD") {
    FillCalendarVariable(selector, variable);
  } else if (table == "EMPENT") {
    FillEntitlementVariable(selector, variable);
  } else if (table == "OTH") {
    FillOtherVariable(selector, variable);
  }
}

void TFormFormula::FillEmpMiscVariable(const std::string& selector, const std::string& variable) {
  TCountPayTrxObject& run = run_;
  db::Table& misc = engine::Required(run.AdsTableEmpMisc, "employee details (EMPMISC)");
  if (misc.findKey({run.emp.EmpCode})) V.field(variable).setValue(numberOf(misc.field(selector)));
}

void TFormFormula::FillAbsenceVariable(const std::string& variable) {
  db::Table& rows = engine::Required(run_.TablePayTrxAbsent, "absence lines (P_DTRXAS)");
  db::Field& v = V.field(variable);
  v.setAmount(v.asAmount() + sumOfFrequency(rows));
}

void TFormFormula::FillNplDayVariable(const std::string& selector, const std::string& variable) {
  db::Table& rows = engine::Required(run_.TablePayTrxNPLday, "no-pay-leave day lines (P_DTRXND)");
  db::Field& v = V.field(variable);
  if (selector == "RATE") {
    // The row the earlier steps left the cursor on; past the end of a walk, the last row.
    if (rows.isEmpty()) return;
    if (rows.eof()) rows.last();
    v.setAmount(rows.field("RATE").asAmount());
  } else {
    v.setAmount(v.asAmount() + sumOfFrequency(rows));
  }
}

void TFormFormula::FillNplHourVariable(const std::string& variable) {
  db::Table& rows = engine::Required(run_.TablePayTrxNPLhour, "no-pay-leave hour lines (P_DTRXNH)");
  db::Field& v = V.field(variable);
  v.setAmount(v.asAmount() + sumOfFrequency(rows));
}

void TFormFormula::FillShiftVariable(const std::string& selector, const std::string& variable) {
  TCountPayTrxObject& run = run_;
  db::Table& shifts = engine::Required(run.TablePayTrxShf, "shift lines (P_DTRXSF)");
  if (shifts.findKey({run.PayPeriod, run.PayCycle, run.emp.EmpCode, selector})) {
    V.field(variable).setValue(numberOf(shifts.field("SHIFT_NO")));
  }
}

void TFormFormula::FillOvertimeVariable(const std::string& selector, const std::string& variable,
                                        const std::string& column) {
  TCountPayTrxObject& run = run_;
  db::Table& lines = engine::Required(run.TablePayTrxOT, "overtime lines (P_DTRXOT)");
  if (lines.findKey({run.PayPeriod, run.PayCycle, run.emp.EmpCode, selector})) {
    V.field(variable).setValue(numberOf(lines.field(column)));
  }
}

void TFormFormula::FillHeaderVariable(const std::string& selector, const std::string& variable) {
  db::Table& header = run_.payHeader();
  V.field(variable).setValue(numberOf(header.field(selector)));
}

void TFormFormula::FillEmployeeVariable(const std::string& selector, const std::string& variable) {
  if (selector == "DAYRATE_FMLR_CODE" || selector == "NPLRATE_FMLR_CODE") {
    V.field(variable).setAmount(FormulaRateDivisor(selector));
    return;
  }
  db::Dataset& employee = run_.employee();
  if (const db::Field* f = employee.findField(selector)) V.field(variable).setValue(numberOf(*f));
}

void TFormFormula::FillCalendarVariable(const std::string& selector, const std::string& variable) {
  TCountPayTrxObject& run = run_;
  if (selector == "NPLRATE_FMLR_CODE") {
    // Always the no-pay-leave divisor variable, whatever the definition names.
    V.field("A70").setAmount(FormulaRateDivisor("NPLRATE_FMLR_CODE"));
  } else if (selector == "PUBLIC") {
    V.field(variable).setInt(CountPublicHolidays());
  } else if (selector == "1STHALF" || selector == "2NDHALF" || selector == "TOTALDAY") {
    db::Table& header = run.payHeader();
    db::Table& headers = run.payHeaderByEmployee();
    double firstHalf = 0.0;
    if (selector != "2NDHALF" && headers.findKey({run.emp.EmpCode, run.PayPeriod, "M"})) {
      firstHalf = headers.field("PAYDAY").asDouble();
    }
    const double current = selector == "1STHALF" ? 0.0 : header.field("PAYDAY").asDouble();
    V.field(variable).setDouble(firstHalf + current);
  }
}

void TFormFormula::FillEntitlementVariable(const std::string& selector,
                                           const std::string& variable) {
  V.field(variable).setAmount(LeaveEntitlementOfMonth(selector));
}

void TFormFormula::FillOtherVariable(const std::string& selector, const std::string& variable) {
  TCountPayTrxObject& run = run_;
  if (selector == "BKDY") {
    // Always the back-pay days variable, whatever the definition names.
    V.field("B09").setAmount(BackPayWorkDays());
  } else if (selector == "PERIOD") {
    V.field(variable).setString(run.PayPeriod);
  } else if (selector == "CYCLE") {
    V.field(variable).setString(run.PayCycle);
  } else if (selector == "BCFFEMPER") {
    FillCycleCpfVariable("B", "CPFEMPER", variable);
  } else if (selector == "BCFFEMPEE") {
    FillCycleCpfVariable("B", "CPFEMPEE", variable);
  } else if (selector == "SCFFEMPER") {
    FillCycleCpfVariable("S", "CPFEMPER", variable);
  } else if (selector == "STOTAL_CPF") {
    FillCycleCpfVariable("S", "TOTAL_CPF", variable);
  } else if (selector == "BTOTAL_CPF") {
    FillCycleCpfVariable("B", "TOTAL_CPF", variable);
  }
}

Amount TFormFormula::FormulaRateDivisor(const std::string& column) {
  TCountPayTrxObject& run = run_;
  const std::string code = run.employee().field(column).asString();
  if (code == "1") return run.emp.WorkDaysFirstHalf + run.emp.WorkDaysSecondHalf;
  if (code == "3") return Amount::fromUnits(26);
  if (code == "4") return Amount::fromUnits(22);
  if (code == "7") return Amount::fromUnits(14);
  if (code == "8") return Amount::fromUnits(30);
  if (code == "9") return Amount::fromUnits(16);
  if (code == "5") {
    return Amount::fromUnits(engine::MonthLength(run.emp.PeriodYear, run.emp.PeriodMonth));
  }
  return Amount();
}

int16_t TFormFormula::CountPublicHolidays() {
  TCountPayTrxObject& run = run_;
  db::Dataset& employee = run.employee();
  const double hired = employee.field("HIRED_DATE").asDate().datePart();
  const double terminated = employee.field("TERMINATION_DATE").asDate().datePart();
  const double start = run.emp.PeriodStart.datePart();
  const double end = run.emp.PeriodEnd.datePart();
  // A termination before the period (or none) sets no limit.
  const bool leavesInOrAfterPeriod = terminated != 0 && terminated >= start;

  // A seek reads the holidays as they stand (another user's change included); the table is
  // opened once, not again for every employee.
  if (!AdsTablePH.isOpen()) AdsTablePH.open();
  if (!AdsTablePH.findNearest({DateTime(start)})) return 0;  // no holiday from the start on
  int16_t count = 0;
  for (; !AdsTablePH.eof(); AdsTablePH.next()) {
    const double day = AdsTablePH.field("DATE").asDate().datePart();
    if (day > end) break;
    if (day < hired) continue;
    if (leavesInOrAfterPeriod && day > terminated) break;
    ++count;
  }
  return count;
}

Amount TFormFormula::BackPayWorkDays() {
  TCountPayTrxObject& run = run_;
  // Without a salary change there is no back pay; the calendar is not consulted (it would
  // report a missing calendar row for the empty date).
  if (run.emp.IncrementProgressionDate.isEmpty() || run.emp.IncrementEffectiveDate.isEmpty()) {
    return Amount();
  }
  return engine::WorkingDays(run, run.emp.IncrementProgressionDate,
                             run.emp.IncrementEffectiveDate + -1.0);
}

void TFormFormula::FillCycleCpfVariable(const std::string& cycle, const std::string& column,
                                        const std::string& variable) {
  TCountPayTrxObject& run = run_;
  db::Table& headers = run.payHeaderByEmployee();
  if (headers.findKey({run.emp.EmpCode, run.PayPeriod, cycle})) {
    V.field(variable).setValue(numberOf(headers.field(column)));
  }
}

Amount TFormFormula::LeaveEntitlementOfMonth(const std::string& leaveCode) {
  TCountPayTrxObject& run = run_;
  std::string leaveYear;
  if (!engine::FindPeriodOfMonth(wwTableLVset, run.PayPeriod, leaveYear)) return Amount();
  const DateTime yearStart = wwTableLVset.field("START_DATE").asDate();
  const int periodYear = static_cast<int>(parseInt(engine::CopyAt(run.PayPeriod, 1, 4)));
  const int periodMonth = static_cast<int>(parseInt(engine::CopyAt(run.PayPeriod, 5, 2)));
  const auto month = static_cast<uint16_t>((periodYear * 12 + periodMonth) -
                                           (yearStart.year() * 12 + yearStart.month()) + 1);
  const std::string monthText = (month < 10 ? "0" : "") + std::to_string(month);
  if (wwTableLVTX.findKey({leaveYear, run.emp.EmpCode, leaveCode, leaveYear, monthText})) {
    return wwTableLVTX.field("TXENTITLE").asAmount();
  }
  return Amount();
}

}  // namespace kalvo::formula

// The per-employee driver: load, formula pre-pass, rates, pay-rule steps, totals, recompute pass.
#include "engine/compute_employee_pay.h"

#include <optional>
#include <tuple>
#include <vector>

#include "engine/count_pay_trx.h"
#include "engine/formula_evaluator.h"
#include "engine/load_employee.h"
#include "engine/round_util.h"
#include "engine/rules/allowance_pass.h"
#include "engine/rules/claims.h"
#include "engine/rules/fixed_allowances.h"
#include "engine/rules/missing_header_basic.h"
#include "engine/rules/overtime_shift.h"
#include "engine/rules/rate_allowances.h"
#include "engine/rules/recurring_allowances.h"
#include "engine/rules/rule_support.h"
#include "engine/rules/time_items.h"
#include "engine/statutory/totals.h"
#include "platform/base/error.h"
#include "platform/base/format.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

namespace kalvo::engine {

namespace {

const char kOtAdjustCode[] = "@$OTADJU";

bool findHeader(TCountPayTrxObject& run) {
  return run.payHeader().findKey({run.PayPeriod, run.PayCycle, run.emp.EmpCode});
}

void editHeader(db::Table& h) {
  if (h.state() == db::DatasetState::Browse) h.edit();
}

void postIfEditing(db::Dataset& d) {
  if (d.isEditing()) d.post();
}

bool isTimeCycle(const std::string& cycle) {
  return cycle == "1" || cycle == "2" || cycle == "3" || cycle == "4" || cycle == "5" ||
         cycle == "M" || cycle == "E" || cycle == "S";
}

bool isRateAllowance(const std::string& code) {
  return !code.empty() && (code[0] == '%' || code[0] == '&');
}

// Whether ADVANCE holds an advance formula for the code.
bool hasAdvanceFormula(TCountPayTrxObject& run, const std::string& code) {
  db::Table* advance = run.TableAdvance;
  return advance != nullptr && advance->isOpen() && advance->findKey({code});
}

// Whether the ALLOWNCE row of the code (the run year's pay codes) has a formula.
bool hasAllowanceFormula(TCountPayTrxObject& run, const std::string& code) {
  db::Query* allowances = run.wwTableAllowance;
  if (allowances == nullptr || !allowances->isOpen()) return false;
  if (!allowances->locate({"ALLOW_CODE"}, {code})) return false;
  return !allowances->field("FORMULA_CODE").asString().empty();
}

void setItemAmount(db::Table& items, Amount amount) {
  items.edit();
  items.field("AMOUNT").setAmount(amount);
  items.post();
}

void zeroItem(db::Table& items) { setItemAmount(items, Amount()); }

// AMOUNT, and FAMOUNT where the table has it.
void setItemAmounts(db::Table& items, Amount amount) {
  items.edit();
  items.field("AMOUNT").setAmount(amount);
  if (db::Field* famount = items.findField("FAMOUNT")) famount->setAmount(amount);
  items.post();
}

// Back to the pay item a step started on; the step must not remove it.
void backTo(db::Table& items, const db::Bookmark& mark, TCountPayTrxObject& run,
            const std::string& code) {
  if (!items.gotoBookmark(mark)) {
    throw Error("The pay item " + code + " of employee " + run.emp.EmpCode +
                " was removed while it was computed.");
  }
}

// The formula's value rounded to cents. A result that is no number, or too large for an amount,
// ends the employee with an error that names the pay code.
Amount evaluate(TCountPayTrxObject& run, const std::string& code, const std::string& kind) {
  const std::string text = run.FormulaHost->EvalFormula(code, kind);
  const std::string failed = "Employee# " + run.emp.EmpCode + " pay code " + code +
                             ": the formula result '" + quotedPart(text) + "' is ";
  double value = 0.0;
  try {
    value = parseFloat(text);
  } catch (const Error&) {
    throw Error(failed + "not a number.");
  }
  try {
    return RoundCents(value);
  } catch (const Error&) {
    throw Error(failed + "not a valid amount.");
  }
}

bool hasOtHoursCeiling(TCountPayTrxObject& run) { return run.companyNumber("OT_HRS_CEILING") > 0; }

// Whether the closing group-rate call of ComputeAllowances leaves anything that the pass reads.
// Its group extra is read only by rest-day pay priced at group rates (CODE15 "G"): every later
// step that reads the extra, the shift months or RateSalary sets them first, and the allowance
// pass and overtime that it runs are run again right after it, over the same rows. It is still
// made where it could stop the employee or log: zero hours per year (its day rate fails), a
// daily-rated employee without daily hours (its overtime fails) and a shift average over more
// months than the wage summary keeps (it logs that), so that the same error or log line comes
// at the same point.
bool closingGroupRateNeeded(TCountPayTrxObject& run, bool restDayPayFollows) {
  if (restDayPayFollows && run.companyOption("CODE15") == "G") return true;
  if (run.emp.HoursPerYear.isZero()) return true;
  if (run.emp.DailyRated && run.emp.DailyHours.isZero()) return true;
  return run.companyNumber("SHF_AVG_MTH") >
         static_cast<double>(std::tuple_size_v<decltype(RateAdditions::GroupShiftMonths)>);
}

// The steps both passes run after the rates: allowances, overtime, no-pay leave and absence.
// The hours that the ceiling cut are paid once this pass has set the overtime rates, so that they
// are never priced at a rate left from an earlier computation.
void runTimeItemSteps(TCountPayTrxObject& run, bool withRestDays) {
  run.emp.AddToFundWages = false;
  ComputeAllowances(run, withRestDays);
  if (withRestDays) ComputeRestDayPay(run);
  run.emp.AddToFundWages = true;
  RunAllowancePass(run, AllowancePassMode::Normal);
  ComputeOvertime(run);
  if (hasOtHoursCeiling(run)) PostOtAllowance(run);
  RunAllowancePass(run, AllowancePassMode::OtNpl);
  ComputeNplDays(run);
  ComputeNplHours(run);
  ComputeAbsence(run);
}

void computeTotals(TCountPayTrxObject& run) {
  db::Table& h = run.payHeader();
  editHeader(h);
  ComputeTotals(run);
  postIfEditing(h);
}

// The road of an employee without a pay header: only an employee commenced in the period gets
// one. Returns false when the driver stops.
bool createMissingHeader(TCountPayTrxObject& run) {
  if (GetEmploymentStatus(run) != "C") return false;
  PostDailyHourlyRates(run);
  ApplyRecurringAllowances(run, run.recurringAllowances());
  ComputeServicePoints(run);
  if (run.companyOption("LINK_CLAIM") != "F") ApplyClaims(run);
  if (!findHeader(run)) {
    throw Error("The pay header of employee " + run.emp.EmpCode + " could not be created.");
  }
  db::Table& h = run.payHeader();
  editHeader(h);
  if (run.employeeText("PAY_TYPE").starts_with("S")) {
    h.field("BASIC").setAmount(ComputeBasicPay(run));
    h.field("PAYDAY").setDouble(run.emp.BasicUnits.toDouble());
  }
  postIfEditing(h);
  return true;
}

// Keeps the company options while it lives.
class CompanyOptionsKept {
 public:
  explicit CompanyOptionsKept(TCountPayTrxObject& run) : run_(run) { run_.KeepCompanyOptions(); }
  ~CompanyOptionsKept() { run_.ForgetCompanyOptions(); }
  CompanyOptionsKept(const CompanyOptionsKept&) = delete;
  CompanyOptionsKept& operator=(const CompanyOptionsKept&) = delete;

 private:
  TCountPayTrxObject& run_;
};

// Keeps the calendar rows that the working-day counts read while it lives (the computation of
// one employee, which writes no calendar), and forgets them at its end.
class CalendarRowsKept {
 public:
  explicit CalendarRowsKept(TCountPayTrxObject& run) : run_(run) { run_.KeepCalendarRows(); }
  ~CalendarRowsKept() { run_.ForgetCalendarRows(); }
  CalendarRowsKept(const CalendarRowsKept&) = delete;
  CalendarRowsKept& operator=(const CalendarRowsKept&) = delete;

 private:
  TCountPayTrxObject& run_;
};

// Leaves no half-written row and no suspended notification behind after a failed employee.
void cleanUpAfterFailure(TCountPayTrxObject& run, bool suspended) {
  try {
    for (db::Table* t : {run.TableEmployeeHTRX, run.TablePayTrxAllowance, run.TableYtdEmpl1}) {
      if (t != nullptr && t->isEditing()) {
        t->cancel();
      }
    }
    if (suspended) run.ToggleTrxControls(TrxControls::Enable);
  } catch (const std::exception&) {
    // The first error is the one to report; the caller rolls the employee back anyway.
  }
}

}  // namespace

std::string EmploymentStatus(const std::string& cycle, bool semiMonthly, DateTime start,
                             DateTime mid, DateTime end, DateTime terminated, DateTime hired,
                             DateTime lastPayment) {
  const double s = start.datePart(), m = mid.datePart(), e = end.datePart();
  const double t = terminated.datePart(), h = hired.datePart(), l = lastPayment.datePart();
  if (cycle == "E" && semiMonthly && s <= t && t <= m && m < l && l <= e) return "NT";
  if (t < s && t != 0) return l >= s ? "NT" : "T";
  if (cycle == "M" && h > m) return "NA";
  if (h > e) return "NA";
  if (s <= t && t <= m) return "M";
  if (s <= h && h <= e) return "C";
  return "N";
}

std::string GetEmploymentStatus(TCountPayTrxObject& run) {
  db::Dataset& emp = run.employee();
  return EmploymentStatus(run.PayCycle, emp.field("IS_SEMI_MTH").asString() == "T",
                          run.emp.PeriodStart, run.emp.PeriodMid, run.emp.PeriodEnd,
                          emp.field("TERMINATION_DATE").asDate(), emp.field("HIRED_DATE").asDate(),
                          emp.field("LAST_PAYMENT_DATE").asDate());
}

void PostDailyHourlyRates(TCountPayTrxObject& run) {
  db::Table& h = run.payHeader();
  const std::string empNo = run.employeeText("EMP_NO");
  if (h.findKey({run.PayPeriod, run.PayCycle, empNo})) {
    h.edit();
  } else {
    h.append();
    h.field("EMPCODE").setString(empNo);
    h.field("PERIOD").setString(run.PayPeriod);
    h.field("CYCLE").setString(run.PayCycle);
  }
  h.field("DAILY_RATE").setAmount(RoundCents(run.emp.DailyRate));
  h.field("HOURLY_RATE").setAmount(RoundCents(run.emp.HourlyRate));
  h.post();
}

bool ResetFormulaItems(TCountPayTrxObject& run) {
  db::Table& items = run.payItems();
  const bool unionMember = run.employeeText("NK_NO") == "T";
  const bool audit = run.companyOption("AUDIT") == "T";
  bool formulaItems = false;

  items.disableControls();
  try {
    for (items.first(); !items.eof(); items.next()) {
      const std::string code = items.field("ALLW_DED_CODE").asString();
      if (unionMember && code == "UNION") {
        zeroItem(items);
      } else if (code == "ADJU" && audit) {
        zeroItem(items);
      }
      if (hasAdvanceFormula(run, code) || hasAllowanceFormula(run, code)) {
        zeroItem(items);
        formulaItems = true;
      }
    }

    db::Table* adjustments = run.TableEmpAllowance;
    if (audit && adjustments != nullptr &&
        adjustments->findKey({run.emp.EmpCode, "ADJU", run.emp.PeriodMonth, run.emp.PeriodYear})) {
      const Amount amount = adjustments->field("AMT").asAmount();
      rules::editOrAppendPayItem(run, "ADJU");
      items.field("AMOUNT").setAmount(amount);
      items.post();
    }

    const std::string fund1 = run.employeeText("RFUND_CODE1");
    const std::string fund2 = run.employeeText("RFUND_CODE2");
    if (formulaItems && (!fund1.empty() || !fund2.empty())) {
      for (items.first(); !items.eof(); items.next()) {
        const std::string code = items.field("ALLW_DED_CODE").asString();
        const bool employeeFund = code == fund1 || code == fund2;
        const bool communityFund =
            code == "MOSQ" || code == "SINDA" || code == "CDAC" || code == "EUCF";
        if (employeeFund && communityFund) zeroItem(items);
      }
    }
  } catch (...) {
    if (items.state() != db::DatasetState::Browse) items.cancel();
    items.enableControls();
    throw;
  }
  items.enableControls();
  return formulaItems;
}

void ComputeAllowances(TCountPayTrxObject& run, bool restDayPayFollows) {
  db::Table& items = run.payItems();
  bool groupRateComputed = false;
  for (items.first(); !items.eof(); items.next()) {
    const std::string code = items.field("ALLW_DED_CODE").asString();
    run.emp.CurrentPayCode = code;
    const db::Bookmark mark = items.bookmark();
    if (isRateAllowance(code)) {
      if (code[0] == '&') groupRateComputed = true;
      ComputeRateAllowance(run);
      backTo(items, mark, run, code);
      db::Table& lines = run.rateLines();
      if (lines.findKey({run.PayPeriod, run.PayCycle, run.emp.EmpCode, code})) {
        const Amount amount = lines.field("AMOUNT").asAmount();
        if (!amount.isZero()) setItemAmounts(items, amount);
      }
    } else if (run.ProrateFixedAllowances) {
      ComputeFixedAllowance(run, code);
      backTo(items, mark, run, code);
    }
  }
  // The closing group-rate call refreshes the group extra; its rate is not used.
  if (!groupRateComputed && closingGroupRateNeeded(run, restDayPayFollows)) {
    AllowanceDailyRate(run, AllowanceRateKind::Group);
  }
}

Amount ComputeFormulaItems(TCountPayTrxObject& run) {
  if (run.FormulaHost == nullptr) return Amount();
  Amount otAdjust;
  if (run.emp.OtAdjustMode != 0 && hasAllowanceFormula(run, kOtAdjustCode)) {
    otAdjust = evaluate(run, kOtAdjustCode, "");
  }
  db::Table& items = run.payItems();
  // The items with a formula, found in one walk: a formula reads other items through the same
  // cursor, so walking on after each one would read the rest of the items again. Evaluating
  // writes only the item's own amounts, so the walk finds the same items in the same order.
  struct FormulaItem {
    std::string code;
    std::string kind;
    db::Bookmark mark;
  };
  std::vector<FormulaItem> formulaItems;
  std::optional<std::string> lastCode;  // CurrentPayCode as the walk leaves it
  for (items.first(); !items.eof(); items.next()) {
    std::string code = items.field("ALLW_DED_CODE").asString();
    lastCode = code;
    if (isRateAllowance(code)) continue;
    std::string kind;
    if (hasAdvanceFormula(run, code)) {
      kind = kAdvanceFormula;
    } else if (!hasAllowanceFormula(run, code)) {
      continue;
    }
    formulaItems.push_back({std::move(code), std::move(kind), items.bookmark()});
  }
  for (const FormulaItem& item : formulaItems) {
    run.emp.CurrentPayCode = item.code;
    // The formula reads the item it prices (its FREQUENCY, an advance formula's code) and may
    // move the cursor; come back to the item before writing it.
    backTo(items, item.mark, run, item.code);
    const Amount amount = evaluate(run, item.code, item.kind);
    backTo(items, item.mark, run, item.code);
    setItemAmounts(items, amount);
  }
  if (lastCode) run.emp.CurrentPayCode = *lastCode;
  return otAdjust;
}

void RecomputeEmployeePay(TCountPayTrxObject& run) {
  if (run.FormulaHost != nullptr) run.FormulaHost->FillFormulaVariables();
  run.emp.OtAdjustAmount = ComputeFormulaItems(run);

  // The formula host may have moved the header cursor.
  if (!findHeader(run)) {
    throw Error("The pay header of employee " + run.emp.EmpCode + " for period " + run.PayPeriod +
                " cycle " + run.PayCycle + " is missing.");
  }
  run.emp.StartWageSums(run.payHeader().field("BASIC").asAmount());

  if (isTimeCycle(run.PayCycle)) {
    runTimeItemSteps(run, false);
  } else {
    run.emp.AddToFundWages = true;
    RunAllowancePass(run, AllowancePassMode::Normal);
  }
  computeTotals(run);
}

void ComputeEmployeePay(TCountPayTrxObject& run) {
  // A message left by an employee whose computation failed belongs to that employee alone.
  run.emp.PendingMessage.clear();
  bool suspended = false;
  try {
    const CalendarRowsKept keptCalendar(run);
    LoadEmployee(run);
    // The load has put the company parameters on the period's year; the computation leaves them
    // there.
    const CompanyOptionsKept keptOptions(run);
    if (hasOtHoursCeiling(run)) CapOvertimeHours(run);

    if (!findHeader(run) && !createMissingHeader(run)) return;

    run.emp.HasFormulaItems = ResetFormulaItems(run);

    db::Table& h = run.payHeader();
    run.emp.StartWageSums(h.field("BASIC").asAmount());
    editHeader(h);

    run.ToggleTrxControls(TrxControls::Disable);
    suspended = true;
    PostDailyHourlyRates(run);

    if (isTimeCycle(run.PayCycle)) {
      ComputeShiftPay(run);
      runTimeItemSteps(run, true);
    } else {
      run.emp.AddToFundWages = true;
      RunAllowancePass(run, AllowancePassMode::Normal);
    }
    computeTotals(run);

    if (run.emp.HasFormulaItems || run.emp.OtAdjustMode == 2) RecomputeEmployeePay(run);

    run.ToggleTrxControls(TrxControls::Enable);
    suspended = false;
  } catch (...) {
    cleanUpAfterFailure(run, suspended);
    // The employee's message still belongs in the error log, with the rows logged before the
    // failure (the import keeps those when it rolls the employee back).
    if (!run.emp.PendingMessage.empty()) {
      try {
        run.WriteErrorLog(run.emp.PendingMessage);
      } catch (const std::exception&) {
        // The failure being raised is the one to report.
      }
      run.emp.PendingMessage.clear();
    }
    throw;
  }

  if (!run.emp.PendingMessage.empty()) run.WriteErrorLog(run.emp.PendingMessage);
  run.emp.PendingMessage.clear();
}

}  // namespace kalvo::engine

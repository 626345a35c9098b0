// Wage summary: the YTDEMPL row of the employee's period and cycle, its group fields and the
// group daily rate.
#include "engine/statutory/wage_summary.h"

#include <array>
#include <memory>
#include <tuple>

#include "engine/count_pay_trx.h"
#include "engine/modes.h"
#include "engine/rate_formulas.h"
#include "engine/round_util.h"
#include "engine/rules/allowance_pass.h"
#include "engine/rules/rate_allowances.h"
#include "engine/rules/rule_support.h"
#include "engine/statutory/cpf_records.h"
#include "engine/stored_value.h"
#include "platform/base/error.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

namespace kalvo::engine {

namespace {

// The group slots GRP_1_SHIFT to GRP_6_SHIFT, slot 1 the latest month.
constexpr std::array<const char*, std::tuple_size_v<decltype(RateAdditions::GroupShiftMonths)>>
    kShiftMonthColumns = {"GRP_1_SHIFT", "GRP_2_SHIFT", "GRP_3_SHIFT",
                          "GRP_4_SHIFT", "GRP_5_SHIFT", "GRP_6_SHIFT"};

[[noreturn]] void throwZeroHours(const TCountPayTrxObject& run, const char* what) {
  throw Error("Employee " + run.emp.EmpCode + ": " + what +
              " zero, so the group hourly rate cannot be computed.");
}

// The group hourly rate by the pay type, from the salary and the group extra.
double groupHourlyRate(const TCountPayTrxObject& run) {
  const double salary = run.emp.CurrentSalary.toDouble();
  const double extra = run.emp.RateAllowanceAmount.toDouble();
  const double months = run.emp.MonthsPerYear;
  if (!run.emp.MonthlyRated && !run.emp.DailyRated) return salary;  // the hourly salary itself
  if (run.emp.HoursPerYear.isZero()) throwZeroHours(run, "the hours worked per year are");
  const double hours = run.emp.HoursPerYear.toDouble();
  if (run.emp.MonthlyRated) return RoundDec(2, (salary + extra) * months / hours);
  if (run.emp.DailyHours.isZero()) throwZeroHours(run, "the daily hours of the pay type are");
  return RoundDec(2, salary / run.emp.DailyHours.toDouble() + months * extra / hours);
}

// The cycles of a period share its CPF, SDF, funds and union dues: each charges the month's
// amount less what the others hold already. The mid-month cycle computed after the end-month one
// charges nothing of them and leaves the end-month figures worked out without it, so the user is
// asked to import the end-month cycle again.
void askForEndMonthCycleAgain(TCountPayTrxObject& run) {
  if (run.PayCycle != "M" || !run.HasOtherWageSummaries()) return;
  db::Table& summaries = Required(run.TableYtdEmpl, "wage summaries (YTDEMPL)");
  if (!summaries.findKey({run.emp.EmpCode, run.PayPeriod, "E"})) return;
  rules::logOnce(run, EndMonthCycleAgainMessage(run.emp.EmpCode, run.PayPeriod));
}

}  // namespace

std::string EndMonthCycleAgainMessage(const std::string& empCode, const std::string& period) {
  return "Employee# " + empCode + " Cycle \"E\" of period " + period +
         " was computed before cycle \"M\": import cycle \"E\" again, so that the month's CPF, "
         "SDF, funds and union dues count both cycles.";
}

db::Table& EditWageSummary(TCountPayTrxObject& run) {
  db::Table& row = Required(run.TableYtdEmpl1, "wage summaries (YTDEMPL)");
  if (row.isEditing()) {
    if (row.field("EMPCODE").asString() == run.emp.EmpCode &&
        row.field("PERIOD").asString() == run.PayPeriod &&
        row.field("CYCLE").asString() == run.PayCycle) {
      return row;
    }
    row.cancel();
  }
  if (row.findKey({run.emp.EmpCode, run.PayPeriod, run.PayCycle})) {
    row.edit();
  } else {
    row.append();
    row.field("EMPCODE").setString(run.emp.EmpCode);
    row.field("PERIOD").setString(run.PayPeriod);
    row.field("CYCLE").setString(run.PayCycle);
  }
  return row;
}

void WriteWageSummary(TCountPayTrxObject& run, Amount employeeCpf, Amount employerCpf) {
  askForEndMonthCycleAgain(run);
  db::Table& row = EditWageSummary(run);
  db::Table& header = run.payHeader();
  try {
    // The CPF wages and contributions, which the period's other cycles and the year's later
    // months read back.
    WriteWageSummaryCpfColumns(run, row, employeeCpf, employerCpf);
    row.field("NSPOT").setAmount(run.emp.OwBeforeStatutory);
    row.field("NSPSHIFT").setAmount(run.emp.AwBeforeStatutory);
    // The MSO and union wages. The MSO contribution is the one the SDF step has just left in the
    // pay header; MsoAdd and MsoAddWage are the run's values of this computation (the load resets
    // them, so an employee the MSO step passes by writes 0, never another employee's figures).
    SetAsText(row.field("MSOWAGE"), run.emp.MsoWage);
    SetAsText(row.field("UNIONWAGE"), run.emp.UnionWageExtras);
    SetAsText(row.field("MSO"), header.field("ANLV_BAL").asAmount());
    SetAsText(row.field("MSOADD"), run.emp.MsoAdd);
    SetAsText(row.field("MSOADDWAGE"), run.emp.MsoAddWage);
    SetAsText(row.field("GROSSWAGE"), run.emp.GrossWage);
    SetAsText(row.field("OTWAGE"), run.emp.OtWageExtras);
    row.field("NPLDAY").setDouble(run.emp.NplDayCount.toDouble());
    row.field("ABSENTDAY").setDouble(run.emp.AbsentDayCount.toDouble());
    row.field("WORKDAY").setDouble(header.field("PAYDAY").asDouble());
    WriteGroupWageFields(run, row);
    row.post();
  } catch (...) {
    rules::cancelPending(row);
    throw;
  }
}

void WriteGroupWageFields(TCountPayTrxObject& run, db::Table& row) {
  SetAsNumber(row.field("GRP_BASIC"), run.emp.CurrentSalary);
  SetAsNumber(row.field("GRP_ALLOWANCE"), SumGroupWageItems(run));
  SetAsNumber(row.field("GRP_AVG_SHIFT"), ShiftAverage(run));
  for (size_t slot = 0; slot < run.emp.GroupShiftMonths.size(); ++slot) {
    SetAsNumber(row.field(kShiftMonthColumns[slot]), run.emp.GroupShiftMonths[slot]);
  }
  // The group extra as the row holds it.
  const Amount allowance = row.field("GRP_ALLOWANCE").asAmount();
  const Amount shiftAverage = row.field("GRP_AVG_SHIFT").asAmount();
  SetAsNumber(row.field("GRP_TOTAL"), allowance + run.emp.CurrentSalary + shiftAverage);
  run.emp.RateAllowanceAmount = allowance + shiftAverage;
  SetAsNumber(row.field("GRP_D_RATE"), GroupDailyRate(run));
  SetAsNumber(row.field("GRP_H_RATE"), Amount::fromDouble(groupHourlyRate(run)));
}

Amount SumGroupWageItems(TCountPayTrxObject& run) {
  Amount sum;
  db::Table& items = run.payItems();
  db::Query& payCodes = Required(run.wwTableAllowance, "pay codes (ALLOWNCE)");
  const bool unprorated = run.companyOption("IS_FIX_GRP") == "T";
  // The tables stay open while they are walked: their fields stand for the current rows.
  const db::Field& codeField = items.field("ALLW_DED_CODE");
  const db::Field& amountField = items.field("AMOUNT");
  const db::Field& groupFlag = payCodes.field("IS_GRP");
  for (items.first(); !items.eof(); items.next()) {
    const std::string code = codeField.asString();
    if (!payCodes.locate({"ALLOW_CODE"}, {code}) || !rules::isSet(groupFlag)) continue;
    const Amount amount = amountField.asAmount();
    sum += unprorated ? UnproratedAllowanceAmount(run, code, amount) : amount;
  }
  db::Table& overtime = Required(run.TablePayTrxOT, "overtime lines (P_DTRXOT)");
  const db::Field& otType = overtime.field("OTTYPE");
  const db::Field& otAmount = overtime.field("OTAMT");
  std::shared_ptr<const TimeSetup> timeSetup;  // read at the first line
  for (overtime.first(); !overtime.eof(); overtime.next()) {
    if (!timeSetup) timeSetup = rules::timeSetup(run);
    const OtTypeSetup* setup = timeSetup->otType(otType.asString());
    if (setup != nullptr && setup->isGrp) sum += otAmount.asAmount();
  }
  return sum;
}

Amount GroupDailyRate(TCountPayTrxObject& run) {
  // A local value: written back into the run's DailyRate, the daily salary added below would be
  // counted again by each later pass.
  double rate = 0.0;
  if (run.emp.MonthlyRated || run.emp.DailyRated) {
    run.emp.RateSalary = run.emp.MonthlyRated ? run.emp.CurrentSalary + run.emp.RateAllowanceAmount
                                              : run.emp.RateAllowanceAmount;
    if (const auto formula = RateForFormulaCode(run, RateFormulaCode(run, RateCodeKind::Daily))) {
      rate = formula->toDouble();
    }
    if (run.emp.DailyRated) rate += run.emp.CurrentSalary.toDouble();
  } else {
    rate = run.emp.CurrentSalary.toDouble() * run.emp.DailyHours.toDouble();
  }
  return Amount::fromDouble(RoundDec(2, rate));
}

}  // namespace kalvo::engine

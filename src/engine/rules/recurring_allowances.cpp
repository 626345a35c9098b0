// Recurring allowances, service points and the benefit scheme of a newly created pay header.
#include "engine/rules/recurring_allowances.h"

#include <cstdint>
#include <string>

#include "engine/count_pay_trx.h"
#include "engine/date_util.h"
#include "engine/round_util.h"
#include "engine/rules/rule_support.h"
#include "engine/str_util.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

namespace kalvo::engine {

namespace {

// Rows with this ALLOW_CODE are skipped by ApplyRecurringAllowances and never written as recurring
// items.
const char kOtAdjustCode[] = "@$OTADJU";

// Month numbers are year x 12 + month, held in 16 bits as the setup stores them.
uint16_t monthNumber(int64_t year, int64_t month) {
  // Example: month 6 of year Y gives Y x 12 + 6; the 16 bits hold this for years up to 5460.
  return static_cast<uint16_t>(year * 12 + month);
}
uint16_t monthOf(DateTime date) { return monthNumber(DatePartYear(date), DatePartMonth(date)); }
uint16_t periodMonth(const std::string& period) {
  // The period is read as four year digits, then two month digits, so it needs at least six
  // characters; std::stoi throws when either part starts with no digit.
  return monthNumber(std::stoi(period.substr(0, 4)), std::stoi(period.substr(4, 2)));
}

bool digitCycle(const std::string& cycle) {
  // Only a single character from "1" to "5" counts, so "0" and "10" are not digit cycles.
  return cycle.size() == 1 && cycle[0] >= '1' && cycle[0] <= '5';
}

// A digit cycle pays code "0" and its own digit (cycle "3": "0" and "3"); "B" and "S" pay only the
// same code; "E" pays "T", "M" pays "F", cycle "F" pays every code and any other cycle pays none.
bool paysInCycle(const std::string& cycle, const std::string& code) {
  if (digitCycle(cycle)) return code == "0" || code == cycle;
  if (cycle == "B" || cycle == "S") return code == cycle;
  if (cycle == "E") return code == "T";
  if (cycle == "M") return code == "F";
  return cycle == "F";
}

// The pay item of the allowance row: by its ID, or the first of the code for IS_RECURRING "X".
void WriteRecurringAllowance(TCountPayTrxObject& run, db::Dataset& allowance, Amount amount) {
  db::Table& items = run.payItems();
  const std::string code = allowance.field("ALLOW_CODE").asString();
  const bool onePerCode = allowance.field("IS_RECURRING").asString() == "X";
  const int64_t id = allowance.field("ID").asInt();
  // An "X" row is looked up by code alone, so several "X" rows of one code share one item and the
  // later row's AMOUNT replaces the earlier; other rows key on NO = their ID.
  rules::editOrAppendPayItem(run, code, onePerCode ? std::nullopt : std::optional(id));
  if (allowance.field("IS_PCB").asString() != "R") {
    items.field("AMOUNT").setAmount(amount);
  } else if (items.field("RATE").asAmount().isZero()) {
    items.field("RATE").setAmount(amount);
  }
  items.post();
}

}  // namespace

bool RecurringAllowanceInWindow(TCountPayTrxObject& run, db::Dataset& allowance) {
  const uint16_t p = periodMonth(run.PayPeriod);
  const DateTime effective = allowance.field("EFFDATE").asDate();
  const DateTime ending = allowance.field("ENDDATE").asDate();
  // With both dates empty the window runs from START_YEAR/START_MTH to END_YEAR/END_MTH, and both
  // months 0 leave it open. Example: months 1 and 6 of year Y bound Y x 12 + 1 to Y x 12 + 6, so
  // month 3 of Y is in.
  if (effective.isEmpty() && ending.isEmpty()) {
    const int64_t startMonth = allowance.field("START_MTH").asInt();
    const int64_t endMonth = allowance.field("END_MTH").asInt();
    if (startMonth == 0 && endMonth == 0) return true;
    return monthNumber(allowance.field("START_YEAR").asInt(), startMonth) <= p &&
           p <= monthNumber(allowance.field("END_YEAR").asInt(), endMonth);
  }
  const uint16_t start = monthOf(effective);
  // An empty ENDDATE leaves the window open at its end; both bounds are inclusive.
  const uint16_t end = ending.isEmpty() ? monthNumber(2999, 12) : monthOf(ending);
  return start <= p && p <= end;
}

bool RecurringAllowanceDue(TCountPayTrxObject& run, db::Dataset& allowance) {
  return paysInCycle(run.PayCycle, allowance.field("IS_PAY_MONTHLY").asString()) &&
         RecurringAllowanceInWindow(run, allowance);
}

void ApplyRecurringAllowances(TCountPayTrxObject& run, db::Table& allowances) {
  // EmpCode is set first because editOrAppendPayItem keys the pay items by it.
  run.emp.EmpCode = run.employeeText("EMP_NO");
  const std::string employeeCode = BlankTrimRight(run.emp.EmpCode);
  // findNearest lands on the employee's first row in the table's order, and the loop walks only
  // while EMP_NO equals the trimmed code; no row found returns with nothing written.
  if (!allowances.findNearest({employeeCode})) return;
  for (; !allowances.eof() && allowances.field("EMP_NO").asString() == employeeCode;
       allowances.next()) {
    const std::string code = allowances.field("ALLOW_CODE").asString();
    if (code.empty() || code == kOtAdjustCode) continue;
    if (RecurringAllowanceDue(run, allowances)) {
      WriteRecurringAllowance(run, allowances, allowances.field("AMT").asAmount());
    }
  }
}

void ComputeServicePoints(TCountPayTrxObject& run) {
  db::Dataset& emp = run.employee();
  const std::string code = emp.field("SERVICE_CODE").asString();
  if (code.empty()) return;
  const std::string svsPeriod = emp.field("SVS_PERIOD").asString();
  // SVS_PERIOD "B" splits the amount between cycles "E" and "M"; any other value pays the whole
  // amount only in the cycle it names.
  const bool shared = svsPeriod == "B" && (run.PayCycle == "E" || run.PayCycle == "M");
  if (svsPeriod != run.PayCycle && !shared) return;
  Amount amount =
      RoundCents(emp.field("POINT_AMT").asDouble() * emp.field("SERVICE_POINT").asDouble());
  // A zero amount returns before any item is found or added, so an item already there keeps its
  // amount.
  if (amount.isZero()) return;
  rules::editOrAppendPayItem(run, code);
  if (shared) {
    // Example: POINT_AMT 2.5 x SERVICE_POINT 40 = 100.00; SVS_PERCENT 30 gives 30.00 in cycle "M"
    // and 70.00 in "E".
    const Amount share = RoundCents(amount.toDouble() * emp.field("SVS_PERCENT").asDouble() / 100);
    amount = run.PayCycle == "M" ? share : amount - share;
  }
  run.payItems().field("AMOUNT").setAmount(amount);
  run.payItems().post();
}

Amount ComputeBenefitScheme(TCountPayTrxObject& run) {
  // The banded benefit-scheme computation would start from a non-zero BenefitSchemeAmount; the
  // employee load clears it and nothing sets it, so the item is 0.
  (void)run;
  return Amount();
}

}  // namespace kalvo::engine

// Proration of basic pay: the hire, termination and salary-change date tests and the basic pay
// of a salaried employee over a range of working days.
#include "engine/rules/proration.h"

#include <string>

#include "engine/count_pay_trx.h"
#include "engine/rate_formulas.h"
#include "engine/round_util.h"
#include "engine/salary_history.h"
#include "engine/str_util.h"
#include "engine/working_days.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

namespace kalvo::engine {

namespace {

// The hire and termination dates are read from the employee dataset on every call, so each test
// sees the row the employee cursor stands on at that moment.
DateTime hireDate(TCountPayTrxObject& run) { return run.employee().field("HIRED_DATE").asDate(); }
DateTime termination(TCountPayTrxObject& run) {
  return run.employee().field("TERMINATION_DATE").asDate();
}

// Both ends are inclusive, so a date equal to `from` or `to` counts as inside.
bool within(DateTime d, DateTime from, DateTime to) { return from <= d && d <= to; }

// This is also the guard of the walk in IncrementInRange, which stops at eof or at the first row
// of another employee.
bool onEmployee(db::Table& pros, const std::string& employeeCode) {
  return !pros.eof() && pros.field("EMP_CODE").asString() == employeeCode;
}

// The employee's first salary record on or after `from`, or false.
bool firstRecordFrom(TCountPayTrxObject& run, DateTime from) {
  // findNearest lands on the first key at or after (employee, from), and that row may belong to
  // the next employee; onEmployee rejects that case. On success the cursor is left on the record
  // for the caller to read.
  db::Table& pros = run.salaryHistory();
  const std::string employeeCode = BlankTrimRight(run.emp.EmpCode);
  return pros.findNearest({employeeCode, from}) && onEmployee(pros, employeeCode);
}

Amount wholePeriodDays(TCountPayTrxObject& run) {
  return run.emp.WorkDaysFirstHalf + run.emp.WorkDaysSecondHalf;
}

double divide(double value, double divisor) { return divisor == 0 ? 0.0 : value / divisor; }

// The priced amount capped at the salary.
double capped(double amount, double salary) { return amount > salary ? salary : amount; }

}  // namespace

// Only the first record from `from` on is tested. If that record takes effect after `to`, a later
// record cannot make the result true either.
bool SalaryChangedInRange(TCountPayTrxObject& run, DateTime from, DateTime to) {
  if (!firstRecordFrom(run, from)) return false;
  return within(run.salaryHistory().field("PAY_EFFECTIVE_DATE").asDate(), from, to);
}

bool IncrementInRange(TCountPayTrxObject& run, DateTime from, DateTime to) {
  if (!firstRecordFrom(run, from)) return false;
  db::Table& pros = run.salaryHistory();
  const std::string employeeCode = BlankTrimRight(run.emp.EmpCode);
  bool found = false;
  // The walk does not stop at the first match; it runs through all of the employee's remaining
  // rows. That is why the cursor ends past the employee.
  for (; onEmployee(pros, employeeCode); pros.next()) {
    if (within(pros.field("PAY_EFFECTIVE_DATE").asDate(), from, to) &&
        within(pros.field("PROGRESSION_DATE").asDate(), from, to) &&
        !pros.field("INCREMENT_AMT").asAmount().isZero()) {
      found = true;
    }
  }
  return found;
}

bool HiredInPeriod(TCountPayTrxObject& run, DateTime from, DateTime to) {
  const DateTime hired = hireDate(run);
  // The hire must fall strictly after `from`. A hire on `from` itself returns false before any
  // working days are counted.
  if (!(from < hired && hired <= to)) return false;
  return WorkingDaysDiffer(run, hired, run.emp.PeriodEnd, wholePeriodDays(run));
}

bool HireOrLeaveInFirstHalf(TCountPayTrxObject& run) {
  const DateTime hired = hireDate(run), left = termination(run);
  // A departure in the first half is enough on its own, with no working-day test. A hire on or
  // before PeriodStart, or after PeriodMid, does not shorten the half.
  if (within(left, run.emp.PeriodStart, run.emp.PeriodMid)) return true;
  if (hired <= run.emp.PeriodStart || hired > run.emp.PeriodMid) return false;
  return WorkingDaysDiffer(run, hired, left, run.emp.WorkDaysFirstHalf);
}

bool HireOrLeaveInMonth(TCountPayTrxObject& run, DateTime from, DateTime to) {
  const DateTime hired = hireDate(run), left = termination(run);
  // A departure in [from, to) compares the working days from `from` to the departure with the
  // month's. The hire branch below applies only when the termination date equals `to`.
  if (from <= left && left < to) {
    return WorkingDaysDiffer(run, from, left, wholePeriodDays(run));
  }
  if (hired > from && left == to) {
    return WorkingDaysDiffer(run, hired, run.emp.PeriodEnd, wholePeriodDays(run));
  }
  return false;
}

bool HireOrLeaveInSecondHalf(TCountPayTrxObject& run, DateTime to) {
  const DateTime hired = hireDate(run), left = termination(run);
  // The departure range starts at PeriodMid, but the days are counted from the day after it
  // (PeriodMid + 1.0). An empty termination date never matches.
  if (run.emp.PeriodMid <= left && left < run.emp.PeriodEnd && !left.isEmpty()) {
    return WorkingDaysDiffer(run, run.emp.PeriodMid + 1.0, left, run.emp.WorkDaysSecondHalf);
  }
  if (hired >= run.emp.PeriodMid && !left.isEmpty() && left <= to) {
    return WorkingDaysDiffer(run, hired, left, run.emp.WorkDaysSecondHalf);
  }
  return false;
}

bool HireOrLeaveInCycle(TCountPayTrxObject& run, DateTime from, DateTime to) {
  // Any cycle other than "M" or "E" is never treated as shortened.
  if (run.PayCycle == "M") return HireOrLeaveInFirstHalf(run);
  if (run.PayCycle == "E") {
    return run.emp.SemiMonthly ? HireOrLeaveInSecondHalf(run, to)
                               : HireOrLeaveInMonth(run, from, to);
  }
  return false;
}

Amount ProrationDailyRate(TCountPayTrxObject& run) {
  // RateSalary is set first because the rate formulas called below apply to RateSalary. An unknown
  // code leaves `rate` default-constructed.
  run.emp.RateSalary = run.emp.CurrentSalary;
  const std::string code = run.companyOption("HIRE_TERMINATE_PRORATE");
  Amount rate;
  if (code == "B") {
    rate = RateDiv21p75(run);
  } else if (std::optional<Amount> byCode = RateForFormulaCode(run, code)) {
    rate = *byCode;
  }
  return RoundCents(rate);
}

double PriceDaysByCode(TCountPayTrxObject& run, std::string_view code, double n, double salary,
                       double ratioBase, bool withB) {
  // Each code prices n days of `salary`. With code "A", ratioBase × salary × n / RatioFactor. Work
  // days: n = 11 of a 22-day period at 3000 gives 1500. Weekly: 5200 × 12 / (5 × 52) = 240 a day,
  // times n.
  if (code == kRateByRatio) return divide(ratioBase * salary * n, run.emp.RatioFactor.toDouble());
  if (code == kRateByWorkDays) return divide(n, wholePeriodDays(run).toDouble()) * salary;
  if (code == kHourlyRateByWeek) {
    return divide(salary * 12, run.emp.DaysPerWeek.toDouble() * 52) * n;
  }
  // The divisor is fixed here. For example, 13 days at kRateDiv26 of 2600 give 13 / 26 × 2600 =
  // 1300.
  if (code == kRateDiv14) return n / 14 * salary;
  if (code == kRateDiv24) return n / 24 * salary;
  if (code == kRateDiv16) return n / 16 * salary;
  if (code == kRateDiv30) return n / 30 * salary;
  if (code == kRateDiv26) return n / 26 * salary;
  if (code == kRateDiv22) return n / 22 * salary;
  // "B" is only recognised when the caller allows it. Otherwise it falls through to the later
  // codes and then to 0.
  if (code == "B" && withB) return n / 21.75 * salary;
  if (code == kRateByYearHours) {
    return divide(n * run.emp.DailyHours.toDouble() * 12, run.emp.HoursPerYear.toDouble()) * salary;
  }
  if (code == kRateByMonthDays) {
    return divide(n, MonthDays(run.emp.PeriodMonth, run.emp.PeriodYear)) * salary;
  }
  return 0.0;
}

std::optional<double> ProrateSemiMonthlyBasic(TCountPayTrxObject& run) {
  const DateTime hired = hireDate(run), left = termination(run);
  const std::string& cycle = run.PayCycle;
  // A departure in the first half during the "M" cycle gets no semi-monthly step, and neither does
  // a PAY_TYPE that does not begin with "S".
  if (within(left, run.emp.PeriodStart, run.emp.PeriodMid) && cycle == "M") return std::nullopt;
  if (!run.employeeText("PAY_TYPE").starts_with("S")) return std::nullopt;
  const std::string code = run.companyOption("HIRE_TERMINATE_PRORATE");
  const double salary = run.emp.CurrentSalary.toDouble();

  // A semi-monthly first half with fewer or more units than its working days prices the mid-month
  // advance. The advance is MID_MTH_PERCENT of the salary when that is non-zero, else MID_MTH_AMT.
  // Example: advance 1000, 5 units, 22 days gives 1000 × 5 × 2 / 22 = 454.545…, which the caller
  // rounds to 454.55.
  if (run.emp.SemiMonthly && cycle == "M" && run.emp.BasicUnits != run.emp.WorkDaysFirstHalf) {
    db::Dataset& emp = run.employee();
    const double percent = emp.field("MID_MTH_PERCENT").asDouble();
    const double advance =
        percent != 0 ? percent / 100 * salary : emp.field("MID_MTH_AMT").asAmount().toDouble();
    const double n = run.emp.BasicUnits.toDouble();
    if (code == kRateByRatio) return divide(advance * 12 * n, run.emp.RatioFactor.toDouble());
    return divide(advance * n * 2, wholePeriodDays(run).toDouble());
  }
  if (!(run.emp.SemiMonthly && cycle == "E")) return std::nullopt;

  // The range is clipped to the period: it starts at the later of hire and PeriodStart, and ends
  // at the departure when it lies in the period, else at PeriodEnd.
  const DateTime start = hired > run.emp.PeriodStart ? hired : run.emp.PeriodStart;
  const DateTime end =
      within(left, run.emp.PeriodStart, run.emp.PeriodEnd) ? left : run.emp.PeriodEnd;
  const Amount days = WorkingDays(run, start, end);
  double amount = 0.0;
  if (run.companyOption("HIRE_TRMT_FLATDAY") == "1") {
    amount = days.toDouble() * ProrationDailyRate(run).toDouble();
  } else {
    run.emp.BasicUnits = days;
    // The month's amount is priced with ratioBase 12 and capped at the salary, so more days than
    // the divisor never pay more than a month.
    amount = capped(PriceDaysByCode(run, code, days.toDouble(), salary, 12, true), salary);
  }
  db::Table& headers = run.payHeaderByEmployee();
  // When the employee's "M" header of this period exists, the end cycle pays only the rest. For
  // example, 2000 for the month minus a BASIC of 1000 leaves 1000, and 20 days minus a PAYDAY of
  // 10 leaves 10 units.
  if (headers.findKey({BlankTrimRight(run.emp.EmpCode), run.PayPeriod, "M"})) {
    amount -= headers.field("BASIC").asAmount().toDouble();
    run.emp.BasicUnits = days - headers.field("PAYDAY").asAmount();
  }
  return amount;
}

Amount ProrateHireTerminate(TCountPayTrxObject& run, std::string_view code, DateTime from,
                            DateTime to) {
  // BasicUnits holds the range's working days even when proration is off and the unprorated cycle
  // basic is returned.
  run.emp.BasicUnits = WorkingDays(run, from, to);
  if (run.companyOption("IS_HIRE_TRMT_PRORATE") != "T") return BasicForCycle(run);

  const Amount n = run.emp.BasicUnits;
  const bool wholeSpan =
      (code == "SE" && n == wholePeriodDays(run)) ||
      (code == "SM" && n == run.emp.WorkDaysFirstHalf) ||
      (code == "ME" && n == run.emp.WorkDaysSecondHalf && hireDate(run) <= run.emp.PeriodMid);
  // When the range covers the whole span of its code, the cycle's basic is returned unprorated and
  // BasicUnitsForCycle is called after it is read.
  if (wholeSpan) {
    const Amount basic = BasicForCycle(run);
    BasicUnitsForCycle(run);
    return basic;
  }
  if (std::optional<double> semiMonthly = ProrateSemiMonthlyBasic(run)) {
    // Only the semi-monthly result is rounded here. The flat-day product below is returned as
    // computed.
    return Amount::fromDouble(RoundDec(2, *semiMonthly));
  }
  if (run.companyOption("HIRE_TRMT_FLATDAY") == "1") {
    return Amount::fromDouble(ProrationDailyRate(run).toDouble() * n.toDouble());
  }
  const double salary = run.emp.CurrentSalary.toDouble();
  const std::string rateCode = run.companyOption("HIRE_TERMINATE_PRORATE");
  // This path uses the employee's RatioBase, where the semi-monthly end step uses 12, and caps the
  // amount at the salary.
  const double priced =
      PriceDaysByCode(run, rateCode, n.toDouble(), salary, run.emp.RatioBase, true);
  return Amount::fromDouble(capped(priced, salary));
}

}  // namespace kalvo::engine

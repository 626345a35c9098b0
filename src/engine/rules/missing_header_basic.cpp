// Basic pay of an employee whose pay header the engine creates.
#include "engine/rules/missing_header_basic.h"

#include <string>

#include "engine/count_pay_trx.h"
#include "engine/round_util.h"
#include "engine/rules/proration.h"
#include "engine/salary_history.h"
#include "engine/str_util.h"
#include "engine/working_days.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

namespace kalvo::engine {

namespace {

struct Dates {
  DateTime hired, left, change;
};

// The hire and termination dates come from the employee dataset; the salary change date is the
// increment effective date already set on run.emp.
Dates datesOf(TCountPayTrxObject& run) {
  db::Dataset& emp = run.employee();
  return {emp.field("HIRED_DATE").asDate(), emp.field("TERMINATION_DATE").asDate(),
          run.emp.IncrementEffectiveDate};
}

bool within(DateTime d, DateTime from, DateTime to) { return from <= d && d <= to; }
// Dates are day counts, so adding -1.0 gives the previous calendar day.
DateTime dayBefore(DateTime d) { return d + -1.0; }

double midMonthPercent(TCountPayTrxObject& run) {
  return run.employee().field("MID_MTH_PERCENT").asDouble();
}

// The working days from..to priced at `salary` by the company's proration code ("A" with 12).
double price(TCountPayTrxObject& run, Amount days, Amount salary) {
  return PriceDaysByCode(run, run.companyOption("HIRE_TERMINATE_PRORATE"), days.toDouble(),
                         salary.toDouble(), 12, true);
}
double priceRange(TCountPayTrxObject& run, DateTime from, DateTime to, Amount salary) {
  return price(run, WorkingDays(run, from, to), salary);
}

// The result less the basic (and BasicUnits less the days) of the employee's mid-month header
// of the period, when it exists.
Amount lessMidMonthHeader(TCountPayTrxObject& run, Amount result) {
  // Call this only after splitAtChange has set BasicUnits, because it subtracts the mid-month
  // header's PAYDAY from that count.
  db::Table& headers = run.payHeaderByEmployee();
  // The "M" key picks the header of the mid-month run for the same employee and period. When no
  // such header exists, both the result and BasicUnits are left unchanged.
  if (!headers.findKey({BlankTrimRight(run.emp.EmpCode), run.PayPeriod, "M"})) return result;
  run.emp.BasicUnits -= headers.field("PAYDAY").asAmount();
  return result - headers.field("BASIC").asAmount();
}

Amount cents(double value) { return Amount::fromDouble(RoundDec(2, value)); }

// The days from `from` to the departure (or `end`) split at the salary change: before it at last
// month's salary, from it at the current salary.
Amount splitAtChange(TCountPayTrxObject& run, DateTime from, DateTime end, bool leaves) {
  const Dates d = datesOf(run);
  double before = 0.0, after = 0.0;
  const DateTime to = leaves ? d.left : end;
  // BasicUnits counts every working day of from..to, whichever side of the change they fall on.
  run.emp.BasicUnits = WorkingDays(run, from, to);
  // When the employee leaves before the change takes effect, all the days are priced at last
  // month's salary.
  if (leaves && d.left < d.change) {
    before = price(run, run.emp.BasicUnits, run.emp.LastMonthSalary);
  } else {
    if (from <= dayBefore(d.change)) {
      before = priceRange(run, from, dayBefore(d.change), run.emp.LastMonthSalary);
    }
    after = priceRange(run, d.change, to, run.emp.CurrentSalary);
  }
  // Each half is priced separately and only the sum is rounded to cents.
  return cents(before + after);
}

Amount SplitBasicNewHire(TCountPayTrxObject& run) {
  const Dates d = datesOf(run);
  // An empty termination date means the employee stays to PeriodEnd. Otherwise the employee counts
  // as leaving only when the date falls inside the period.
  const bool leaves = !d.left.isEmpty() && within(d.left, run.emp.PeriodStart, run.emp.PeriodEnd);
  return lessMidMonthHeader(run, splitAtChange(run, d.hired, run.emp.PeriodEnd, leaves));
}

Amount SplitBasicMidMonth(TCountPayTrxObject& run) {
  const Dates d = datesOf(run);
  const bool leaves = !d.left.isEmpty() && within(d.left, run.emp.PeriodStart, run.emp.PeriodMid);
  // The result is not reduced by the mid-month header, since it is the mid-month amount itself.
  return splitAtChange(run, run.emp.PeriodStart, run.emp.PeriodMid, leaves);
}

Amount SplitBasicLeaver(TCountPayTrxObject& run) {
  // `leaves` is always true here, so the range ends at the termination date.
  return lessMidMonthHeader(run, splitAtChange(run, run.emp.PeriodStart, run.emp.PeriodEnd, true));
}

Amount prorated(TCountPayTrxObject& run, std::string_view code, DateTime from, DateTime to) {
  return cents(ProrateHireTerminate(run, code, from, to).toDouble());
}

Amount ProrateBasicHireLeave(TCountPayTrxObject& run) {
  const Dates d = datesOf(run);
  const DateTime ps = run.emp.PeriodStart, pm = run.emp.PeriodMid, pe = run.emp.PeriodEnd;
  // In the "M" cycle the range starts at the hire date only when the employee was hired in the
  // first half. It ends at the departure if that falls in the first half, otherwise at PeriodMid.
  if (run.PayCycle == "M") {
    const DateTime from = within(d.hired, ps, pm) ? d.hired : ps;
    if (within(d.left, ps, pm)) return prorated(run, "X", from, d.left);
    return prorated(run, "SM", from, pm);
  }
  if (run.PayCycle != "E") return Amount();
  if (!run.emp.SemiMonthly) {
    // A monthly employee in the "E" cycle runs from the hire date, or from PeriodStart, to the
    // departure.
    return prorated(run, "SE", within(d.hired, ps, pe) ? d.hired : ps, d.left);
  }
  // A semi-monthly employee who does not leave in the second half gets 0 from this rule. The
  // second half starts the day after PeriodMid.
  if (!within(d.left, pm, pe)) return Amount();
  return prorated(run, "ME", within(d.hired, pm, pe) ? d.hired : pm + 1.0, d.left);
}

Amount ProrateBasicNewHire(TCountPayTrxObject& run) {
  const Dates d = datesOf(run);
  const DateTime ps = run.emp.PeriodStart, pm = run.emp.PeriodMid, pe = run.emp.PeriodEnd;
  if (run.PayCycle == "M") {
    // A mid-month basic applies only to a semi-monthly employee hired in the first half; any other
    // case gets 0.
    if (run.emp.SemiMonthly && within(d.hired, ps, pm)) return prorated(run, "SM", d.hired, pm);
    return Amount();
  }
  if (run.PayCycle != "E") return Amount();
  if (!run.emp.SemiMonthly) {
    return within(d.hired, ps, pe) ? prorated(run, "SE", d.hired, pe) : Amount();
  }
  // A semi-monthly employee hired in the first half is paid only the second half, from the day
  // after PeriodMid to PeriodEnd.
  if (within(d.hired, ps, pm)) return prorated(run, "SE", pm + 1.0, pe);
  if (!within(d.hired, ps, pe)) {
    // The hire date lies outside the period, so the full cycle basic is paid. It is computed
    // before BasicUnitsForCycle is called.
    const Amount basic = cents(BasicForCycle(run).toDouble());
    BasicUnitsForCycle(run);
    return basic;
  }
  return prorated(run, "ME", d.hired, pe);
}

// Moves the salary records to the employee's record with the ID; false when there is none.
bool findRecordById(TCountPayTrxObject& run, int64_t id) {
  db::Table& pros = run.salaryHistory();
  const std::string employeeCode = BlankTrimRight(run.emp.EmpCode);
  if (!pros.findNearest({employeeCode})) return false;
  for (; !pros.eof() && pros.field("EMP_CODE").asString() == employeeCode; pros.next()) {
    if (pros.field("ID").asInt() == id) return true;
  }
  return false;
}

Amount SumIncrementProration(TCountPayTrxObject& run, const IncrementDates& dates) {
  const Dates d = datesOf(run);
  const Amount periodDays = WorkingDays(run, run.emp.PeriodStart, run.emp.PeriodEnd);
  const double days = periodDays.toDouble();
  const bool byRatio = run.companyOption("HIRE_TERMINATE_PRORATE") == "A";
  const double factor = run.emp.RatioFactor.toDouble();
  double total = 0.0;
  for (const IncrementDate& entry : dates) {
    // An empty date ends the list. A list with all eleven slots filled runs to the end of the
    // array.
    if (entry.date.isEmpty()) break;
    if (!findRecordById(run, entry.id)) continue;
    const Amount incrementAmt = run.salaryHistory().field("INCREMENT_AMT").asAmount();
    const double increment = run.SalaryByType(incrementAmt).toDouble();
    double s = 0.0;
    if (within(d.left, run.emp.PeriodStart, run.emp.PeriodEnd)) {
      if (days != 0) {
        const double n = WorkingDays(run, entry.date, d.left).toDouble();
        // In ratio mode with a non-zero factor the share is n·increment·12/factor. Otherwise it is
        // n/days of the increment: for example, 10 of 20 days at an increment of 200 gives 100.
        s = byRatio && factor != 0 ? n * increment * 12 / factor : n * increment / days;
      } else {
        run.WriteErrorLog(
            "Error Code 6825. Working Day is zero value. Proration of increment is ignored. "
            "Employee#" +
            run.emp.EmpCode);
      }
    } else if (days > 0) {
      const double n = WorkingDays(run, entry.date, run.emp.PeriodEnd).toDouble();
      // In ratio mode with a factor that is not positive, `s` stays 0 and nothing is logged.
      if (!byRatio) {
        s = n * increment / days;
      } else if (factor > 0) {
        s = n * increment * 12 / factor;
        // The ratio share is capped at the raw INCREMENT_AMT, not at the converted increment.
        if (s > incrementAmt.toDouble()) s = incrementAmt.toDouble();
      }
    } else {
      run.WriteErrorLog(
          "Error Code 6825. Working Day is zero Value. Proration of increment is ignored. "
          "Employee#" +
          run.emp.EmpCode);
    }
    // In the "M" cycle, (100 − MID_MTH_PERCENT)% of the increment is taken off. With 40%, 60% of
    // the increment is subtracted, so `s` can go below zero.
    if (run.PayCycle == "M") s -= (100 - midMonthPercent(run)) * increment / 100;
    total += s;
  }
  return cents(total);
}

Amount BasicWithIncrementsFull(TCountPayTrxObject& run) {
  return SalaryByMode(run, SalaryMode::LastMonth) + ProrateIncrements(run);
}

Amount BasicWithIncrementsMidMonth(TCountPayTrxObject& run) {
  const double percent = midMonthPercent(run);
  // A percentage of zero or less means a fixed mid-month amount is paid instead of a share.
  if (percent <= 0) return run.employee().field("MID_MTH_AMT").asAmount();
  // For example, a pre-change salary of 3000 at 50% gives an advance of 1500 before the increments
  // are added.
  const double advance = SalaryByMode(run, SalaryMode::BeforeChange).toDouble() * percent / 100;
  return cents(advance + ProrateIncrements(run).toDouble());
}

}  // namespace

bool CollectIncrementDates(TCountPayTrxObject& run, DateTime from, DateTime to,
                           IncrementDates& dates) {
  // Resetting the array leaves every slot with an empty date, which ends the list at the first
  // slot not filled.
  dates = IncrementDates{};
  db::Table& pros = run.salaryHistory();
  const std::string employeeCode = BlankTrimRight(run.emp.EmpCode);
  // The seek starts at the employee's first record effective on or after `from`.
  if (!pros.findNearest({employeeCode, from})) return false;
  bool progression = false;
  int k = 0;
  for (; !pros.eof() && pros.field("EMP_CODE").asString() == employeeCode; pros.next()) {
    const DateTime effective = pros.field("PAY_EFFECTIVE_DATE").asDate();
    if (effective > to) break;
    // Records beyond the eleventh are skipped, but the walk goes on until a record effective after
    // `to` is reached.
    if (k >= kIncrementDates) continue;
    const DateTime progressionDate = pros.field("PROGRESSION_DATE").asDate();
    IncrementDate& entry = dates[static_cast<size_t>(k)];
    entry.id = pros.field("ID").asInt();
    // The last slot always takes the effective date, even when a progression date would qualify.
    if (progressionDate >= from && k < kIncrementDates - 1) {
      entry.date = progressionDate;
      progression = true;
    } else {
      entry.date = effective;
    }
    ++k;
  }
  return progression;
}

Amount ProrateIncrements(TCountPayTrxObject& run) {
  DateTime to;
  if (run.PayCycle == "M") {
    to = run.emp.PeriodMid;
  } else if (run.PayCycle == "E") {
    to = run.emp.PeriodEnd;
  } else {
    return Amount();
  }
  IncrementDates dates;
  // Nothing is prorated unless at least one progression date was listed.
  if (!CollectIncrementDates(run, run.emp.PeriodStart, to, dates)) return Amount();
  return SumIncrementProration(run, dates);
}

Amount ComputeBasicWithIncrements(TCountPayTrxObject& run) {
  if (run.PayCycle == "M") {
    // In the "M" cycle the increment rule applies only when the salary changed in the first half;
    // otherwise the normal cycle basic is paid.
    if (SalaryChangedInRange(run, run.emp.PeriodStart, run.emp.PeriodMid)) {
      return BasicWithIncrementsMidMonth(run);
    }
    return BasicForCycle(run);
  }
  if (run.PayCycle != "E") return Amount();
  if (!IncrementInRange(run, run.emp.PeriodStart, run.emp.PeriodEnd)) return Amount();
  const bool semiMonthly = run.emp.SemiMonthly;
  // The increments of a semi-monthly employee are taken over the whole period.
  run.emp.SemiMonthly = false;
  Amount basic;
  try {
    // An increment and a progression that both start on PeriodStart cover the whole period, so the
    // current salary is paid as it stands.
    if (run.emp.IncrementEffectiveDate == run.emp.PeriodStart &&
        run.emp.IncrementProgressionDate == run.emp.PeriodStart) {
      basic = run.emp.CurrentSalary;
    } else {
      basic = BasicWithIncrementsFull(run);
    }
  } catch (...) {
    // The flag is put back before the exception goes on, so the employee keeps their semi-monthly
    // setting.
    run.emp.SemiMonthly = semiMonthly;
    throw;
  }
  run.emp.SemiMonthly = semiMonthly;
  if (!semiMonthly) return basic;
  db::Table& headers = run.payHeaderByEmployee();
  if (headers.findKey({BlankTrimRight(run.emp.EmpCode), run.PayPeriod, "M"})) {
    // For a semi-monthly employee, the basic already paid in the mid-month header is subtracted.
    basic -= headers.field("BASIC").asAmount();
  }
  return basic;
}

Amount ComputeBasicPay(TCountPayTrxObject& run) {
  const DateTime ps = run.emp.PeriodStart, pm = run.emp.PeriodMid, pe = run.emp.PeriodEnd;
  const std::string& cycle = run.PayCycle;
  Amount basic;
  if (cycle == "M" && pm == pe) {
    basic = Amount();
  } else if (cycle == "M" && !HiredInPeriod(run, ps, pe) && IncrementInRange(run, ps + 1.0, pm) &&
             midMonthPercent(run) != 0) {
    basic = SplitBasicMidMonth(run);
  } else if (cycle == "E" && HiredInPeriod(run, ps, pe) && IncrementInRange(run, ps, pe)) {
    basic = SplitBasicNewHire(run);
  } else if (cycle == "E" && !HiredInPeriod(run, ps, pe) && IncrementInRange(run, ps, pe) &&
             HireOrLeaveInCycle(run, ps, pe)) {
    basic = SplitBasicLeaver(run);
  } else if (HireOrLeaveInCycle(run, ps, pe)) {
    basic = ProrateBasicHireLeave(run);
  } else if (HiredInPeriod(run, ps, pe)) {
    basic = ProrateBasicNewHire(run);
  } else if (IncrementInRange(run, ps, pe)) {
    basic = ComputeBasicWithIncrements(run);
    BasicUnitsForCycle(run);
  } else {
    basic = BasicForCycle(run);
    BasicUnitsForCycle(run);
  }
  // Every branch stores its result in BasicPay, including the zero results.
  run.emp.BasicPay = basic;
  return basic;
}

}  // namespace kalvo::engine

// Fixed allowances: their proration for leave, hiring and termination, and back pay.
#include "engine/rules/fixed_allowances.h"

#include <cstdint>
#include <string>

#include "engine/count_pay_trx.h"
#include "engine/date_util.h"
#include "engine/rate_formulas.h"
#include "engine/round_util.h"
#include "engine/rules/proration.h"
#include "engine/rules/recurring_allowances.h"
#include "engine/rules/rule_support.h"
#include "engine/str_util.h"
#include "engine/working_days.h"
#include "platform/base/error.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

namespace kalvo::engine {

namespace {

// The benefit-scheme code: ProrateAllowance prices it with ComputeBenefitScheme instead of an
// allowance row, and ComputeBackPay gives it no back pay.
const char kBenefitSchemeCode[] = "NPVP";

bool within(DateTime d, DateTime from, DateTime to) { return from <= d && d <= to; }

// Turns a year and month into one month count so that two months compare as numbers, e.g. 2024-03
// gives 2024*12+3 = 24291; the open end 2999-12 gives 36000, which still fits in uint16_t.
uint16_t monthNumber(int64_t year, int64_t month) {
  return static_cast<uint16_t>(year * 12 + month);
}
uint16_t monthOf(DateTime date) { return monthNumber(DatePartYear(date), DatePartMonth(date)); }

std::string employeeCode(TCountPayTrxObject& run) { return BlankTrimRight(run.emp.EmpCode); }
std::string serviceCode(TCountPayTrxObject& run) { return run.employeeText("SERVICE_CODE"); }
std::string allowanceFormula(TCountPayTrxObject& run) {
  return run.companyOption("PRORATE_ALLW_FMLR");
}

db::Table& prorationSetup(TCountPayTrxObject& run) {
  return Required(run.wwTableProrate, "proration setup (PPARA_PR)");
}

// Every flag is set only by a column value "T"; without a PPARA_PR row for the code, `found` stays
// false and all flags stay clear, which LocateProratedAllowance and ProrationLeaveDays treat as
// "not prorated".
ProrationSetup readSetup(TCountPayTrxObject& run, const std::string& code) {
  ProrationSetup setup;
  db::Table& table = prorationSetup(run);
  if (!table.findKey({code})) return setup;
  auto flag = [&](const char* column) { return table.field(column).asString() == "T"; };
  setup.found = true;
  setup.npl = flag("IS_NPL");
  setup.absent = flag("IS_ABSENT");
  setup.annual = flag("IS_ANL");
  setup.sick = flag("IS_SIC");
  setup.nsp = flag("IS_NSP");
  for (size_t n = 0; n < setup.otherLeave.size(); ++n) {
    setup.otherLeave[n] = table.field("OTH" + std::to_string(n + 1)).asString();
  }
  return setup;
}

db::Table& allowanceRows(TCountPayTrxObject& run) { return run.recurringAllowances(); }

// A date column of the located allowance row; empty when no row was located.
DateTime rowDate(TCountPayTrxObject& run, const FixedAllowanceWork& work, const char* column) {
  // Reads the row the allowance table currently stands on, so it depends on the cursor staying
  // where LocateProratedAllowance stopped; any other walk of that table in between changes the
  // answer.
  return work.RowFound ? allowanceRows(run).field(column).asDate() : DateTime();
}

// Whether the allowance row stands for the code (the hire and termination counters read it only
// then).
bool rowOfCode(TCountPayTrxObject& run, const FixedAllowanceWork& work) {
  return work.RowFound && allowanceRows(run).field("ALLOW_CODE").asString() == work.Code;
}

// Two ways to date a row: EFFDATE..ENDDATE when EFFDATE is set, otherwise
// START_YEAR/START_MTH..END_YEAR/END_MTH, both compared by month only and inclusive.
bool AllowanceEffectiveInPeriod(TCountPayTrxObject& run, db::Table& row) {
  // PayPeriod is read as "YYYYMM"; std::stoi throws when those characters are not digits.
  const uint16_t current =
      monthNumber(std::stoi(run.PayPeriod.substr(0, 4)), std::stoi(run.PayPeriod.substr(4, 2)));
  const DateTime effective = row.field("EFFDATE").asDate();
  if (!effective.isEmpty()) {
    const DateTime ending = row.field("ENDDATE").asDate();
    const uint16_t end = ending.isEmpty() ? monthNumber(2999, 12) : monthOf(ending);
    return monthOf(effective) <= current && current <= end;
  }
  const int64_t startMonth = row.field("START_MTH").asInt();
  const int64_t endMonth = row.field("END_MTH").asInt();
  // A row with neither a start nor an end month counts as effective in every period.
  if (startMonth == 0 && endMonth == 0) return true;
  return monthNumber(row.field("START_YEAR").asInt(), startMonth) <= current &&
         current <= monthNumber(row.field("END_YEAR").asInt(), endMonth);
}

// The sum of FREQUENCY over the rows of a detail table of the pay header.
Amount SumFrequency(db::Table& lines) {
  Amount sum;
  for (lines.first(); !lines.eof(); lines.next()) {
    sum += Amount::fromDouble(lines.field("FREQUENCY").asDouble());
  }
  return sum;
}

Amount SumOtherLeaveDays(TCountPayTrxObject& run, const ProrationSetup& setup,
                         const std::string& period, const std::string& cycle) {
  Amount days;
  for (const std::string& leave : setup.otherLeave) {
    if (!leave.empty()) days += SumApprovedLeave(run, period, leave, cycle, cycle);
  }
  return days;
}

// The working days of the employee's calendar from..to: 1 a full day, 0.5 a half day (every
// row 1 with HIRE_TERMINATE_PRORATE "5"); 0 without a calendar row on `from`, with `found` false.
Amount CalendarWorkDays(TCountPayTrxObject& run, DateTime from, DateTime to,
                        bool* found = nullptr) {
  db::Table& calendar = run.workCalendar();
  const std::string emp = employeeCode(run);
  if (found != nullptr) *found = false;
  // The walk starts at the row for `from`, so a calendar without that day gives 0 even when later
  // days of the range exist.
  if (!calendar.findKey({emp, from})) return Amount();
  if (found != nullptr) *found = true;
  // With option "5" every calendar row counts as a whole day, off days included; otherwise only
  // "F" counts 1 and "H" a half, and other codes add nothing.
  const bool everyDay = run.companyOption("HIRE_TERMINATE_PRORATE") == "5";
  Amount days;
  for (; !calendar.eof() && calendar.field("EMP_NO").asString() == emp &&
         calendar.field("DATE").asDate() <= to;
       calendar.next()) {
    const std::string code = calendar.field("WORKCODE").asString();
    if (everyDay || code == "F") {
      days += Amount::fromUnits(1);
    } else if (code == "H") {
      days += Amount::fromRaw(5000);
    }
  }
  return days;
}

// The no-pay-leave and absence days of the wage summaries, and the annual and sick leave of the
// pay headers, of the employee's period (one cycle, or all cycles when `cycle` is empty).
Amount summaryLeaveDays(TCountPayTrxObject& run, const ProrationSetup& setup,
                        const std::string& period, const std::string& cycle) {
  const std::string emp = employeeCode(run);
  Amount days;
  // With a cycle, only the single row of employee, period and cycle is read; with an empty cycle,
  // every row of the employee's period is added.
  auto walk = [&](db::Table& table, auto add) {
    if (!cycle.empty()) {
      if (table.findKey({emp, period, cycle})) add(table);
      return;
    }
    if (!table.findNearest({emp, period})) return;
    for (; !table.eof() && table.field("EMPCODE").asString() == emp &&
           table.field("PERIOD").asString() == period;
         table.next()) {
      add(table);
    }
  };
  // The wage summaries are opened (and required) only when the setup counts no-pay leave or
  // absence.
  if (setup.npl || setup.absent) {
    walk(Required(run.TableYtdEmpl, "wage summaries (YTDEMPL)"), [&](db::Table& t) {
      if (setup.npl) days += Amount::fromDouble(t.field("NPLDAY").asDouble());
      if (setup.absent) days += Amount::fromDouble(t.field("ABSENTDAY").asDouble());
    });
  }
  if (setup.annual || setup.sick) {
    walk(run.payHeaderByEmployee(), [&](db::Table& t) {
      if (setup.annual) days += Amount::fromDouble(t.field("ANLV_CUR").asDouble());
      if (setup.sick) days += Amount::fromDouble(t.field("SICKLV_CUR").asDouble());
    });
  }
  return days;
}

// count less the days from start to end (calendar days with formula "5", else working days).
Amount DaysOutsideRange(TCountPayTrxObject& run, DateTime end, DateTime start, Amount count) {
  // Formula "5" counts calendar days: count 31 with start on the 10th and end on the 31st leaves
  // 31 - 22 = 9 days outside.
  if (allowanceFormula(run) == "5") {
    return count - Amount::fromDouble(end.datePart() - start.datePart() + 1);
  }
  return count - WorkingDays(run, start, end);
}

// The start moved to the allowance's start date when the allowance took effect in the period
// and started later.
DateTime adjustedStart(TCountPayTrxObject& run, const FixedAllowanceWork& work, DateTime start) {
  // Without the allowance row of this code, the start date is left as given.
  if (!rowOfCode(run, work)) return start;
  const DateTime ps = run.emp.PeriodStart, pe = run.emp.PeriodEnd;
  const DateTime effective = rowDate(run, work, "EFFDATE");
  const DateTime started = rowDate(run, work, "STARTDATE");
  // Moves the start only when the allowance took effect after the period start and started after
  // both the given start and the period start, inside the period.
  if (effective > ps && effective <= pe && started > start && started > ps && started <= pe) {
    return started;
  }
  return start;
}

Amount cents(Amount days) { return RoundCents(days); }

Amount DaysBeforeStart(TCountPayTrxObject& run, const FixedAllowanceWork& work, DateTime hire,
                       bool paidMidMonth, Amount h1, Amount h2) {
  const DateTime start = adjustedStart(run, work, hire);
  const DateTime ps = run.emp.PeriodStart, pm = run.emp.PeriodMid, pe = run.emp.PeriodEnd;
  const std::string& cycle = run.PayCycle;
  // Semi-monthly employees in cycle M are prorated on the first half only (h1), counting the days
  // before the start up to PeriodMid.
  if (run.emp.SemiMonthly && cycle == "M") {
    return within(start, ps, pm) ? cents(DaysOutsideRange(run, pm, start, h1)) : Amount();
  }
  // Cycle E of a semi-monthly employee whose allowance is paid mid-month covers only the second
  // half (h2).
  if (run.emp.SemiMonthly && cycle == "E" && paidMidMonth) {
    return within(start, pm, pe) ? cents(DaysOutsideRange(run, pe, start, h2)) : Amount();
  }
  // Otherwise cycle E prices the whole month: h1 + h2 less the days from the start to PeriodEnd;
  // cycles other than M and E give 0.
  if (cycle == "E") {
    return within(start, ps, pe) ? cents(DaysOutsideRange(run, pe, start, h1 + h2)) : Amount();
  }
  return Amount();
}

Amount DaysOutsideSpan(TCountPayTrxObject& run, const FixedAllowanceWork& work, DateTime left,
                       DateTime hire, bool paidMidMonth, Amount h1, Amount h2) {
  const DateTime ps = run.emp.PeriodStart, pm = run.emp.PeriodMid, pe = run.emp.PeriodEnd;
  // The end is the termination date, or the allowance's own ENDDATE when that falls in the period
  // and comes before termination (or there is no termination).
  DateTime end = left;
  if (rowOfCode(run, work)) {
    const DateTime ending = rowDate(run, work, "ENDDATE");
    if (within(ending, ps, pe) && (left.isEmpty() || left > ending)) end = ending;
  }
  const DateTime start = adjustedStart(run, work, hire);
  const std::string& cycle = run.PayCycle;
  if (cycle == "M") {
    // An end in the first half counts the days from the start (or the period start when the start
    // lies outside the half) to the end; otherwise only a start in the first half cuts days.
    if (within(end, ps, pm)) {
      return cents(DaysOutsideRange(run, end, within(start, ps, pm) ? start : ps, h1));
    }
    return within(start, ps, pm) ? cents(DaysOutsideRange(run, pm, start, h1)) : Amount();
  }
  if (cycle != "E") return Amount();
  // A monthly-rated allowance paid mid-month is cut in cycle E only over the second half, from the
  // day after PeriodMid to the end.
  if (run.emp.MonthlyRated && paidMidMonth) {
    return end > pm && end <= pe ? cents(DaysOutsideRange(run, end, pm + 1.0, h2)) : Amount();
  }
  return cents(DaysOutsideRange(run, end, within(start, ps, pe) ? start : ps, h1 + h2));
}

// Days of the cycle outside employment or outside the allowance's own dates.
Amount ProrateAllowances(TCountPayTrxObject& run, const FixedAllowanceWork& work, bool paidMidMonth,
                         Amount h1, Amount h2) {
  db::Dataset& emp = run.employee();
  const DateTime hire = emp.field("HIRED_DATE").asDate();
  const DateTime left = emp.field("TERMINATION_DATE").asDate();
  const DateTime ps = run.emp.PeriodStart, pe = run.emp.PeriodEnd;
  const bool ownRow = rowOfCode(run, work);
  // The end-date case is checked first, so an allowance that both starts and ends in the period is
  // counted by DaysOutsideSpan, which also uses the adjusted start.
  if ((ownRow && within(rowDate(run, work, "ENDDATE"), ps, pe)) ||
      HireOrLeaveInCycle(run, ps, pe)) {
    return DaysOutsideSpan(run, work, left, hire, paidMidMonth, h1, h2);
  }
  if (HiredInPeriod(run, ps, pe) || (ownRow && within(rowDate(run, work, "EFFDATE"), ps, pe) &&
                                     within(rowDate(run, work, "STARTDATE"), ps, pe))) {
    return DaysBeforeStart(run, work, hire, paidMidMonth, h1, h2);
  }
  return Amount();
}

// The divisor of the fixed formula codes; nothing for "1" and unknown codes.
bool fixedDivisor(const std::string& formula, int month, int year, Amount& divisor) {
  // Codes with a fixed day count per month; "5" uses the days of the given month, and "1" (working
  // days) returns false so the caller uses the calendar.
  static const std::pair<const char*, int> kFixed[] = {
      {"0", 24}, {"3", 26}, {"4", 22}, {"7", 14}, {"8", 30}};
  for (const auto& [code, days] : kFixed) {
    if (formula == code) {
      divisor = Amount::fromUnits(days);
      return true;
    }
  }
  if (formula == "5") {
    divisor = Amount::fromUnits(MonthDays(month, year));
    return true;
  }
  return false;
}

// The allowance less the share of the unpaid days; 0 when they are more than the divisor.
Amount lessUnpaid(Amount amount, Amount unpaid, Amount divisor) {
  // Example: amount 520, divisor 26 and 2 unpaid days give 520 - 2/26*520 = 480; 27 unpaid days
  // give 0. The result is not rounded here.
  if (unpaid > divisor) return Amount();
  return amount - Amount::fromDouble(unpaid.toDouble() / divisor.toDouble() * amount.toDouble());
}

std::string periodText(DateTime date) {
  const int month = DatePartMonth(date);
  return std::to_string(DatePartYear(date)) + (month < 10 ? "0" : "") + std::to_string(month);
}

// Whether the ALLOWNCE setup of the run's year has a row for the code; moves the query there.
bool findAllowanceSetup(TCountPayTrxObject& run, const std::string& code) {
  // A null or closed ALLOWNCE query counts as no setup row.
  db::Query* allowances = run.wwTableAllowance;
  return allowances != nullptr && allowances->isOpen() &&
         allowances->locate({"ALLOW_CODE"}, {code});
}

}  // namespace

// Resets the work record first, so a false return leaves amount, back-pay base, mid-month flag and
// RowFound cleared.
bool LocateProratedAllowance(TCountPayTrxObject& run, FixedAllowanceWork& work) {
  work.AllowanceAmount = work.BackPayBase = Amount();
  work.PaidMidMonth = false;
  work.RowFound = false;
  work.Setup = readSetup(run, work.Code);
  if (!work.Setup.found) return false;
  // An allowance with a FORMULA_CODE in its setup is priced elsewhere and not prorated here.
  if (findAllowanceSetup(run, work.Code) &&
      !run.wwTableAllowance->field("FORMULA_CODE").asString().empty()) {
    return false;
  }
  // The pay item's NO is matched against the ID of each allowance row of the code, so only the row
  // behind this item is taken.
  const std::string itemNo = run.payItems().field("NO").asString();
  db::Table& rows = allowanceRows(run);
  const std::string emp = employeeCode(run);
  if (!rows.findNearest({emp, work.Code})) return false;
  for (; !rows.eof() && rows.field("EMP_NO").asString() == emp &&
         rows.field("ALLOW_CODE").asString() == work.Code;
       rows.next()) {
    const std::string paid = rows.field("IS_PAY_MONTHLY").asString();
    // Set before the ID check, so a mid-month row of the code met before the matching row also
    // marks the allowance as paid mid-month.
    if (paid == "F") work.PaidMidMonth = true;
    if (rows.field("ID").asString() != itemNo) continue;
    // "T" rows are paid in cycle E and "F" rows in cycle M; a row of the other cycle is passed
    // over even when its ID matches.
    const bool paidInCycle =
        (paid == "T" && run.PayCycle == "E") || (paid == "F" && run.PayCycle == "M");
    if (paidInCycle && AllowanceEffectiveInPeriod(run, rows)) {
      work.AllowanceAmount = work.BackPayBase = rows.field("AMT").asAmount();
      work.RowFound = true;
      break;
    }
  }
  // A located row with a zero amount still returns false, though RowFound stays true.
  return !work.AllowanceAmount.isZero();
}

Amount ProrationLeaveDays(TCountPayTrxObject& run) {
  const ProrationSetup setup = readSetup(run, run.emp.CurrentPayCode);
  if (!setup.found) return Amount();
  Amount days;
  if (setup.npl) days += SumFrequency(Required(run.TablePayTrxNPLday, "no-pay leave (P_DTRXND)"));
  if (setup.absent) days += SumFrequency(Required(run.TablePayTrxAbsent, "absence (P_DTRXAS)"));
  db::Table& header = run.payHeader();
  if (setup.annual) days += Amount::fromDouble(header.field("ANLV_CUR").asDouble());
  if (setup.sick) days += Amount::fromDouble(header.field("SICKLV_CUR").asDouble());
  return days;
}

Amount SumApprovedLeave(TCountPayTrxObject& run, const std::string& period, std::string leaveCode,
                        const std::string& cycleA, const std::string& cycleB) {
  // "NSP" maps to the company's CP38_CODE when one is set.
  if (leaveCode == "NSP") {
    const std::string cp38 = run.companyOption("CP38_CODE");
    if (!cp38.empty() && cp38 != "DUMMY") leaveCode = cp38;
  }
  db::Table& leave = Required(run.TableLVtrx, "leave transactions (LEAV_TRX)");
  const std::string emp = employeeCode(run);
  // With formula "1" only leave on calendar days that exist and are not "O" counts.
  const bool onWorkDays = allowanceFormula(run) == "1";
  Amount days;
  if (!leave.findNearest({emp, leaveCode, period})) return days;
  for (; !leave.eof() && leave.field("EMPCODE").asString() == emp &&
         leave.field("LEAVE_CODE").asString() == leaveCode &&
         leave.field("PERIOD").asString() == period;
       leave.next()) {
    const std::string cycle = leave.field("CYCLE").asString();
    if (cycle != cycleA && cycle != cycleB) continue;
    if (leave.field("APPROVED").asString() != "Y") continue;
    if (onWorkDays) {
      db::Table& calendar = run.workCalendar();
      if (!calendar.findKey({emp, leave.field("DATE").asDate()}) ||
          calendar.field("WORKCODE").asString() == "O") {
        continue;
      }
    }
    // DAY and HOUR are added together as days.
    days += Amount::fromDouble(leave.field("DAY").asDouble() + leave.field("HOUR").asDouble());
  }
  return days;
}

Amount ProrateAllowance(TCountPayTrxObject& run, FixedAllowanceWork& work) {
  // Runs the lookup again, so the work record is rebuilt from the current pay item even when the
  // caller located it already.
  LocateProratedAllowance(run, work);
  const ProrationSetup& setup = work.Setup;
  const std::string& cycle = run.PayCycle;
  Amount result;
  // The benefit scheme and the service charge take their amount from their own computation and
  // clear the back-pay base.
  if (work.Code == kBenefitSchemeCode) {
    work.BackPayBase = Amount();
    work.AllowanceAmount = ComputeBenefitScheme(run);
  } else if (work.Code == serviceCode(run)) {
    db::Dataset& emp = run.employee();
    work.BackPayBase = Amount();
    work.AllowanceAmount =
        RoundCents(emp.field("SERVICE_POINT").asDouble() * emp.field("POINT_AMT").asDouble());
    // Split "B": with 10 points at 50 the allowance is 500; at 40 percent cycle M pays 200 and
    // cycle E the remaining 300.
    if (emp.field("SVS_PERIOD").asString() == "B") {
      const Amount share =
          RoundCents(emp.field("SVS_PERCENT").asDouble() / 100 * work.AllowanceAmount.toDouble());
      if (cycle == "M") work.AllowanceAmount = share;
      if (cycle == "E") work.AllowanceAmount -= share;
    }
    result = RoundCents(work.AllowanceAmount);
  }

  work.LeaveDays = Amount();
  // A monthly allowance is paid whole in cycle E, so the leave of cycle M is counted there too.
  if (cycle == "E" && !work.PaidMidMonth) {
    work.LeaveDays += SumOtherLeaveDays(run, setup, run.PayPeriod, "M");
    if (setup.nsp) work.LeaveDays += SumApprovedLeave(run, run.PayPeriod, "NSP", "M", "M");
    work.LeaveDays += summaryLeaveDays(run, setup, run.PayPeriod, "M");
  }
  // In cycle M an allowance not paid mid-month is not prorated; only the service-code branch has
  // filled `result`, so other codes return 0 here.
  if (cycle == "M" && !work.PaidMidMonth) return result;
  work.LeaveDays += ProrationLeaveDays(run) + SumOtherLeaveDays(run, setup, run.PayPeriod, "E");
  if (setup.nsp) work.LeaveDays += SumApprovedLeave(run, run.PayPeriod, "NSP", "E", "E");

  const std::string formula = allowanceFormula(run);
  work.FirstHalfDays = run.emp.WorkDaysFirstHalf;
  work.SecondHalfDays = run.emp.WorkDaysSecondHalf;
  work.MonthDivisor = Amount();
  // Formula "1" divides by working days: one half for allowances paid mid-month, the whole month
  // otherwise.
  if (formula == "1") {
    if (work.PaidMidMonth && cycle == "M") {
      work.MonthDivisor = run.emp.WorkDaysFirstHalf;
    } else if (work.PaidMidMonth && cycle == "E") {
      work.MonthDivisor = run.emp.WorkDaysSecondHalf;
    } else {
      work.MonthDivisor = run.emp.WorkDaysFirstHalf + run.emp.WorkDaysSecondHalf;
    }
  } else if (fixedDivisor(formula, run.emp.PeriodMonth, run.emp.PeriodYear, work.MonthDivisor)) {
    // Fixed divisors split evenly into halves, e.g. formula "3" gives 26 and halves of 13.
    work.FirstHalfDays = work.SecondHalfDays = Amount::fromRaw(work.MonthDivisor.raw() / 2);
  }
  // A semi-monthly employee's mid-month allowance pays half the month per cycle, so a fixed
  // divisor is halved as well.
  if (formula != "1" && work.PaidMidMonth && run.emp.SemiMonthly) {
    work.MonthDivisor = Amount::fromRaw(work.MonthDivisor.raw() / 2);
  }
  // Formula "5" counts days outside employment against its own calendar-day halves; the other
  // formulas count them against the employee's working days.
  const bool ownHalves = formula == "5";
  work.UnpaidDays = work.LeaveDays +
                    ProrateAllowances(run, work, work.PaidMidMonth,
                                      ownHalves ? work.FirstHalfDays : run.emp.WorkDaysFirstHalf,
                                      ownHalves ? work.SecondHalfDays : run.emp.WorkDaysSecondHalf);
  // An unknown formula leaves the divisor 0 and the amount unprorated.
  if (work.MonthDivisor > Amount()) {
    work.AllowanceAmount = lessUnpaid(work.AllowanceAmount, work.UnpaidDays, work.MonthDivisor);
  }
  return work.AllowanceAmount;
}

Amount ComputeBackPay(TCountPayTrxObject& run, FixedAllowanceWork& work) {
  // Back pay needs the allowance row that LocateProratedAllowance found; computed allowances have
  // none.
  if (work.Code == kBenefitSchemeCode || work.Code == serviceCode(run) || !work.RowFound) {
    return Amount();
  }
  const DateTime effective = rowDate(run, work, "EFFDATE");
  const DateTime started = rowDate(run, work, "STARTDATE");
  // Back pay is due only when the allowance took effect in this period but started before it.
  if (effective.isEmpty() || started.isEmpty() ||
      !within(effective, run.emp.PeriodStart, run.emp.PeriodEnd) ||
      !(started < run.emp.PeriodStart)) {
    return Amount();
  }
  const DateTime lastMonth = PrevMonthEnd(effective);
  // Months from the start month through the month of lastMonth, inclusive: a start in January and
  // lastMonth in March give 3.
  const int count = (DatePartYear(lastMonth) * 12 + DatePartMonth(lastMonth)) -
                    (DatePartYear(started) * 12 + DatePartMonth(started)) + 1;
  const std::string formula = allowanceFormula(run);
  const std::string payGroup = run.employeeText("PAY_GROUP");
  db::Table& periods = run.payGroupPeriods();
  const ProrationSetup& setup = work.Setup;
  Amount total;
  for (int i = 0; i < count; ++i) {
    const DateTime month = ShiftMonths(i, started);
    const std::string period = periodText(month);
    Amount fixedDays;
    const bool fixed = fixedDivisor(formula, DatePartMonth(month), DatePartYear(month), fixedDays);
    work.MonthDivisor = Amount();
    Amount beforeStart;
    if (periods.findKey({payGroup, period})) {
      const DateTime start = periods.field("START_DATE").asDate();
      const DateTime end = periods.field("END_DATE").asDate();
      bool calendar = false;
      work.MonthDivisor = CalendarWorkDays(run, start, end, &calendar);
      // Only the first month, when its pay period begins before the start date, counts the days
      // before the start, and only in working days (not with formula "5").
      const bool countsBeforeStart = i == 0 && start < started && formula != "5";
      // A fixed divisor replaces the calendar count; a missing day matters only where it is read.
      if (!calendar && (!fixed || countsBeforeStart)) {
        // Once per employee: the recompute pass prices the back pay again.
        rules::logOnce(run, "Back pay of " + work.Code + " for employee " + run.emp.EmpCode +
                                ": the work calendar has no day " + start.format("dd/mm/yyyy") +
                                " of period " + period + ".");
      }
      // With formula "5" the days before the start are calendar days, e.g. period from the 1st and
      // start on the 15th give 14.
      if (i == 0 && start < started) {
        beforeStart = countsBeforeStart ? CalendarWorkDays(run, start, started + -1.0)
                                        : Amount::fromDouble(started.datePart() - start.datePart());
      }
    } else {
      rules::logOnce(run, "Back pay of " + work.Code + " for employee " + run.emp.EmpCode +
                              ": pay group " + payGroup + " has no period " + period + ".");
    }
    // The leave of each past month counts other leave of cycle E, NSP of cycles M and E, and the
    // summaries of all cycles.
    work.LeaveDays = beforeStart + SumOtherLeaveDays(run, setup, period, "E");
    if (setup.nsp) work.LeaveDays += SumApprovedLeave(run, period, "NSP", "M", "E");
    work.LeaveDays += summaryLeaveDays(run, setup, period, "");
    // A fixed divisor replaces the calendar count even when the pay group has no period for the
    // month.
    if (fixed) work.MonthDivisor = fixedDays;
    if (work.MonthDivisor > Amount()) {
      // No floor, unlike the current month: a month with more unpaid days than divisor days adds
      // a negative amount.
      total +=
          work.BackPayBase - RoundCents(work.LeaveDays.toDouble() / work.MonthDivisor.toDouble() *
                                        work.BackPayBase.toDouble());
    }
  }
  return total;
}

void PostBackPay(TCountPayTrxObject& run, const FixedAllowanceWork& work, Amount total) {
  std::string backCode;
  // The back-pay code comes from the allowance's ALLOWNCE row; a missing row gives the same
  // error-log entry as an empty code.
  if (findAllowanceSetup(run, work.Code)) {
    backCode = run.wwTableAllowance->field("BACK_ALLOW").asString();
  }
  if (backCode.empty()) {
    run.WriteErrorLog(
        "BACK_ALLOW field Back Pay Code undefined!. Please go to the Allowance Setup table to "
        "setup the Back Bay Allowance code! [CODE] " +
        work.Code);
    return;
  }
  // The map collects per back-pay code, so the item is set to the running sum of every allowance
  // posted to that code so far, not just this total.
  Amount& posted = run.emp.BackPayPosted[backCode];
  posted += RoundCents(total);
  db::Table& items = run.payItems();
  rules::editOrAppendPayItem(run, backCode);
  items.field("AMOUNT").setAmount(posted);
  items.post();
}

void ComputeFixedAllowance(TCountPayTrxObject& run, const std::string& code) {
  FixedAllowanceWork work;
  work.Code = code;
  // The service charge skips the lookup, since it is priced from the employee record rather than
  // an allowance row.
  if (code != serviceCode(run) && !LocateProratedAllowance(run, work)) return;
  db::Table& items = run.payItems();
  // Proration reads other tables and may move the pay items, so the cursor is taken back to the
  // item before writing.
  const db::Bookmark item = items.bookmark();
  const Amount value = ProrateAllowance(run, work);
  if (!items.gotoBookmark(item)) {
    throw Error("The pay item " + code + " of employee " + run.emp.EmpCode +
                " was removed while it was prorated.");
  }
  items.edit();
  // The rounded prorated amount replaces the item's amount before back pay is added under the
  // separate back-pay code.
  items.field("AMOUNT").setAmount(RoundCents(value));
  items.post();
  // ComputeBackPay changes the work record's divisor and leave days; they no longer hold the
  // values of the current month after this call.
  const Amount total = ComputeBackPay(run, work);
  if (!total.isZero()) PostBackPay(run, work, total);
}

}  // namespace kalvo::engine

// Foreign-worker levy: the levy scheme of the month and the levy rate row of the half-year.
#include "engine/statutory/levy.h"

#include <algorithm>
#include <array>

#include "engine/count_pay_trx.h"
#include "engine/date_util.h"
#include "engine/round_util.h"
#include "engine/statutory/cpf_records.h"
#include "engine/ui.h"
#include "engine/working_days.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

namespace kalvo::engine {

namespace {

// CATEGORY key value of every half-year lookup in LocateLevyByHalfYear, so only rows of this
// category are ever priced.
const char kLevyCategory[] = "FWL";

// The month of a date as year x 12 + month; 0 for a blank date.
int MonthOf(DateTime d) { return d.isEmpty() ? 0 : d.year() * 12 + d.month(); }
// Same year × 12 + month encoding as MonthOf, so the two compare directly; period 2015/3 gives
// 2015 × 12 + 3 = 24183.
int ThisMonth(const TCountPayTrxObject& run) {
  return run.emp.PeriodYear * 12 + run.emp.PeriodMonth;
}
// Used to tell whether a count of days spans the whole calendar month, which turns proration off.
int DaysInMonthOf(DateTime d) { return MonthLength(d.year(), d.month()); }

// Exact, case-sensitive comparison with each entry; an empty list matches nothing.
bool IsOneOf(const std::string& value, std::initializer_list<const char*> list) {
  return std::any_of(list.begin(), list.end(), [&](const char* c) { return value == c; });
}

// Classes that pay no levy.
bool ClassWithoutLevy(const std::string& c) {
  // An empty or unlisted class is not matched here, so DetermineLevyScheme treats it as
  // levy-paying. "NONE" is not listed either.
  return IsOneOf(c, {"PR_ER", "PR", "CSM", "PEN", "NPE", "MPF", "FIX", "VOL1", "VOL2", "VOL3",
                     "VOL4", "VOL5", "CLASS1", "COW"});
}

// Classes for which no half-year levy row is looked up.
bool ClassWithoutHalfYearRow(const std::string& c) {
  // Both MonthlyLevyAmount and LocateLevyByHalfYear stop on these classes before touching FW_LEVY,
  // so no missing-row report is ever raised for them.
  return IsOneOf(c, {"NONE", "CLASS1", "PR", "PR_ER"});
}

// Reads the employee's current row, so the employee must already be positioned. Renewal is true
// only for the exact text "T".
LevyPassDates PassDatesOf(TCountPayTrxObject& run) {
  db::Query& emp = run.employee();
  return {emp.field("EMP_PASS_CANCEL").asDate(),     emp.field("EMP_PASS_EXPIRY").asDate(),
          emp.field("EMP_PASS_ISSUE_DATE").asDate(), emp.field("HIRED_DATE").asDate(),
          emp.field("TERMINATION_DATE").asDate(),    emp.field("PR_APPROVE_DATE").asDate(),
          emp.field("RENEWAL").asString() == "T"};
}

// The FW_LEVY table on the index of its half-year rows.
db::Table& LevyTable(TCountPayTrxObject& run) {
  // TableFWL must be open; the lookups below all go through this one accessor.
  db::Table& levies = Required(run.TableFWL, "foreign-worker levies (FW_LEVY)");
  // Only the number of index fields is checked. The two-value seek in CheckLevyClassRow and the
  // four-value key in LocateLevyByHalfYear both rely on the YEAR;CLASS;CATEGORY;PERIOD_PART order.
  if (levies.indexFields().size() != 4) levies.setIndex("YEAR;CLASS;CATEGORY;PERIOD_PART");
  return levies;
}

// Shows that a levy row is missing and logs it with the employee (and what the log adds).
void ReportMissingLevyRow(TCountPayTrxObject& run, const std::string& message,
                          const std::string& logDetail = {}) {
  // The user sees the bare message; only the error log gets logDetail and the code, e.g. "W1 Levy
  // code not found Year 2015 (half-year 2). Employee# E01".
  run.ui().message(message);
  run.WriteErrorLog(message + logDetail + ". Employee# " + run.emp.EmpCode);
}

// The levy year whose class row must exist, and the message when it does not.
void CheckLevyClassRow(TCountPayTrxObject& run, const std::string& levyClass) {
  // PayPeriod is "YYYYMM" text, so these string comparisons order periods chronologically.
  const std::string& p = run.PayPeriod;
  std::string year;
  std::string message;
  // From 2010 the class row is sought in the period's own year, e.g. period "201503" gives year
  // "2015".
  if (p >= "201001") {
    year = std::to_string(run.emp.PeriodYear);
    message = levyClass + " Levy code not found Year " + year;
  } else if (p >= "200801") {
    year = "2009";
    message = levyClass + " Levy code not found Year 2008 !";
  } else if (p >= "200701") {
    year = "2008";
    message = levyClass + " Levy code not found Year 2007 !";
  } else if (p >= "200601") {
    year = "2007";
    message = levyClass + " Levy code not found Year 2006 !";
  } else if (p >= "200507" && p <= "200512") {
    year = "2006";
    message = levyClass + " Levy code not found Year 2006 !";
  } else if (p >= "200407" && p <= "200412") {
    year = "2005";
    message = "Levy code not found !";
  } else {
    year = run.login().payYear;
    message = "Levy code not found !";
  }
  // The nearest-match seek may land on another key, so the row's YEAR and CLASS are compared
  // before it counts as found. Any category or half-year row of that year and class satisfies the
  // check.
  db::Table& levies = LevyTable(run);
  const bool found = levies.findNearest({year, levyClass}) && !levies.eof() &&
                     levies.field("YEAR").asString() == year &&
                     levies.field("CLASS").asString() == levyClass;
  // Only reports. The caller goes on to LocateLevyByHalfYear either way.
  if (!found) ReportMissingLevyRow(run, message);
}

// Sets PrRatio to d / divisor when the divisor is positive.
void SetPrRatio(TCountPayTrxObject& run, Amount d, Amount divisor) {
  // A zero or negative divisor leaves PrRatio as it was, which is 1.0 from DetermineLevyScheme's
  // reset.
  if (divisor > Amount()) run.emp.PrRatio = d.toDouble() / divisor.toDouble();
}

// Both period bounds are inclusive; a blank date never counts.
bool TerminatedInPeriod(const TCountPayTrxObject& run, DateTime t) {
  return !t.isEmpty() && run.emp.PeriodStart <= t && t <= run.emp.PeriodEnd;
}

// A blank hire date gives MonthOf 0, which never equals a real month.
bool HiredThisMonth(const TCountPayTrxObject& run, DateTime h) {
  return MonthOf(h) == ThisMonth(run);
}

// NoneClass is FundLevy "NONE" approved this calendar month. PrClass is "PR"/"PR_ER" approved
// within the period dates. LevyClass is a levy class whose levy computation found a PR approval
// this month.
enum class PrVariant { NoneClass, PrClass, LevyClass };

// The PR start of the period by variant (see DetermineLevyScheme).
void ApplyPrStart(TCountPayTrxObject& run, PrVariant variant, const LevyPassDates& dates,
                  Amount payDays) {
  // For LevyClass the flag was already set from the levy days by MonthlyLevyAmount.
  if (variant != PrVariant::LevyClass) run.emp.PrApprovedInPeriod = true;
  run.emp.PrProrated = true;
  const DateTime p = dates.prApproved;
  const DateTime t = dates.terminated;
  // Unless hiring precedes the approval, only the flags are set and PrRatio keeps its value.
  if (!(dates.hired < p)) return;
  // The fallback divisor: both halves' working days.
  const Amount bothHalves = run.emp.WorkDaysFirstHalf + run.emp.WorkDaysSecondHalf;
  // Leaving within the period hands the proration to ProrateForPrApproval, which counts working
  // days from approval to termination.
  if (variant != PrVariant::LevyClass && TerminatedInPeriod(run, t)) {
    ProrateForPrApproval(run, payDays);
    return;
  }
  // Working days from the approval to the period end; for LevyClass they run to the termination
  // instead when it falls in the period.
  const Amount d = WorkingDays(
      run, p,
      variant == PrVariant::LevyClass && TerminatedInPeriod(run, t) ? t : run.emp.PeriodEnd);
  if (variant == PrVariant::NoneClass) {
    // A ratio is set only when the pay days cover d; e.g. d = 10 and payDays = 22 give 0.4545.
    if (payDays >= d) SetPrRatio(run, d, payDays);
    return;
  }
  // Hired this month with known pay days: the ratio is taken over the pay days, never over both
  // halves.
  if (HiredThisMonth(run, dates.hired) && !payDays.isZero()) {
    if (payDays >= d) SetPrRatio(run, d, payDays);
    return;
  }
  // For example, d = 10 over halves of 11 + 11 gives 10/22. PrClass then takes d / payDays when
  // the pay days cover d, e.g. 10/20 = 0.5.
  SetPrRatio(run, d, bothHalves);
  if (variant == PrVariant::PrClass && payDays >= d) SetPrRatio(run, d, payDays);
}

// Step 1: the default of PAYPARA1.ISINCPREFIXS, written in the mid-month run.
void DefaultIncPrefix(TCountPayTrxObject& run) {
  // Only the mid-month cycle "M" on the company year writes this default.
  if (run.PayCycle != "M" || !run.onCompanyYear()) return;
  db::Table& setup = run.companySetup();
  // A value already set is never overwritten.
  if (!setup.field("ISINCPREFIXS").asString().empty()) return;
  setup.edit();
  setup.field("ISINCPREFIXS").setString("2");
  setup.post();
  // Called after the post, so the company options are re-read with "2" in place.
  run.CompanyOptionsChanged();
}

// Step 9: the levy of a levy class, with a change of class within the month.
Amount LevyOfTheMonth(TCountPayTrxObject& run, const LevyPassDates& dates) {
  db::Query& emp = run.employee();
  const DateTime changed = emp.field("FWLCHGDATE").asDate();
  const std::string oldClass = emp.field("FWL1TOFWL2").asString();
  const DateTime first = DateTime::fromYmd(run.emp.PeriodYear, run.emp.PeriodMonth, 1);
  const DateTime last = DateTime::fromYmd(run.emp.PeriodYear, run.emp.PeriodMonth,
                                          MonthLength(run.emp.PeriodYear, run.emp.PeriodMonth));
  // A change dated after this month's end means the month still belongs to the old class.
  // run.emp.FundLevy is replaced for every later step of this run, writeCpfWage's class test
  // included.
  if (!changed.isEmpty() && !oldClass.empty() && changed > last) run.emp.FundLevy = oldClass;
  // With no old class, or a change in another month, the month is priced once from the pass dates
  // under the current class.
  if (oldClass.empty() || MonthOf(changed) != ThisMonth(run)) {
    return MonthlyLevyAmount(run, LevyMode::FromPassDates, run.emp.FundLevy);
  }
  const DateTime t = dates.terminated;
  // Leaving on or before the change day means the whole month is priced from the pass dates at the
  // old class.
  if (MonthOf(t) == ThisMonth(run) && t <= changed) {
    return MonthlyLevyAmount(run, LevyMode::FromPassDates, oldClass);
  }
  // The split counts the old class from the 1st to the change day inclusive and the new class from
  // the next day to the end. In a 30-month with the change on the 10th, that is 10 and 20 days. In
  // cycle "M" both parts price to 0, since these modes never mark a boundary.
  const DateTime end = MonthOf(t) == ThisMonth(run) ? t : last;
  return MonthlyLevyAmount(run, LevyMode::OldClass, oldClass, changed, first) +
         MonthlyLevyAmount(run, LevyMode::NewClass, run.emp.FundLevy, end, changed + 1);
}

}  // namespace

LevyDays LevyDaysFromPassDates(const LevyPassDates& dates, int year, int month) {
  // Same encoding as MonthOf, so the pass dates' months compare to it.
  const int thisMonth = year * 12 + month;
  const DateTime c = dates.cancelled, x = dates.expiry, i = dates.issued, h = dates.hired,
                 t = dates.terminated, p = dates.prApproved;
  LevyDays r;
  // A cancellation in this month decides the days ahead of every rule below except the PR approval
  // at the end.
  if (!c.isEmpty() && MonthOf(c) == thisMonth) {
    r.boundary = true;
    r.days = c.day() - 1;  // the levy stops the day before the cancellation
    if (MonthOf(i) == MonthOf(c)) {
      // Issued in the cancellation month: the days from issue to cancellation, e.g. issued the 5th
      // and cancelled the 20th gives 15.
      r.days = c.day() - i.day();
    } else if (MonthOf(h) == MonthOf(c)) {
      r.days = c.day() - h.day();
    }
  } else if (!x.isEmpty() && MonthOf(x) == thisMonth && MonthOf(t) == thisMonth &&
             MonthOf(h) != thisMonth) {
    r.days = x.day();
    r.boundary = true;
    if (r.days == DaysInMonthOf(x)) r.prorate = false;
  } else if (MonthOf(t) != thisMonth || MonthOf(t) == MonthOf(h)) {
    if (!x.isEmpty() && MonthOf(x) == thisMonth) {
      r.boundary = true;
      r.days = x.day();
      if (MonthOf(i) == thisMonth) {
        // Issued this month: counted inclusively from issue to expiry, e.g. the 3rd to the 20th
        // gives 18 days.
        r.days = x.day() - i.day() + 1;
      } else if (MonthOf(h) == thisMonth) {
        r.days = x.day() - h.day() + 1;
      }
    } else if (!t.isEmpty() && MonthOf(t) == MonthOf(h)) {
      // Inclusive count, e.g. hired the 5th and terminated the 14th gives 10 days.
      r.days = t.day() - h.day() + 1;
      r.boundary = true;
    } else if (MonthOf(i) == thisMonth) {
      if (!dates.renewal) {
        // A first pass issued this month counts from issue to month end inclusive. Issued on the
        // 1st of a 31-day month gives 31, which is a whole month. A renewal pays the whole month.
        r.days = DaysInMonthOf(i) - i.day() + 1;
        r.boundary = true;
        if (r.days == DaysInMonthOf(i)) r.prorate = false;
      } else {
        r.prorate = false;
      }
    } else {
      r.prorate = false;  // a whole month
    }
  } else if (!c.isEmpty()) {
    r.prorate = false;
  } else {
    // Terminated this month, nothing cancelled: the days up to the termination day. Terminating on
    // the last day is a whole month.
    r.days = t.day();
    r.boundary = true;
    if (r.days == DaysInMonthOf(t)) r.prorate = false;
  }
  // A PR approval this month overrides every result above and always prorates. Approval on the 1st
  // gives 0 days and so a levy of 0.
  if (MonthOf(p) == thisMonth) {
    r.prApproved = true;
    r.days = p.day() - 1;  // the levy covers the days before the approval
    r.boundary = true;
    r.prorate = true;
  }
  return r;
}

bool LocateLevyByHalfYear(TCountPayTrxObject& run, const std::string& levyClass) {
  // These classes answer false with no message.
  if (ClassWithoutHalfYearRow(levyClass)) return false;
  const std::string& p = run.PayPeriod;
  const std::string year = std::to_string(run.emp.PeriodYear);
  std::string part;
  if (p >= "201001" && p <= "201012") {
    // Part "1" is January to June and "2" is July to December, e.g. "201007" gives "2".
    part = p <= "201006" ? "1" : "2";
  } else if (p >= "201101" && p <= "201112") {
    part = p <= "201106" ? "1" : "2";
  } else if (p >= "201301" && p <= "201412") {
    // In 2013–2014 only January to June 2014 is part "1"; all of 2013 and July to December 2014
    // use part "2".
    part = p >= "201401" && p <= "201406" ? "1" : "2";
  } else if (p >= "201501") {
    part = p <= "201506" ? "1" : "2";
  } else {
    return false;  // 2012 and the periods before 2010 have no levy window
  }
  db::Table& levies = LevyTable(run);
  // On success the found row stays current in TableFWL; MonthlyLevyAmount and PostLevyForNplDays
  // read MAX_PER_MTH, DAILY_RATE and CATEGORY from it.
  if (levies.findKey({year, levyClass, kLevyCategory, part})) return true;
  std::string message = levyClass + " Levy code not found Year " + year;
  // The " Part 2" suffix is shown only for the second half of 2010.
  if (p >= "201001" && p <= "201012" && part == "2") message += " Part 2";
  ReportMissingLevyRow(run, message, " (half-year " + part + ")");
  return false;
}

Amount PayDaysForLevy(TCountPayTrxObject& run) {
  if (run.PayCycle != "B" && run.PayCycle != "S") {
    // Every cycle other than "B" and "S" reads PAYDAY of the current pay header.
    return run.payHeader().field("PAYDAY").asAmount();
  }
  db::Table& headers = run.payHeaderByEmployee();
  // Seeks the employee's "E"-cycle header of the same period. All three key fields are compared
  // because the seek may stop on another row.
  if (headers.findNearest({run.emp.EmpCode, run.PayPeriod, "E"}) && !headers.eof() &&
      headers.field("EMPCODE").asString() == run.emp.EmpCode &&
      headers.field("PERIOD").asString() == run.PayPeriod &&
      headers.field("CYCLE").asString() == "E") {
    return headers.field("PAYDAY").asAmount();
  }
  // With no "E" header the pay days are 0, so ApplyPrStart's payDays >= d tests fail for any
  // positive d.
  return Amount();
}

Amount MonthlyLevyAmount(TCountPayTrxObject& run, LevyMode mode, const std::string& levyClass,
                         DateTime end, DateTime start) {
  // Reset so that only a FromPassDates call finding an approval leaves it true. The split calls of
  // LevyOfTheMonth therefore end with it false.
  run.emp.PrApprovedInPeriod = false;
  const LevyPassDates dates = PassDatesOf(run);
  const DateTime first = DateTime::fromYmd(run.emp.PeriodYear, run.emp.PeriodMonth, 1);
  // A pass that expired or was cancelled before the 1st owes nothing, and no table is read.
  if ((!dates.expiry.isEmpty() && dates.expiry < first) ||
      (!dates.cancelled.isEmpty() && dates.cancelled < first)) {
    return Amount();
  }
  LevyDays levyDays;
  if (mode == LevyMode::FromPassDates) {
    levyDays = LevyDaysFromPassDates(dates, run.emp.PeriodYear, run.emp.PeriodMonth);
    run.emp.PrApprovedInPeriod = levyDays.prApproved;
  } else {
    // A part that starts after it ends (a change of class on the month's last day leaves the new
    // class nothing of this month) has no days and no levy.
    if (end < start) return Amount();
    // Inclusive count from start to end.
    levyDays.days = end.day() - start.day() + 1;
  }
  // The mid-month run charges only boundary months. The split modes never set boundary, so they
  // give 0 in cycle "M".
  if (run.PayCycle == "M" && !levyDays.boundary) return Amount();
  // The classes that never carry a levy ("NONE" of a PR approved in another month) have no
  // rows to miss.
  if (ClassWithoutHalfYearRow(levyClass)) return Amount();
  // Only reports a missing class row; the price always comes from the half-year row found next.
  CheckLevyClassRow(run, levyClass);
  if (!LocateLevyByHalfYear(run, levyClass)) return Amount();
  db::Table& levies = LevyTable(run);
  // Reads the row left current by LocateLevyByHalfYear.
  const Amount monthly = levies.field("MAX_PER_MTH").asAmount();
  if (!levyDays.prorate) return monthly;
  // Scales the daily rate's raw units by whole days: 10.00 × 12 days gives 120.00, and against a
  // MAX_PER_MTH of 300.00 the result is 120.00.
  const Amount byDays =
      Amount::fromRaw(levies.field("DAILY_RATE").asAmount().raw() * levyDays.days);
  return std::min(byDays, monthly);
}

void ProrateForPrApproval(TCountPayTrxObject& run, Amount payDays) {
  db::Query& emp = run.employee();
  // Dates come straight from the employee row, not from LevyPassDates.
  const DateTime p = emp.field("PR_APPROVE_DATE").asDate();
  const DateTime t = emp.field("TERMINATION_DATE").asDate();
  const Amount d = WorkingDays(run, p, t);
  // Anyone whose PAY_TYPE does not start with "S" gets PrRatio = d / payDays, only when the pay
  // days cover d.
  if (!run.employeeText("PAY_TYPE").starts_with("S")) {
    if (payDays >= d) SetPrRatio(run, d, payDays);
    return;
  }
  // Salaried staff are prorated only in cycle "E", or in "M" when they leave on or before
  // PeriodMid.
  if (!(run.PayCycle == "E" || (run.PayCycle == "M" && t <= run.emp.PeriodMid))) return;
  const Amount bothHalves = run.emp.WorkDaysFirstHalf + run.emp.WorkDaysSecondHalf;
  // Guards the division below.
  if (!(bothHalves > Amount())) return;
  // The basic part of the OW is replaced by salary × d / both halves, keeping the rest: salary
  // 3000 with d = 11 over 22 days gives 1500.00 plus the non-basic part. PrRatio returns to 1
  // because the OW itself is now prorated.
  const Amount notBasic = run.emp.CpfOrdinaryWage - run.payHeader().field("BASIC").asAmount();
  run.emp.CpfOrdinaryWage =
      RoundCents(run.emp.CurrentSalary.toDouble() * d.toDouble() / bothHalves.toDouble()) +
      notBasic;
  run.emp.PrRatio = 1.0;
}

Amount DetermineLevyScheme(TCountPayTrxObject& run) {
  // The mid-month default is written before anything else, on every call.
  DefaultIncPrefix(run);
  // Each call starts from a ratio of 1; the steps below may lower it and the end caps it at 1.
  run.emp.PrRatio = 1.0;
  // Runs before the other cycles' wages are read below.
  SumOtherCycleCpfWages(run);
  Amount levy;
  const Amount payDays = PayDaysForLevy(run);
  const LevyPassDates dates = PassDatesOf(run);
  const bool prClass = run.emp.FundLevy == "PR" || run.emp.FundLevy == "PR_ER";
  // A blank approval date on a PR class is only logged; the computation continues.
  if (prClass && dates.prApproved.isEmpty()) {
    run.WriteErrorLog("PR Approval date is blank. Employee# " + run.emp.EmpCode);
  }
  // A blank approval gives MonthOf 0 and never matches.
  const bool approvedThisMonth = MonthOf(dates.prApproved) == ThisMonth(run);
  run.emp.PrStartMonthWage = Amount();
  if ((run.emp.FundLevy == "NONE" || prClass) && approvedThisMonth) {
    run.emp.PrStartMonthWage = run.emp.CpfOrdinaryWage + run.emp.CpfAdditionalWage +
                               run.emp.OtherCyclesNspOt + run.emp.OtherCyclesNspShift;
  }
  // "NONE" with no approval date: no levy, and the CPF total wage is left as it is.
  if (run.emp.FundLevy == "NONE" && dates.prApproved.isEmpty()) return levy;

  bool wholeMonthCpfWage = false;
  // "NONE" approved in another month skips these branches and reaches LevyOfTheMonth. There its
  // levy is 0 and its CpfTotalWage is cleared, since the approval is not in this month. A PR class
  // approved outside the period matches no branch.
  if (run.emp.FundLevy == "NONE" && approvedThisMonth) {
    ApplyPrStart(run, PrVariant::NoneClass, dates, payDays);
    wholeMonthCpfWage = true;
  } else if (prClass && !dates.prApproved.isEmpty() && run.emp.PeriodStart <= dates.prApproved &&
             dates.prApproved <= run.emp.PeriodEnd) {
    ApplyPrStart(run, PrVariant::PrClass, dates, payDays);
    wholeMonthCpfWage = true;
  } else if (!ClassWithoutLevy(run.emp.FundLevy)) {
    levy = LevyOfTheMonth(run, dates);
    if (run.emp.PrApprovedInPeriod) {
      ApplyPrStart(run, PrVariant::LevyClass, dates, payDays);
      wholeMonthCpfWage = true;
    } else {
      // A levy class with no PR approval this month bears no CPF wage.
      run.emp.CpfTotalWage = Amount();
    }
  }
  if (wholeMonthCpfWage) {
    // The whole month's CPF wage includes the other cycles' OW and AW.
    run.emp.CpfTotalWage = run.emp.CpfOrdinaryWage + run.emp.CpfAdditionalWage +
                           run.emp.OtherCyclesOwWage + run.emp.OtherCyclesAwWage;
  }
  // This applies after the branches above and overrides them, even a cleared wage: the mid-month
  // run keeps only its own OW and AW, and the other cycles' wages are zeroed.
  if (run.companyOption("DEDUCT_MID_CPF") == "F" && run.PayCycle == "M") {
    run.emp.CpfTotalWage = run.emp.CpfOrdinaryWage + run.emp.CpfAdditionalWage;
    run.emp.OtherCyclesOwWage = run.emp.OtherCyclesAwWage = Amount();
    run.emp.OtherCyclesCpfOwWage = run.emp.OtherCyclesCpfAwWage = Amount();
  }
  // The both-halves divisor can give more than 1, e.g. d = 23 over 22 days; the cap makes it 1.
  if (run.emp.PrRatio > 1.0) run.emp.PrRatio = 1.0;
  return levy;
}

}  // namespace kalvo::engine

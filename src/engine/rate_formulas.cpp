// Rate formulas: the daily rate of a monthly salary by rate-formula code, hourly rates and the
// small calendar routines of the pay rules.
#include "engine/rate_formulas.h"

#include <cctype>

#include "engine/count_pay_trx.h"
#include "engine/date_util.h"
#include "engine/round_util.h"
#include "engine/str_util.h"
#include "engine/working_days.h"
#include "platform/base/error.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

namespace kalvo::engine {

namespace {

// First letter of the employee's PAY_TYPE, or 0 when it is empty.
char payTypeLetter(TCountPayTrxObject& run) {
  const std::string payType = run.employeeText("PAY_TYPE");
  return payType.empty() ? '\0' : payType.front();
}

// The salary that the formulas divide, or nothing when it is not above 0 (the rate is then 0).
bool salaryAboveZero(TCountPayTrxObject& run) { return run.emp.RateSalary > Amount(); }

// Every formula turns its double result into an Amount here, so any rounding comes from
// Amount::fromDouble; only DailyRateTwoPeriodsBack rounds with RoundCents instead.
Amount rateOf(double value) { return Amount::fromDouble(value); }

Amount divideSalary(TCountPayTrxObject& run, double divisor) {
  // A salary of 0 or below returns 0 before dividing. The divisors passed in are all nonzero
  // constants. Example: a salary of 2600 with divisor 26 gives 100.
  if (!salaryAboveZero(run)) return Amount();
  return rateOf(run.emp.RateSalary.toDouble() / divisor);
}

// A two-digit or four-digit number from the text, or -1 when it is not one.
int numberAt(std::string_view text, size_t pos, size_t len) {
  // Checks the length before reading. For example, "2024" asked for the month at 4, 2 is shorter
  // than 6, so it returns -1 rather than reading past the end.
  if (text.size() < pos + len) return -1;
  int n = 0;
  for (size_t i = pos; i < pos + len; ++i) {
    // Any non-digit, such as a sign or a space, gives -1, so "2024-5" has no month.
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return -1;
    n = n * 10 + (text[i] - '0');
  }
  return n;
}

}  // namespace

Amount RateByRatio(TCountPayTrxObject& run) {
  // A zero RatioFactor returns 0 instead of dividing. Example: RatioBase 12, salary 2600 and
  // factor 312 give 12 * 2600 / 312 = 100.
  if (!salaryAboveZero(run) || run.emp.RatioFactor.isZero()) return Amount();
  return rateOf(static_cast<double>(run.emp.RatioBase) * run.emp.RateSalary.toDouble() /
                run.emp.RatioFactor.toDouble());
}

Amount RateByWorkDays(TCountPayTrxObject& run, bool useCurrentPeriod) {
  if (!salaryAboveZero(run)) return Amount();
  // The current period divides by the working days of both halves, such as 2200 / (11 + 11) = 100.
  // Otherwise the previous period's count is used, and a count of 0 or below gives 0.
  if (useCurrentPeriod) {
    const Amount days = run.emp.WorkDaysFirstHalf + run.emp.WorkDaysSecondHalf;
    if (days.isZero()) return Amount();
    return rateOf(run.emp.RateSalary.toDouble() / days.toDouble());
  }
  if (run.emp.WorkDaysPrevPeriod <= Amount()) return Amount();
  return rateOf(run.emp.RateSalary.toDouble() / run.emp.WorkDaysPrevPeriod.toDouble());
}

Amount HourlyRateByWeek(TCountPayTrxObject& run) {
  if (!salaryAboveZero(run) || run.emp.DaysPerWeek <= Amount()) return Amount();
  // The salary is scaled to a year and divided by DaysPerWeek times 52 weeks. Example: 2600 * 12 /
  // (5 * 52) = 120.
  return rateOf(run.emp.RateSalary.toDouble() * 12 / (run.emp.DaysPerWeek.toDouble() * 52));
}

Amount RateDiv26(TCountPayTrxObject& run) { return divideSalary(run, 26); }
Amount RateDiv22(TCountPayTrxObject& run) { return divideSalary(run, 22); }
Amount RateDiv14(TCountPayTrxObject& run) { return divideSalary(run, 14); }
Amount RateDiv24(TCountPayTrxObject& run) { return divideSalary(run, 24); }
Amount RateDiv30(TCountPayTrxObject& run) { return divideSalary(run, 30); }
Amount RateDiv16(TCountPayTrxObject& run) { return divideSalary(run, 16); }
Amount RateDiv21p75(TCountPayTrxObject& run) { return divideSalary(run, 21.75); }

Amount RateByMonthDays(TCountPayTrxObject& run) {
  if (!salaryAboveZero(run)) return Amount();
  // A malformed month part yields -1, which MonthDays maps to 0 so that the throw below reports
  // it. For example, "202402" gives month 2 of 2024.
  const int days = MonthDays(numberAt(run.PayPeriod, 4, 2), numberAt(run.PayPeriod, 0, 4));
  if (days == 0) {
    throw Error("Employee " + run.emp.EmpCode + ": the pay period \"" + run.PayPeriod +
                "\" has no valid month, so the daily rate by days of the month cannot be "
                "computed.");
  }
  return rateOf(run.emp.RateSalary.toDouble() / days);
}

Amount RateByYearHours(TCountPayTrxObject& run) {
  if (!salaryAboveZero(run)) return Amount();
  // Unlike a non-positive salary, zero yearly hours throw instead of returning 0. Example: 2600 *
  // 8 * 12 / 2496 = 100.
  if (run.emp.HoursPerYear.isZero()) {
    throw Error("Employee " + run.emp.EmpCode +
                ": the hours worked per year are zero, so the daily rate by yearly hours cannot "
                "be computed.");
  }
  return rateOf(run.emp.RateSalary.toDouble() * run.emp.DailyHours.toDouble() * 12 /
                run.emp.HoursPerYear.toDouble());
}

Amount DailyRateTwoPeriodsBack(TCountPayTrxObject& run) {
  // Two steps back from the run's pay period. If that pay group and period has no row, days stays
  // 0 and the rate is 0.
  const std::string period = PrevPeriod(PrevPeriod(run.PayPeriod));
  const std::string payGroup = run.employeeText("PAY_GROUP");
  db::Table& periods = run.payGroupPeriods();
  Amount days;
  if (periods.findKey({payGroup, period})) {
    days =
        WorkingDays(run, periods.field("START_DATE").asDate(), periods.field("END_DATE").asDate());
  }
  // No salary check is made here. A salary of 0 or below yields a rate of 0 or below, rounded to
  // cents.
  if (days <= Amount()) return Amount();
  return RoundCents(run.emp.RateSalary.toDouble() / days.toDouble());
}

std::optional<Amount> RateForFormulaCode(TCountPayTrxObject& run, std::string_view code) {
  // The codes are tried in this order, and RateByWorkDays always uses the current period. An
  // unknown code returns nullopt so that callers can tell it from a computed 0.
  if (code == kRateByRatio) return RateByRatio(run);
  if (code == kRateByWorkDays) return RateByWorkDays(run, true);
  if (code == kHourlyRateByWeek) return HourlyRateByWeek(run);
  if (code == kRateDiv14) return RateDiv14(run);
  if (code == kRateDiv24) return RateDiv24(run);
  if (code == kRateDiv16) return RateDiv16(run);
  if (code == kRateDiv30) return RateDiv30(run);
  if (code == kRateDiv26) return RateDiv26(run);
  if (code == kRateDiv22) return RateDiv22(run);
  if (code == kRateByMonthDays) return RateByMonthDays(run);
  if (code == kRateByYearHours) return RateByYearHours(run);
  return std::nullopt;
}

std::string RateFormulaCode(TCountPayTrxObject& run, RateCodeKind kind) {
  db::Dataset& emp = run.employee();
  // The Daily kind reads DAYRATE_FMLR_CODE, and any other kind reads NPLRATE_FMLR_CODE.
  return emp.field(kind == RateCodeKind::Daily ? "DAYRATE_FMLR_CODE" : "NPLRATE_FMLR_CODE")
      .asString();
}

Amount DailyRateForBasic(TCountPayTrxObject& run, RateCodeKind kind) {
  switch (payTypeLetter(run)) {
    case 'D':
      return run.emp.CurrentSalary;
    case 'S': {
      // The formulas divide RateSalary, so it is overwritten with CurrentSalary first. This change
      // stays on run.emp after the call. An unknown code gives 0.
      run.emp.RateSalary = run.emp.CurrentSalary;
      return RateForFormulaCode(run, RateFormulaCode(run, kind)).value_or(Amount());
    }
    case 'H':
      // An hourly salary times the daily hours, such as 12.5 * 8 = 100.
      return rateOf(run.emp.DailyHours.toDouble() * run.emp.CurrentSalary.toDouble());
    default:
      return Amount();
  }
}

double HourlyRateByPayType(TCountPayTrxObject& run, HourlyRateKind kind, Amount salary,
                           Amount yearlyHours) {
  const bool basic = kind == HourlyRateKind::Basic;
  const double months = run.emp.MonthsPerYear;
  const auto zeroDivisor = [&run](const std::string& what) {
    return Error("Employee " + run.emp.EmpCode + ": " + what +
                 " zero, so the hourly rate cannot be computed.");
  };
  switch (payTypeLetter(run)) {
    case 'D': {
      if (run.emp.DailyHours.isZero()) throw zeroDivisor("the daily hours of the pay type are");
      // Example: 100 / 8 = 12.5 for the basic kind. Any other kind adds 12 * 520 / 2496 = 2.5 for
      // a total of 15.
      const double rate = salary.toDouble() / run.emp.DailyHours.toDouble();
      if (basic) return rate;
      if (yearlyHours.isZero()) throw zeroDivisor("the hours worked per year are");
      return rate + months * run.emp.NplBaseAmount.toDouble() / yearlyHours.toDouble();
    }
    case 'S':
      // The basic kind divides by the employee's HoursPerYear. Other kinds divide salary plus
      // NplBaseAmount by the yearlyHours argument.
      if (basic) {
        if (run.emp.HoursPerYear.isZero()) throw zeroDivisor("the hours worked per year are");
        return salary.toDouble() * months / run.emp.HoursPerYear.toDouble();
      }
      if (yearlyHours.isZero()) throw zeroDivisor("the hours worked per year are");
      return (salary + run.emp.NplBaseAmount).toDouble() * months / yearlyHours.toDouble();
    case 'H':
      // An hourly salary is returned unchanged, whatever the kind.
      return salary.toDouble();
    default:
      return 0.0;
  }
}

int MonthDays(int month, int year) {
  // Months outside 1 to 12, including the -1 from numberAt, give 0.
  if (month <= 0 || month > 12) return 0;
  return MonthLength(year, month);
}

Amount ServiceYears(std::string_view period, DateTime date) {
  const int year = numberAt(period, 0, 4);
  const int month = numberAt(period, 4, 2);
  if (year < 0 || month < 0) {
    throw Error("Invalid pay period \"" + std::string(period) + "\".");
  }
  // The day of the date is ignored. Example: "202406" against March 2020 gives 24294 - 24243 = 51
  // months, which is 4.25 years. A date after the period gives a negative result.
  const int months = (year * 12 + month) - (date.year() * 12 + date.month());
  return RoundCents(months / 12.0);
}

}  // namespace kalvo::engine

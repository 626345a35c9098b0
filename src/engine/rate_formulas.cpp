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

TCountPayTrxObject& run() {
  if (CountPayTrxObject == nullptr) throw Error("No pay calculation is running.");
  return *CountPayTrxObject;
}

db::Dataset& employee(TCountPayTrxObject& c) {
  if (c.TableEmployee == nullptr) throw Error("The employee records are not open.");
  return *c.TableEmployee;
}

// First letter of the employee's PAY_TYPE, or 0 when it is empty.
char payTypeLetter(TCountPayTrxObject& c) {
  const std::string payType = employee(c).field("PAY_TYPE").asString();
  return payType.empty() ? '\0' : payType.front();
}

// The salary that the formulas divide, or nothing when it is not above 0 (the rate is then 0).
bool salaryAboveZero(TCountPayTrxObject& c) { return c.RateSalary > Amount(); }

Amount rateOf(double value) { return Amount::fromDouble(value); }

Amount divideSalary(double divisor) {
  TCountPayTrxObject& c = run();
  if (!salaryAboveZero(c)) return Amount();
  return rateOf(c.RateSalary.toDouble() / divisor);
}

// A two-digit or four-digit number from the text, or -1 when it is not one.
int numberAt(std::string_view text, size_t pos, size_t len) {
  if (text.size() < pos + len) return -1;
  int n = 0;
  for (size_t i = pos; i < pos + len; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return -1;
    n = n * 10 + (text[i] - '0');
  }
  return n;
}

}  // namespace

Amount RateByRatio() {
  TCountPayTrxObject& c = run();
  if (!salaryAboveZero(c) || c.RatioFactor.isZero()) return Amount();
  return rateOf(static_cast<double>(c.RatioBase) * c.RateSalary.toDouble() /
                c.RatioFactor.toDouble());
}

Amount RateByWorkDays(bool useCurrentPeriod) {
  TCountPayTrxObject& c = run();
  if (!salaryAboveZero(c)) return Amount();
  if (useCurrentPeriod) {
    const Amount days = c.WorkDaysFirstHalf + c.WorkDaysSecondHalf;
    if (days.isZero()) return Amount();
    return rateOf(c.RateSalary.toDouble() / days.toDouble());
  }
  if (c.WorkDaysPrevPeriod <= Amount()) return Amount();
  return rateOf(c.RateSalary.toDouble() / c.WorkDaysPrevPeriod.toDouble());
}

Amount HourlyRateByWeek() {
  TCountPayTrxObject& c = run();
  if (!salaryAboveZero(c) || c.DaysPerWeek <= Amount()) return Amount();
  return rateOf(c.RateSalary.toDouble() * 12 / (c.DaysPerWeek.toDouble() * 52));
}

Amount RateDiv26() { return divideSalary(26); }
Amount RateDiv22() { return divideSalary(22); }
Amount RateDiv14() { return divideSalary(14); }
Amount RateDiv24() { return divideSalary(24); }
Amount RateDiv30() { return divideSalary(30); }
Amount RateDiv16() { return divideSalary(16); }
Amount RateDiv21p75() { return divideSalary(21.75); }

Amount RateByMonthDays() {
  TCountPayTrxObject& c = run();
  if (!salaryAboveZero(c)) return Amount();
  const int days = MonthDays(numberAt(c.PayPeriod, 4, 2), numberAt(c.PayPeriod, 0, 4));
  if (days == 0) {
    throw Error("Employee " + c.EmpCode + ": the pay period \"" + c.PayPeriod +
                "\" has no valid month, so the daily rate by days of the month cannot be "
                "computed.");
  }
  return rateOf(c.RateSalary.toDouble() / days);
}

Amount RateByYearHours() {
  TCountPayTrxObject& c = run();
  if (!salaryAboveZero(c)) return Amount();
  if (c.HoursPerYear.isZero()) {
    throw Error("Employee " + c.EmpCode +
                ": the hours worked per year are zero, so the daily rate by yearly hours cannot "
                "be computed.");
  }
  return rateOf(c.RateSalary.toDouble() * c.DailyHours.toDouble() * 12 / c.HoursPerYear.toDouble());
}

Amount DailyRateTwoPeriodsBack() {
  TCountPayTrxObject& c = run();
  if (c.TablePayGrpPeriod == nullptr) throw Error("The pay-group periods are not open.");
  const std::string period = PrevPeriod(PrevPeriod(c.PayPeriod));
  const std::string payGroup = employee(c).field("PAY_GROUP").asString();
  db::Table& periods = *c.TablePayGrpPeriod;
  Amount days;
  if (periods.findKey({payGroup, period})) {
    days = WorkingDays(periods.field("START_DATE").asDate(), periods.field("END_DATE").asDate());
  }
  if (days <= Amount()) return Amount();
  return rateOf(RoundDec(2, c.RateSalary.toDouble() / days.toDouble()));
}

std::optional<Amount> RateForFormulaCode(std::string_view code) {
  if (code == kRateByRatio) return RateByRatio();
  if (code == kRateByWorkDays) return RateByWorkDays(true);
  if (code == kHourlyRateByWeek) return HourlyRateByWeek();
  if (code == kRateDiv14) return RateDiv14();
  if (code == kRateDiv24) return RateDiv24();
  if (code == kRateDiv16) return RateDiv16();
  if (code == kRateDiv30) return RateDiv30();
  if (code == kRateDiv26) return RateDiv26();
  if (code == kRateDiv22) return RateDiv22();
  if (code == kRateByMonthDays) return RateByMonthDays();
  if (code == kRateByYearHours) return RateByYearHours();
  return std::nullopt;
}

std::string RateFormulaCode(std::string_view kind) {
  db::Dataset& emp = employee(run());
  return emp.field(kind == "DAILY" ? "DAYRATE_FMLR_CODE" : "NPLRATE_FMLR_CODE").asString();
}

Amount DailyRateForBasic(std::string_view kind) {
  TCountPayTrxObject& c = run();
  switch (payTypeLetter(c)) {
    case 'D':
      return c.CurrentSalary;
    case 'S': {
      c.RateSalary = c.CurrentSalary;
      return RateForFormulaCode(RateFormulaCode(kind)).value_or(Amount());
    }
    case 'H':
      return rateOf(c.DailyHours.toDouble() * c.CurrentSalary.toDouble());
    default:
      return Amount();
  }
}

double HourlyRateByPayType(std::string_view kind, Amount salary, Amount yearlyHours) {
  TCountPayTrxObject& c = run();
  const bool basic = kind == "BASIC";
  const double months = c.MonthsPerYear;
  const auto zeroDivisor = [&c](const std::string& what) {
    return Error("Employee " + c.EmpCode + ": " + what +
                 " zero, so the hourly rate cannot be computed.");
  };
  switch (payTypeLetter(c)) {
    case 'D': {
      if (c.DailyHours.isZero()) throw zeroDivisor("the daily hours of the pay type are");
      const double rate = salary.toDouble() / c.DailyHours.toDouble();
      if (basic) return rate;
      if (yearlyHours.isZero()) throw zeroDivisor("the hours worked per year are");
      return rate + months * c.NplBaseAmount.toDouble() / yearlyHours.toDouble();
    }
    case 'S':
      if (basic) {
        if (c.HoursPerYear.isZero()) throw zeroDivisor("the hours worked per year are");
        return salary.toDouble() * months / c.HoursPerYear.toDouble();
      }
      if (yearlyHours.isZero()) throw zeroDivisor("the hours worked per year are");
      return (salary + c.NplBaseAmount).toDouble() * months / yearlyHours.toDouble();
    case 'H':
      return salary.toDouble();
    default:
      return 0.0;
  }
}

int MonthDays(int month, int year) {
  if (month <= 0 || month > 12) return 0;
  return MonthLength(year, month);
}

bool YearIsLeap(int year) { return LeapYear(year); }

Amount ServiceYears(std::string_view period, DateTime date) {
  const int year = numberAt(period, 0, 4);
  const int month = numberAt(period, 4, 2);
  if (year < 0 || month < 0) {
    throw Error("Invalid pay period \"" + std::string(period) + "\".");
  }
  const int months = (year * 12 + month) - (date.year() * 12 + date.month());
  return Amount::fromDouble(RoundDec(2, months / 12.0));
}

}  // namespace kalvo::engine

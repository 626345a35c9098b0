// Rate formulas: daily rates by rate-formula code and pay type, hourly rates, zero divisors and
// the calendar routines.
#include "engine/rate_formulas.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/rates_support.h"
#include "platform/base/error.h"

namespace kalvo::engine {
namespace {

using testing::money;
using testing::ymd;

// Fixture on top of the RatesFixture context for employee E1 in period 201503. Its constructor
// adds the working-day and ratio figures that formula codes "1" and "A" read, and RateByWorkDays
// reads the previous-period days.
class RateFormulasTest : public testing::RatesFixture {
 protected:
  // Code "1" divides by 11 + 11.5 = 22.5 days, so 2,250 / 22.5 = 100. Code "A" gives 12 x 3,000 /
  // 261 = 137.931. RateByWorkDays divides by the 20 previous-period days, so 2,175 / 20 = 108.75.
  RateFormulasTest() {
    ctx->emp.WorkDaysFirstHalf = money("11");
    ctx->emp.WorkDaysSecondHalf = money("11.5");
    ctx->emp.WorkDaysPrevPeriod = money("20");
    ctx->emp.RatioBase = 12;
    ctx->emp.RatioFactor = money("261");
  }

  // The message of the error that `call` raises ("" when it raises none).
  static std::string errorOf(const std::function<void()>& call) {
    // Only `Error` is caught. Any other exception leaves errorOf and fails the test.
    try {
      call();
    } catch (const Error& e) {
      return e.what();
    }
    return "";
  }
};

// `adjust` runs after the loop has restored the defaults, so a case changes only the fields it
// names and sees nothing left over from earlier cases.
struct DailyRateCase {
  const char* name;
  const char* payType;
  const char* code;
  const char* salary;
  const char* expected;
  std::function<void(TCountPayTrxObject&)> adjust = nullptr;
};

// One daily rate per case. The divisor comes from DAYRATE_FMLR_CODE for monthly-rated pay type
// "S". Pay types "D1W" and "HR1" take the salary itself or 8 daily hours x salary, whatever the
// code. Any other code or pay type gives 0.
TEST_F(RateFormulasTest, DailyRateForBasicByPayTypeAndCode) {
  const DailyRateCase cases[] = {
      {"1 divides by both halves' working days", "S", "1", "2250", "100"},
      {"1 with no working days gives 0", "S", "1", "2250", "0",
       [](TCountPayTrxObject& c) {
         c.emp.WorkDaysFirstHalf = c.emp.WorkDaysSecondHalf = Amount();
       }},
      {"2 salary x 12 / (days per week x 52)", "S", "2", "2860", "120",
       [](TCountPayTrxObject& c) { c.emp.DaysPerWeek = money("5.5"); }},
      {"2 with no days per week gives 0", "S", "2", "2860", "0",
       [](TCountPayTrxObject& c) { c.emp.DaysPerWeek = Amount(); }},
      {"3 divides by 26", "S", "3", "2600", "100"},
      {"4 divides by 22", "S", "4", "1000", "45.4545"},
      {"5 divides by the days of March", "S", "5", "3100", "100"},
      {"5 in February 2016 divides by 29", "S", "5", "2900", "100",
       [](TCountPayTrxObject& c) { c.PayPeriod = "201602"; }},
      {"7 divides by 14", "S", "7", "1400", "100"},
      {"0 divides by 24", "S", "0", "2400", "100"},
      {"8 divides by 30", "S", "8", "3000", "100"},
      {"9 divides by 16", "S", "9", "1600", "100"},
      {"6 salary x daily hours x 12 / yearly hours", "S", "6", "3000", "115.3846"},
      {"A ratio base x salary / factor", "S", "A", "3000", "137.931"},
      {"A with factor 0 gives 0", "S", "A", "3000", "0",
       [](TCountPayTrxObject& c) { c.emp.RatioFactor = Amount(); }},
      {"an empty code gives 0", "S", "", "3000", "0"},
      {"an unknown code gives 0", "S", "Z", "3000", "0"},
      {"a salary of 0 gives 0", "S", "3", "0", "0"},
      {"a negative salary gives 0", "S", "6", "-100", "0"},
      {"daily rated: the salary itself", "D1W", "3", "80", "80"},
      {"hourly rated: daily hours x salary", "HR1", "3", "10.5", "84"},
      {"another pay type gives 0", "X", "3", "3000", "0"},
  };
  // ctx is shared by every case, so the loop resets each field that an `adjust` may change.
  // Without the reset, the zeroed working days of the second case would also zero every later code
  // "1" case.
  for (const DailyRateCase& c : cases) {
    SCOPED_TRACE(c.name);
    setEmployee({"PAY_TYPE", "DAYRATE_FMLR_CODE"}, {c.payType, c.code});
    ctx->PayPeriod = "201503";
    ctx->emp.DaysPerWeek = money("5");
    ctx->emp.WorkDaysFirstHalf = money("11");
    ctx->emp.WorkDaysSecondHalf = money("11.5");
    ctx->emp.RatioFactor = money("261");
    ctx->emp.CurrentSalary = money(c.salary);
    if (c.adjust) c.adjust(*ctx);
    // Code "6" uses the fixture's 8 daily hours and 2,496 yearly hours: 3,000 x 8 x 12 / 2,496 =
    // 115.3846. Code "2" gives 2,860 x 12 / (5.5 x 52) = 120.
    EXPECT_EQ(DailyRateForBasic(*ctx, RateCodeKind::Daily), money(c.expected));
  }
}

// RateCodeKind picks the column: Daily reads DAYRATE_FMLR_CODE ("3", so 2,600 / 26 = 100) and
// NoPayLeave reads NPLRATE_FMLR_CODE ("8", so 2,600 / 30 = 86.6667).
TEST_F(RateFormulasTest, KindChoosesTheFormulaCodeColumn) {
  setEmployee({"DAYRATE_FMLR_CODE", "NPLRATE_FMLR_CODE"}, {"3", "8"});
  ctx->emp.CurrentSalary = money("2600");
  EXPECT_EQ(DailyRateForBasic(*ctx, RateCodeKind::Daily), money("100"));
  EXPECT_EQ(DailyRateForBasic(*ctx, RateCodeKind::NoPayLeave), money("86.6667"));
  EXPECT_EQ(RateFormulaCode(*ctx, RateCodeKind::Daily), "3");
  EXPECT_EQ(RateFormulaCode(*ctx, RateCodeKind::NoPayLeave), "8");
}

// These formulas read RateSalary, not CurrentSalary. RateDiv21p75 gives 2,175 / 21.75 = 100, and
// code "3" gives 2,175 / 26 = 83.6538.
TEST_F(RateFormulasTest, FormulasOutsideTheCodeTable) {
  ctx->emp.RateSalary = money("2175");
  EXPECT_EQ(RateDiv21p75(*ctx), money("100"));
  EXPECT_EQ(RateByWorkDays(*ctx, false), money("108.75"));  // previous period's 20 days
  ctx->emp.WorkDaysPrevPeriod = Amount();
  // With no previous-period days, the rate is a zero amount rather than an error.
  EXPECT_EQ(RateByWorkDays(*ctx, false), Amount());
  EXPECT_EQ(RateForFormulaCode(*ctx, "3"), money("83.6538"));
  // A code outside the table gives an empty optional, not a zero.
  EXPECT_FALSE(RateForFormulaCode(*ctx, "B").has_value());
}

// Each error names the employee and the divisor that is zero, instead of giving a zero rate as the
// code table does.
TEST_F(RateFormulasTest, ZeroDivisorsRaiseAClearError) {
  ctx->emp.RateSalary = money("3000");
  ctx->emp.HoursPerYear = Amount();
  EXPECT_EQ(errorOf([&] { RateByYearHours(*ctx); }),
            "Employee E1: the hours worked per year are zero, so the daily rate by yearly hours "
            "cannot be computed.");
  // Month 13 is not a month, so MonthDays would give 0. The rate by days of the month raises an
  // error instead of dividing by that 0.
  ctx->PayPeriod = "201513";
  EXPECT_EQ(errorOf([&] { RateByMonthDays(*ctx); }),
            "Employee E1: the pay period \"201513\" has no valid month, so the daily rate by "
            "days of the month cannot be computed.");

  // Daily-rated "D1" divides by the daily hours, which are set to 0 here.
  setEmployee({"PAY_TYPE"}, {"D1"});
  ctx->emp.DailyHours = Amount();
  EXPECT_EQ(errorOf([&] {
              HourlyRateByPayType(*ctx, HourlyRateKind::Basic, money("80"), money("2496"));
            }),
            "Employee E1: the daily hours of the pay type are zero, so the hourly rate cannot "
            "be computed.");
  // HoursPerYear is still 0 from the start of this test. The WithNplBase call fails because its
  // yearly-hours argument is 0. The Basic call fails even though its argument is 2,496, because
  // Basic reads the context's yearly hours.
  setEmployee({"PAY_TYPE"}, {"S"});
  EXPECT_EQ(errorOf([&] {
              HourlyRateByPayType(*ctx, HourlyRateKind::WithNplBase, money("3000"), Amount());
            }),
            "Employee E1: the hours worked per year are zero, so the hourly rate cannot be "
            "computed.");
  EXPECT_EQ(errorOf([&] {
              HourlyRateByPayType(*ctx, HourlyRateKind::Basic, money("3000"), money("2496"));
            }),
            "Employee E1: the hours worked per year are zero, so the hourly rate cannot be "
            "computed.");
}

// Per pay type: "D1" gives salary / 8 daily hours, plus 12 x the NPL base / the argument hours for
// WithNplBase. "S" gives salary x 12 / hours. "HR1" gives the salary itself, even when the
// argument hours are 0. An unknown type gives 0.
TEST_F(RateFormulasTest, HourlyRateByPayType) {
  struct Case {
    const char* payType;
    HourlyRateKind kind;
    const char* salary;
    const char* yearlyHours;
    double expected;
  };
  // The context's 2,080 yearly hours differ from the 2,496 passed in. This shows which divisor
  // each kind uses: S Basic gives 2,496 x 12 / 2,080 = 14.4, and S WithNplBase gives 2,600 x 12 /
  // 2,496 = 12.5.
  ctx->emp.NplBaseAmount = money("104");
  ctx->emp.HoursPerYear = money("2080");
  const Case cases[] = {
      {"D1", HourlyRateKind::Basic, "80", "2496", 80.0 / 8},
      {"D1", HourlyRateKind::WithNplBase, "80", "2496", 80.0 / 8 + 12 * 104.0 / 2496},
      // the monthly Basic rate divides by the run context's yearly hours, not the argument
      {"S", HourlyRateKind::Basic, "2496", "2496", 2496.0 * 12 / 2080},
      {"S", HourlyRateKind::WithNplBase, "2496", "2496", (2496.0 + 104) * 12 / 2496},
      {"HR1", HourlyRateKind::Basic, "12.5", "2496", 12.5},
      {"HR1", HourlyRateKind::WithNplBase, "12.5", "0", 12.5},
      {"X", HourlyRateKind::Basic, "3000", "2496", 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.payType) + " " + std::to_string(static_cast<int>(c.kind)));
    setEmployee({"PAY_TYPE"}, {c.payType});
    EXPECT_DOUBLE_EQ(HourlyRateByPayType(*ctx, c.kind, money(c.salary), money(c.yearlyHours)),
                     c.expected);
  }
}

// From period 201503, two periods back is 201501. With no PGRP_TRX row for it the rate is 0. Once
// the period exists, RateSalary is divided by the "F" calendar days counted for it.
TEST_F(RateFormulasTest, DailyRateTwoPeriodsBack) {
  ctx->emp.RateSalary = money("1000");
  EXPECT_EQ(DailyRateTwoPeriodsBack(*ctx), Amount());  // no period 201501
  addPeriod("201501", ymd(2015, 1, 1), ymd(2015, 1, 15), ymd(2015, 1, 31));
  // "FFO" counts 2 days, the "O" day not being one, so 1,000 / 2 = 500. The added "F" on the 4th
  // makes 3 days.
  addCalendar("E1", ymd(2015, 1, 1), "FFO");  // 2 days, then nothing up to the period end
  EXPECT_EQ(DailyRateTwoPeriodsBack(*ctx), money("500"));
  addCalendar("E1", ymd(2015, 1, 4), "F");
  EXPECT_EQ(DailyRateTwoPeriodsBack(*ctx), money("333.33"));  // RoundDec(2, 1000 / 3)
}

// MonthDays follows the Gregorian leap rule (1900 has 28 February days, 2000 has 29) and gives 0
// for any month outside 1 to 12. ServiceYears counts whole months from the date to the period and
// divides by 12, rounding to cents. For example, July 2012 to January 2015 is 30 months, which
// gives 2.5.
TEST_F(RateFormulasTest, CalendarRoutines) {
  EXPECT_EQ(MonthDays(2, 1900), 28);
  EXPECT_EQ(MonthDays(2, 2000), 29);
  EXPECT_EQ(MonthDays(2, 2015), 28);
  EXPECT_EQ(MonthDays(4, 2015), 30);
  EXPECT_EQ(MonthDays(12, 2015), 31);
  EXPECT_EQ(MonthDays(13, 2015), 0);
  EXPECT_EQ(MonthDays(0, 2015), 0);
  EXPECT_EQ(MonthDays(-3, 2015), 0);

  EXPECT_EQ(ServiceYears("201501", ymd(2012, 7, 31)), money("2.5"));
  EXPECT_EQ(ServiceYears("201501", ymd(2014, 2, 28)), money("0.92"));  // 11 months
  // A date two months after the period gives -2 / 12, rounded to -0.17.
  EXPECT_EQ(ServiceYears("201501", ymd(2015, 3, 1)), money("-0.17"));  // date after the period
  // A period without its month digits raises an error.
  EXPECT_THROW(ServiceYears("2015", ymd(2012, 7, 1)), Error);
}

}  // namespace
}  // namespace kalvo::engine

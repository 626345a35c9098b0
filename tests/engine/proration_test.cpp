// Proration of basic pay: the hire, departure and increment date tests and the prorated basic
// pay by rate-formula code, flat day rate and semi-monthly advance.
#include "engine/rules/proration.h"

#include <gtest/gtest.h>

#include "engine/rates_support.h"

namespace kalvo::engine {
namespace {

using testing::money;
using testing::ymd;

// March 2015 (1 to 31, mid the 15th) with a calendar of full days; 15 + 16 working days.
class ProrationTest : public testing::RatesFixture {
 protected:
  ProrationTest() {
    addPeriod("201503", ymd(2015, 3, 1), ymd(2015, 3, 15), ymd(2015, 3, 31));
    addSalary("E1", ymd(2014, 1, 1), "0", "2600");
    setCompany({"IS_HIRE_TRMT_PRORATE", "HIRE_TERMINATE_PRORATE"}, {"T", "3"});
    ctx->emp.WorkDaysFirstHalf = money("15");
    ctx->emp.WorkDaysSecondHalf = money("16");
    ctx->emp.CurrentSalary = money("2600");
  }
  void fullDays() { addCalendar("E1", ymd(2015, 3, 1), std::string(31, 'F')); }
  void addMidMonthHeader(const char* basic, const char* days) {
    company.insert("P_HTRX", {"PERIOD", "CYCLE", "EMPCODE", "BASIC", "PAYDAY"},
                   {"201503", "M", "E1", money(basic), money(days)});
  }
};

TEST_F(ProrationTest, PricesTheDaysByCodeAndCapsAtTheSalary) {
  fullDays();
  struct Case {
    const char* code;
    const char* salary;
    int lastDay;  // the range runs from the 1st
    const char* expected;
  };
  const Case cases[] = {
      {"3", "2600", 13, "1300"},  // 2,600.00 x 13 / 26
      {"4", "2200", 23, "2200"},  // 2,300.00 capped to the salary
      {"B", "2175", 10, "1000"},  // 10 / 21.75
      {"1", "3100", 10, "1000"},  // 10 of 31 working days
      {"A", "1000", 10, "0"},     // no ratio factor: 0
      {"Z", "2600", 13, "0"},     // unknown code
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    setCompany({"HIRE_TERMINATE_PRORATE"}, {c.code});
    ctx->emp.CurrentSalary = money(c.salary);
    EXPECT_EQ(ProrateHireTerminate(*ctx, "X", ymd(2015, 3, 1), ymd(2015, 3, c.lastDay)),
              money(c.expected));
    EXPECT_EQ(ctx->emp.BasicUnits, Amount::fromUnits(c.lastDay));
  }
}

TEST_F(ProrationTest, WholeCycleOrNoProrationGivesTheCycleBasic) {
  fullDays();
  // The range covers the period's working days: the cycle's basic, not a priced amount.
  EXPECT_EQ(ProrateHireTerminate(*ctx, "SE", ymd(2015, 3, 1), ymd(2015, 3, 31)), money("2600"));
  EXPECT_EQ(ctx->emp.BasicUnits, money("31"));
  // Proration switched off: a hire on the 20th still gets the whole basic; units from the hire.
  setCompany({"IS_HIRE_TRMT_PRORATE"}, {"F"});
  EXPECT_EQ(ProrateHireTerminate(*ctx, "SE", ymd(2015, 3, 20), ymd(2015, 3, 31)), money("2600"));
  EXPECT_EQ(ctx->emp.BasicUnits, money("12"));
}

TEST_F(ProrationTest, FlatDayRateIncludingCodeB) {
  fullDays();
  setCompany({"HIRE_TRMT_FLATDAY", "HIRE_TERMINATE_PRORATE"}, {"1", "B"});
  ctx->emp.CurrentSalary = money("2175");
  EXPECT_EQ(ProrationDailyRate(*ctx), money("100"));
  EXPECT_EQ(ProrateHireTerminate(*ctx, "X", ymd(2015, 3, 1), ymd(2015, 3, 5)), money("500"));
  // The flat rate is not capped: 31 days at 100.00 (salary / 26 rounded is 83.65).
  setCompany({"HIRE_TERMINATE_PRORATE"}, {"3"});
  EXPECT_EQ(ProrateHireTerminate(*ctx, "X", ymd(2015, 3, 1), ymd(2015, 3, 31)), money("2593.15"));
}

TEST_F(ProrationTest, SemiMonthlyEndOfMonthLessTheMidMonthHeader) {
  // Hired on the 10th; 16 working days from the hire to the period end.
  addCalendar("E1", ymd(2015, 3, 1), std::string(9, 'F') + "FFFFFOOFFFFFOOFFFFFOFO");
  setEmployee({"IS_SEMI_MTH", "HIRED_DATE"}, {"T", ymd(2015, 3, 10)});
  ctx->emp.SemiMonthly = true;
  ctx->emp.WorkDaysSecondHalf = money("11");
  addMidMonthHeader("500", "4");
  EXPECT_EQ(ProrateHireTerminate(*ctx, "ME", ymd(2015, 3, 10), ymd(2015, 3, 31)), money("1100"));
  EXPECT_EQ(ctx->emp.BasicUnits, money("12"));
}

TEST_F(ProrationTest, SemiMonthlyShortenedAdvance) {
  // 6 of 11 first-half working days, 22 in the period, 50 percent of 3,000.00.
  addCalendar("E1", ymd(2015, 3, 1), "FFFFFFOOOOOOOOO" + std::string(16, 'F'));
  setEmployee({"IS_SEMI_MTH", "MID_MTH_PERCENT"}, {"T", 50.0});
  ctx->emp.SemiMonthly = true;
  ctx->PayCycle = "M";
  ctx->emp.WorkDaysFirstHalf = money("11");
  ctx->emp.WorkDaysSecondHalf = money("11");
  ctx->emp.CurrentSalary = money("3000");
  EXPECT_EQ(ProrateHireTerminate(*ctx, "SM", ymd(2015, 3, 1), ymd(2015, 3, 15)), money("818.18"));
  // A departure in the first half: the days are priced instead (6 / 26 x 3,000.00).
  setEmployee({"TERMINATION_DATE"}, {ymd(2015, 3, 8)});
  EXPECT_EQ(ProrateHireTerminate(*ctx, "X", ymd(2015, 3, 1), ymd(2015, 3, 8)), money("692.3077"));
}

TEST_F(ProrationTest, HireAndLeaveTests) {
  fullDays();
  setEmployee({"HIRED_DATE", "TERMINATION_DATE"}, {ymd(2015, 3, 10), ymd(2015, 3, 31)});
  EXPECT_TRUE(HireOrLeaveInMonth(*ctx, ymd(2015, 3, 1), ymd(2015, 3, 31)));
  EXPECT_TRUE(HireOrLeaveInCycle(*ctx, ymd(2015, 3, 1), ymd(2015, 3, 31)));
  EXPECT_TRUE(HiredInPeriod(*ctx, ymd(2015, 3, 1), ymd(2015, 3, 31)));
  setEmployee({"TERMINATION_DATE"}, {DateTime()});
  EXPECT_FALSE(HireOrLeaveInMonth(*ctx, ymd(2015, 3, 1), ymd(2015, 3, 31)));
  // A hire in the second half without a termination is no case of the second half.
  setEmployee({"HIRED_DATE"}, {ymd(2015, 3, 20)});
  ctx->emp.SemiMonthly = true;
  EXPECT_FALSE(HireOrLeaveInSecondHalf(*ctx, ymd(2015, 3, 31)));
  // A hire on the period's first day leaves the whole period.
  setEmployee({"HIRED_DATE"}, {ymd(2015, 3, 1)});
  EXPECT_FALSE(HiredInPeriod(*ctx, ymd(2015, 2, 28), ymd(2015, 3, 31)));
}

TEST_F(ProrationTest, SalaryChangeAndIncrementTests) {
  addSalary("E1", ymd(2015, 3, 10), "2600", "2800", {"PROGRESSION_DATE", "INCREMENT_AMT"},
            {ymd(2015, 3, 10), money("0")});
  addSalary("E1", ymd(2015, 3, 20), "2800", "3000", {"PROGRESSION_DATE", "INCREMENT_AMT"},
            {ymd(2015, 3, 20), money("200")});
  addSalary("E2", ymd(2015, 3, 5), "1", "2", {"PROGRESSION_DATE", "INCREMENT_AMT"},
            {ymd(2015, 3, 5), money("1")});
  EXPECT_TRUE(SalaryChangedInRange(*ctx, ymd(2015, 3, 1), ymd(2015, 3, 10)));
  EXPECT_FALSE(SalaryChangedInRange(*ctx, ymd(2015, 3, 1), ymd(2015, 3, 9)));
  // The walk goes past the first record, whose increment is 0.
  EXPECT_TRUE(IncrementInRange(*ctx, ymd(2015, 3, 1), ymd(2015, 3, 31)));
  EXPECT_FALSE(IncrementInRange(*ctx, ymd(2015, 3, 1), ymd(2015, 3, 15)));
}

}  // namespace
}  // namespace kalvo::engine

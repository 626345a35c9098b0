// Basic pay of a created pay header: the splits at a salary change, the proration of a hire or
// departure, and the salary increments of the cycle.
#include "engine/rules/missing_header_basic.h"

#include <gtest/gtest.h>

#include "engine/rates_support.h"

namespace kalvo::engine {
namespace {

using testing::money;
using testing::ymd;

// March 2015 (mid the 15th), 31 working days; code "3", proration on; salary 2,600.00.
class MissingHeaderBasicTest : public testing::RatesFixture {
 protected:
  MissingHeaderBasicTest() {
    addPeriod("201503", ymd(2015, 3, 1), ymd(2015, 3, 15), ymd(2015, 3, 31));
    addSalary("E1", ymd(2014, 1, 1), "0", "2600");
    setCompany({"IS_HIRE_TRMT_PRORATE", "HIRE_TERMINATE_PRORATE"}, {"T", "3"});
    setEmployee({"HIRED_DATE"}, {ymd(2010, 1, 4)});
    ctx->emp.WorkDaysFirstHalf = money("15");
    ctx->emp.WorkDaysSecondHalf = money("16");
    ctx->emp.CurrentSalary = ctx->emp.LastMonthSalary = money("2600");
  }
  // A raise from 2,600.00 to 3,120.00 effective (and progressing) on `date`.
  void raiseOn(DateTime date) {
    addSalary("E1", date, "2600", "3120", {"PROGRESSION_DATE", "INCREMENT_AMT"},
              {date, money("520")});
    ctx->emp.CurrentSalary = money("3120");
    ctx->emp.IncrementEffectiveDate = ctx->emp.IncrementProgressionDate = date;
  }
};

TEST_F(MissingHeaderBasicTest, NewHireWithASalaryChangeSplitsTheDays) {
  // Hired on the 5th: 8 working days to the 14th, 12 from the change on the 15th.
  addCalendar("E1", ymd(2015, 3, 1),
              "FFFF"
              "FFFFFFFFOO"
              "FFFFFFFFFFFFOOOOO");
  setEmployee({"HIRED_DATE"}, {ymd(2015, 3, 5)});
  raiseOn(ymd(2015, 3, 15));
  EXPECT_EQ(ComputeBasicPay(*ctx), money("2240"));  // 800.00 + 1,440.00
  EXPECT_EQ(ctx->emp.BasicPay, money("2240"));
  EXPECT_EQ(ctx->emp.BasicUnits, money("20"));
  // Less the mid-month header's basic and days.
  company.insert("P_HTRX", {"PERIOD", "CYCLE", "EMPCODE", "BASIC", "PAYDAY"},
                 {"201503", "M", "E1", money("1000"), money("5")});
  EXPECT_EQ(ComputeBasicPay(*ctx), money("1240"));
  EXPECT_EQ(ctx->emp.BasicUnits, money("15"));
}

TEST_F(MissingHeaderBasicTest, LeaverBeforeTheChangeIsPaidAtLastMonthsSalary) {
  addCalendar("E1", ymd(2015, 3, 1), std::string(31, 'F'));
  setEmployee({"TERMINATION_DATE"}, {ymd(2015, 3, 13)});
  raiseOn(ymd(2015, 3, 20));
  EXPECT_EQ(ComputeBasicPay(*ctx), money("1300"));  // 13 / 26 x 2,600.00
  EXPECT_EQ(ctx->emp.BasicUnits, money("13"));
}

TEST_F(MissingHeaderBasicTest, PlainHireAndOrdinaryCycle) {
  addCalendar("E1", ymd(2015, 3, 1), std::string(31, 'F'));
  EXPECT_EQ(ComputeBasicPay(*ctx), money("2600"));
  EXPECT_EQ(ctx->emp.BasicUnits, money("31"));
  setEmployee({"HIRED_DATE"}, {ymd(2015, 3, 19)});  // 13 days from the hire
  EXPECT_EQ(ComputeBasicPay(*ctx), money("1300"));
  EXPECT_EQ(ctx->emp.BasicUnits, money("13"));
  // Cycle "M" of a pay group without a mid date.
  ctx->PayCycle = "M";
  ctx->emp.PeriodMid = ctx->emp.PeriodEnd;
  EXPECT_EQ(ComputeBasicPay(*ctx), Amount());
}

TEST_F(MissingHeaderBasicTest, Increments) {
  addCalendar("E1", ymd(2015, 3, 1), std::string(31, 'F'));
  // Effective on the period's first day with the same progression date: the new salary.
  raiseOn(ymd(2015, 3, 1));
  EXPECT_EQ(ComputeBasicPay(*ctx), money("3120"));

  // Cycle "M", 50 percent advance, increment of 200.00 progressing on the 10th:
  // 1,300.00 + 200.00 x 22 / 31 - 100.00.
  clearTable("EMP_PROS");
  addSalary("E1", ymd(2014, 1, 1), "0", "2600");
  addSalary("E1", ymd(2015, 3, 1), "2600", "2800", {"PROGRESSION_DATE", "INCREMENT_AMT"},
            {ymd(2015, 3, 10), money("200")});
  setEmployee({"MID_MTH_PERCENT"}, {50.0});
  ctx->PayCycle = "M";
  ctx->emp.IncrementEffectiveDate = ymd(2015, 3, 1);
  EXPECT_EQ(ComputeBasicPay(*ctx), money("1341.94"));
}

TEST_F(MissingHeaderBasicTest, IncrementListHoldsElevenRecords) {
  for (int day = 1; day <= 13; ++day) {
    addSalary("E1", ymd(2015, 3, day), "1", "2", {"PROGRESSION_DATE", "INCREMENT_AMT"},
              {ymd(2015, 3, day), money("1")});
  }
  IncrementDates dates;
  EXPECT_TRUE(CollectIncrementDates(*ctx, ymd(2015, 3, 1), ymd(2015, 3, 31), dates));
  EXPECT_EQ(dates[0].date, ymd(2015, 3, 1));
  EXPECT_EQ(dates[10].date, ymd(2015, 3, 11));
  EXPECT_NE(dates[0].id, dates[1].id);
  // A range without records lists nothing.
  EXPECT_FALSE(CollectIncrementDates(*ctx, ymd(2015, 4, 1), ymd(2015, 4, 30), dates));
  EXPECT_TRUE(dates[0].date.isEmpty());
}

}  // namespace
}  // namespace kalvo::engine

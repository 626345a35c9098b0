// Salary history: the salary by mode, the side values of the current salary, the percentage and
// yearly rules, and the basic pay and units of a cycle.
#include "engine/salary_history.h"

#include <gtest/gtest.h>

#include "engine/rates_support.h"
#include "platform/base/error.h"

namespace kalvo::engine {
namespace {

using testing::money;
using testing::ymd;

// Period 201503 (1 to 31 March, mid the 15th); previous period 201502 and the year's ends.
class SalaryHistoryTest : public testing::RatesFixture {
 protected:
  SalaryHistoryTest() {
    addPeriod("201412", ymd(2014, 12, 1), ymd(2014, 12, 15), ymd(2014, 12, 31));
    addPeriod("201502", ymd(2015, 2, 1), ymd(2015, 2, 14), ymd(2015, 2, 28));
    addPeriod("201503", ymd(2015, 3, 1), ymd(2015, 3, 15), ymd(2015, 3, 31));
  }

  void expectModes(const std::vector<std::pair<SalaryMode, const char*>>& expected) {
    for (const auto& [mode, salary] : expected) {
      SCOPED_TRACE(static_cast<int>(mode));
      EXPECT_EQ(SalaryByMode(*ctx, mode), money(salary));
    }
  }
};

TEST_F(SalaryHistoryTest, OneRecordBeforeThePeriod) {
  addSalary("E1", ymd(2014, 3, 1), "2000", "2200", {"SALTYPE"}, {"N"});
  expectModes({{SalaryMode::Current, "2200"},
               {SalaryMode::LastMonth, "2200"},
               {SalaryMode::LastYear, "2200"},
               {SalaryMode::BeforeChange, "2000"},
               {SalaryMode::TwoMonthsBack, "2000"}});
}

TEST_F(SalaryHistoryTest, ChangeInsideThePeriod) {
  addSalary("E1", ymd(2014, 3, 1), "2000", "2200");
  addSalary("E1", ymd(2015, 3, 10), "2200", "2500");
  addSalary("E2", ymd(2015, 1, 1), "9000", "9900");  // the next employee's records
  expectModes({{SalaryMode::Current, "2500"},
               {SalaryMode::BeforeChange, "2200"},
               {SalaryMode::LastMonth, "2200"},
               {SalaryMode::LastYear, "2200"}});

  ctx->PayCycle = "M";
  expectModes({{SalaryMode::Current, "2500"}});  // in effect on the mid date, the 15th
  ctx->emp.PeriodMid = ymd(2015, 3, 9);
  expectModes({{SalaryMode::Current, "2200"}});
}

TEST_F(SalaryHistoryTest, PreviousPeriodModes) {
  addSalary("E1", ymd(2014, 1, 1), "1800", "2000");
  addSalary("E1", ymd(2015, 2, 20), "2000", "2200");  // in the previous period
  expectModes({{SalaryMode::LastMonth, "2200"},
               {SalaryMode::TwoMonthsBack, "1800"},
               {SalaryMode::LastYear, "2000"},
               {SalaryMode::BeforeChange, "2000"}});

  // Without the previous period: its end becomes the period end, the day before its start
  // the day before the period end.
  ASSERT_TRUE(periods->findKey({"G1", "201502"}));
  periods->remove();
  addSalary("E1", ymd(2015, 3, 31), "2200", "2600");
  expectModes({{SalaryMode::LastMonth, "2600"}, {SalaryMode::TwoMonthsBack, "2000"}});
}

TEST_F(SalaryHistoryTest, LastYearFallsBackToJanuaryThenToTheFirstRecord) {
  addSalary("E1", ymd(2014, 6, 1), "1000", "1500");
  addSalary("E1", ymd(2014, 12, 10), "1500", "1600");
  addSalary("E1", ymd(2015, 1, 15), "1600", "1700");
  addSalary("E1", ymd(2015, 2, 15), "1700", "1900");
  expectModes({{SalaryMode::LastYear, "1600"}});  // end of December 2014
  ASSERT_TRUE(periods->findKey({"G1", "201412"}));
  periods->remove();
  expectModes(
      {{SalaryMode::LastYear, "1500"}});  // no January period either: the first record's new salary
  addPeriod("201501", ymd(2015, 1, 1), ymd(2015, 1, 15), ymd(2015, 1, 31));
  expectModes({{SalaryMode::LastYear, "1700"}});  // end of January 2015
}

TEST_F(SalaryHistoryTest, SemiMonthlyOldTakesTheMidDate) {
  addSalary("E1", ymd(2014, 3, 1), "2000", "2200");
  addSalary("E1", ymd(2015, 3, 10), "2200", "2500");
  addSalary("E1", ymd(2015, 3, 20), "2500", "2700", {"PERCENT"}, {money("50")});
  // The change on the 20th is the last record up to the period end: its 50 percent applies.
  expectModes({{SalaryMode::BeforeChange, "1100"}});
  ctx->emp.SemiMonthly = true;
  // A change in the first half: the mid date is the reference, the 20th's record is not taken.
  expectModes({{SalaryMode::BeforeChange, "2200"}});
}

TEST_F(SalaryHistoryTest, PercentageAndYearlySalary) {
  struct Case {
    const char* name;
    std::vector<std::string> columns;
    std::vector<db::Value> values;
    const char* expected;  // nullptr: raises `error`
    const char* error = "";
  };
  const Case cases[] = {
      {"empty percent is 100", {}, {}, "3000"},
      {"50 percent halves", {"PERCENT"}, {money("50")}, "1500"},
      {"0 percent gives 0", {"PERCENT"}, {money("0")}, "0"},
      {"yearly salary type is a twelfth", {"SALTYPE", "NEW_SALARY"}, {"Y", money("60000")}, "5000"},
      {"yearly with 50 percent", {"SALTYPE", "PERCENT"}, {"Y", money("50")}, "125"},
      {"above 100 raises",
       {"PERCENT"},
       {money("120")},
       nullptr,
       "Employee E1 Invalid Salary Percentage !"},
      {"below 0 raises",
       {"PERCENT"},
       {money("-5")},
       nullptr,
       "Employee E1Invalid Salary Percentage !"},
      // A salary below zero would pay negative rates and turn no-pay leave into pay.
      {"salary below zero raises",
       {"NEW_SALARY"},
       {money("-10000")},
       nullptr,
       "Employee# E1: the salary record effective 01/03/2014 holds a salary below zero "
       "(-10000.00). Correct it in EMP_PROS."},
      {"yearly salary below zero raises",
       {"SALTYPE", "NEW_SALARY"},
       {"Y", money("-0.01")},
       nullptr,
       "Employee# E1: the salary record effective 01/03/2014 holds a salary below zero (-0.01). "
       "Correct it in EMP_PROS."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearTable("EMP_PROS");
    addSalary("E1", ymd(2014, 3, 1), "2800", "3000", c.columns, c.values);
    if (c.expected != nullptr) {
      EXPECT_EQ(SalaryByMode(*ctx, SalaryMode::Current), money(c.expected));
      continue;
    }
    try {
      SalaryByMode(*ctx, SalaryMode::Current);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }
}

TEST_F(SalaryHistoryTest, FirstRecordAfterThePeriod) {
  addSalary("E1", ymd(2015, 5, 1), "0", "24000", {"PROGRESSION_DATE", "SALTYPE", "PERCENT"},
            {ymd(2015, 4, 1), "Y", money("50")});
  // The first record's salary stands, with its salary type and percentage.
  EXPECT_EQ(SalaryByMode(*ctx, SalaryMode::Current), money("1000"));
  EXPECT_EQ(ctx->emp.IncrementEffectiveDate, ymd(2015, 5, 1));
  EXPECT_EQ(ctx->emp.IncrementProgressionDate, ymd(2015, 4, 1));
  EXPECT_EQ(ctx->emp.StampCompany, "");  // not taken: the load's "NONE" would stay

  db::Table table(company.conn(), "EMP_PROS");
  table.open();
  table.edit();
  table.field("OLD_SALARY").setAmount(money("1800"));
  table.field("SALTYPE").setString("N");
  table.field("PERCENT").clear();
  table.post();
  EXPECT_EQ(SalaryByMode(*ctx, SalaryMode::BeforeChange), money("1800"));
  EXPECT_EQ(SalaryByMode(*ctx, SalaryMode::Current), money("24000"));
}

TEST_F(SalaryHistoryTest, NoRecordsGiveZero) {
  addSalary("E2", ymd(2014, 1, 1), "9000", "9900");
  expectModes({{SalaryMode::Current, "0"},
               {SalaryMode::BeforeChange, "0"},
               {SalaryMode::LastMonth, "0"},
               {SalaryMode::TwoMonthsBack, "0"},
               {SalaryMode::LastYear, "0"}});
}

TEST_F(SalaryHistoryTest, RecordsOfOneDayKeepTheirOrder) {
  addSalary("E1", ymd(2015, 1, 1), "2000", "2300");
  addSalary("E1", ymd(2015, 1, 1), "2300", "2200");  // entered later, so it is the later change
  expectModes({{SalaryMode::Current, "2200"}});
}

TEST_F(SalaryHistoryTest, NewSetsTheSideValuesOfTheRecordInEffect) {
  ctx->emp.StampCompany = ctx->emp.StampDepartment = ctx->emp.StampCostCentre =
      ctx->emp.StampCategory = "NONE";
  setCompany({"MVC"}, {"1"});
  addSalary("E1", ymd(2014, 1, 1), "0", "2000", {"CODE", "NVCACCUM", "PROGRESSION_DATE"},
            {"STARTCON", money("10"), ymd(2014, 1, 1)});
  addSalary("E1", ymd(2015, 2, 1), "2000", "2100",
            {"CODE", "COMPANY", "DEPARTMENT", "COST_CENTRE", "CATEGORY", "MVP_INDICATOR",
             "MVP2000_INDICATOR", "NVCACCUM", "PROGRESSION_DATE"},
            {"ENDCON", "C1", "D1", "CC1", "CAT1", "T", "F", money("20"), ymd(2015, 1, 1)});
  addSalary("E1", ymd(2015, 3, 20), "2100", "2400", {"NVCACCUM"}, {money("30")});
  addSalary("E1", ymd(2015, 4, 20), "2400", "2600", {"NVCACCUM"}, {money("40")});

  ctx->PayCycle = "M";  // reference date: the mid date
  EXPECT_EQ(SalaryByMode(*ctx, SalaryMode::Current), money("2100"));
  EXPECT_EQ(ctx->emp.IncrementEffectiveDate, ymd(2015, 2, 1));
  EXPECT_EQ(ctx->emp.IncrementProgressionDate, ymd(2015, 1, 1));
  EXPECT_EQ(ctx->emp.StampCompany, "C1");
  EXPECT_EQ(ctx->emp.StampDepartment, "D1");
  EXPECT_EQ(ctx->emp.StampCostCentre, "CC1");
  EXPECT_EQ(ctx->emp.StampCategory, "CAT1");
  EXPECT_EQ(ctx->emp.ContractStartDate, ymd(2014, 1, 1));
  EXPECT_EQ(ctx->emp.ContractStartSalary, money("2000"));
  EXPECT_EQ(ctx->emp.ContractEndDate, ymd(2015, 2, 1));
  EXPECT_EQ(ctx->emp.ContractEndSalary, money("2000"));
  EXPECT_TRUE(ctx->emp.MvpIndicator);
  EXPECT_FALSE(ctx->emp.Mvp2000Indicator);
  // A record after the mid date but inside the period still gives its NVC.
  EXPECT_EQ(ctx->AccumulatedNvc, money("30"));

  // Other modes and a company without MVC leave the side values alone.
  ctx->AccumulatedNvc = Amount();
  ctx->emp.StampCompany = "NONE";
  SalaryByMode(*ctx, SalaryMode::LastMonth);
  EXPECT_EQ(ctx->emp.StampCompany, "NONE");
  setCompany({"MVC"}, {""});
  SalaryByMode(*ctx, SalaryMode::Current);
  EXPECT_EQ(ctx->AccumulatedNvc, Amount());
}

// The records read once start where a seek from the date of birth would: a record without a
// date sorts first and counts only for an employee without a date of birth; another employee's
// records around them are not the employee's.
TEST_F(SalaryHistoryTest, RecordsWithoutADateAndOfOtherEmployees) {
  addSalary("E0", ymd(2015, 3, 1), "9000", "9900");
  addSalary("E1", DateTime(), "1000", "1500");
  addSalary("E1", ymd(2015, 3, 20), "1500", "1800");
  addSalary("E2", ymd(2014, 1, 1), "7000", "7700");
  const SalaryRecords records(*ctx);
  ASSERT_EQ(records.records().size(), 2u);
  EXPECT_EQ(records.firstFrom(DateTime()), 0u);
  EXPECT_EQ(records.firstFrom(ymd(1980, 1, 1)), 1u);
  EXPECT_EQ(records.firstFrom(ymd(2015, 3, 21)), 2u);
  setEmployee({"DOB"}, {DateTime()});
  EXPECT_EQ(SalaryByMode(*ctx, SalaryMode::LastMonth), money("1500"));  // the undated record
  setEmployee({"DOB"}, {ymd(1980, 1, 1)});
  EXPECT_EQ(SalaryByMode(*ctx, SalaryMode::LastMonth), money("1800"));  // the first from birth
  EXPECT_EQ(SalaryByMode(*ctx, SalaryMode::LastMonth, records), money("1800"));
}

TEST_F(SalaryHistoryTest, BasicForCycleAndUnits) {
  struct Case {
    const char* name;
    const char* cycle;
    char rated;  // 'S' monthly, 'D' daily, 'H' hourly
    bool semiMonthly;
    const char* salary;
    double midPercent;
    const char* midAmount;
    const char* mHeaderBasic;  // nullptr: no "M" header
    const char* basic;
    const char* units;  // nullptr: BasicUnits unchanged
  };
  const Case cases[] = {
      {"M advance by percent", "M", 'S', true, "3000", 40, "0", nullptr, "1200", "11.5"},
      {"M advance by amount", "M", 'S', false, "3000", 0, "1000", nullptr, "1000", "11.5"},
      {"E rest after the M header", "E", 'S', true, "3000", 40, "0", "1150", "1850", "10"},
      {"E rest without the M header", "E", 'S', true, "3000", 40, "0", nullptr, "1800", "10"},
      {"E rest after the advance amount", "E", 'S', true, "3000", 0, "1000", nullptr, "2000", "10"},
      {"E whole month", "E", 'S', false, "3000", 40, "0", "1150", "3000", "21.5"},
      {"S whole month", "S", 'S', false, "3000", 0, "0", nullptr, "3000", "21.5"},
      {"B pays nothing here", "B", 'S', false, "3000", 0, "0", nullptr, "0", nullptr},
      {"M daily first half", "M", 'D', false, "80", 0, "0", nullptr, "920", "11.5"},
      {"E daily second half", "E", 'D', true, "80", 0, "0", nullptr, "800", "10"},
      {"E daily whole month", "E", 'D', false, "80", 0, "0", nullptr, "1720", "21.5"},
      {"M hourly first half", "M", 'H', false, "10.25", 0, "0", nullptr, "943", "92"},
      {"E hourly second half", "E", 'H', true, "10.25", 0, "0", nullptr, "820", "80"},
      {"E hourly whole month", "E", 'H', false, "10.25", 0, "0", nullptr, "1763", "172"},
  };
  ctx->emp.WorkDaysFirstHalf = money("11.5");
  ctx->emp.WorkDaysSecondHalf = money("10");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearTable("EMP_PROS");
    clearTable("P_HTRX");
    addSalary("E1", ymd(2014, 1, 1), "0", c.salary);
    if (c.mHeaderBasic != nullptr) {
      company.insert("P_HTRX", {"EMPCODE", "PERIOD", "CYCLE", "BASIC"},
                     {"E1", "201503", "M", money(c.mHeaderBasic)});
    }
    setEmployee({"MID_MTH_PERCENT", "MID_MTH_AMT"}, {c.midPercent, money(c.midAmount)});
    ctx->PayCycle = c.cycle;
    ctx->emp.SemiMonthly = c.semiMonthly;
    ctx->emp.MonthlyRated = c.rated == 'S';
    ctx->emp.DailyRated = c.rated == 'D';
    ctx->emp.HourlyRated = c.rated == 'H';
    ctx->emp.BasicUnits = money("-1");
    EXPECT_EQ(BasicForCycle(*ctx), money(c.basic));
    BasicUnitsForCycle(*ctx);
    EXPECT_EQ(ctx->emp.BasicUnits, money(c.units != nullptr ? c.units : "-1"));
  }
}

}  // namespace
}  // namespace kalvo::engine

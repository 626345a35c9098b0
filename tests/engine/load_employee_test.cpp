// The per-employee load: consistency and period checks, pay-group dates, pay-type settings,
// working time, ratio base, PR approval and the reset of values that a lookup misses.
#include "engine/load_employee.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "engine/compute_employee_pay.h"
#include "engine/engine_test_support.h"
#include "platform/base/error.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"

namespace kalvo::engine::testing {
namespace {

using LoadEmployeeTest = DriverFixture;

bool contains(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST_F(LoadEmployeeTest, LoadsRatesAndWorkingDaysOfTheEmployee) {
  startRun();
  selectEmployee("E1");
  LoadEmployee(*run);
  EXPECT_EQ(run->emp.CurrentSalary, Amount::parse("2600"));
  EXPECT_EQ(run->emp.DailyRate, Amount::parse("100"));    // 2,600 / 26
  EXPECT_EQ(run->emp.HourlyRate, Amount::parse("12.5"));  // 2,600 x 12 / 2,496
  EXPECT_EQ(run->emp.DailyHours, Amount::parse("8"));
  EXPECT_EQ(run->emp.WorkDaysFirstHalf, Amount::parse("15"));
  EXPECT_EQ(run->emp.WorkDaysSecondHalf, Amount::parse("16"));
  EXPECT_EQ(run->emp.WorkDaysPrevPeriod, Amount::parse("28"));
  EXPECT_EQ(run->emp.PrevPayPeriod, "201502");
  EXPECT_EQ(run->emp.PeriodYear, 2015);
  EXPECT_EQ(run->emp.PeriodMonth, 3);
  EXPECT_TRUE(run->emp.MonthlyRated);
  EXPECT_EQ(run->emp.StampCompany, "");  // the salary record has no organisation
  EXPECT_TRUE(logMessages().empty());
}

// What the previous employee left in the run's per-employee groups does not reach the next one;
// the run's settings and what steps carry on stay.
TEST_F(LoadEmployeeTest, TheLoadResetsTheEmployeeGroups) {
  startRun();
  run->emp.OtAdjustMode = 2;
  run->emp.BenefitSchemeAmount = Amount::parse("7");
  run->emp.NplBaseAmount = run->emp.RateAllowanceAmount = Amount::parse("8");
  run->emp.OtAmountTotal = run->emp.MsoWage = run->emp.NonFundWage = Amount::parse("9");
  run->emp.CpfEmployeeAmount = run->emp.PriorMonthsAwPaid = Amount::parse("10");
  run->emp.MsoAdd = run->emp.MsoAddWage = run->emp.PrStartMonthWage = Amount::parse("12");
  run->emp.PrRatio = 0.5;
  run->AccumulatedNvc = Amount::parse("11");
  selectEmployee("E1");
  LoadEmployee(*run);
  EXPECT_EQ(run->emp.OtAdjustMode, 0);
  EXPECT_EQ(run->emp.BenefitSchemeAmount, Amount());
  EXPECT_EQ(run->emp.NplBaseAmount + run->emp.RateAllowanceAmount, Amount());
  EXPECT_EQ(run->emp.OtAmountTotal + run->emp.MsoWage + run->emp.NonFundWage, Amount());
  EXPECT_EQ(run->emp.CpfEmployeeAmount + run->emp.PriorMonthsAwPaid, Amount());
  EXPECT_EQ(run->emp.MsoAdd + run->emp.MsoAddWage + run->emp.PrStartMonthWage, Amount());
  EXPECT_EQ(run->emp.PrRatio, 1.0);
  EXPECT_EQ(run->AccumulatedNvc, Amount::parse("11"));  // PAYPARA1.MVC is not set
  EXPECT_EQ(run->PayCycle, "E");
}

// A mismatched employee record would price one employee with another's salary: stop.
TEST_F(LoadEmployeeTest, Err9000StopsOnAnInconsistentRecord) {
  addEmployee("E2");
  startRun();
  selectEmployee("E1");
  run->emp.EmpCode = "E2";
  try {
    LoadEmployee(*run);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "ERR code 9000 Employee#E2 Record not consistent.");
  }
}

TEST_F(LoadEmployeeTest, Err5000PinsTheFirstPeriodOfTheRun) {
  addEmployee("E2");
  startRun();
  selectEmployee("E1");
  LoadEmployee(*run);
  selectEmployee("E2");
  run->PayPeriod = "201504";
  LoadEmployee(*run);
  EXPECT_EQ(run->PayPeriod, "201503");
  EXPECT_EQ(run->emp.PeriodEnd, ymd(2015, 3, 31));
  EXPECT_EQ(logMessages(),
            std::vector<std::string>{"ERR code 5000. Period is reset to : 201503 Employee#E2"});
}

TEST_F(LoadEmployeeTest, NoMidDateMakesOneHalf) {
  company.insert("PGRP_TRX", {"PAY_GROUP", "PERIOD", "START_DATE", "MID_DATE", "END_DATE"},
                 {"G2", "201503", ymd(2015, 3, 1), ymd(2015, 3, 1), ymd(2015, 3, 31)});
  setEmployee("E1", {"PAY_GROUP", "IS_SEMI_MTH"}, {"G2", "T"});
  for (const char* cycle : {"M", "E"}) {
    SCOPED_TRACE(cycle);
    startRun("201503", cycle);
    selectEmployee("E1");
    LoadEmployee(*run);
    EXPECT_EQ(run->emp.WorkDaysFirstHalf, Amount());
    EXPECT_EQ(run->emp.WorkDaysSecondHalf, Amount::parse("31"));
    if (std::string(cycle) == "M") {
      EXPECT_EQ(run->emp.PeriodMid, ymd(2015, 3, 31));
      EXPECT_TRUE(run->emp.SemiMonthly);
    } else {
      EXPECT_EQ(run->emp.PeriodMid, ymd(2015, 3, 1));
      EXPECT_FALSE(run->emp.SemiMonthly);
    }
  }
}

TEST_F(LoadEmployeeTest, PayTypeChoosesTheDailyHoursRow) {
  struct Case {
    const char* payType;
    const char* hours;
    bool hourly, daily, monthly;
  };
  const Case cases[] = {
      {"HRW", "7.5", true, false, false}, {"HR1", "7.5", true, false, false},
      {"D1W", "8.5", false, true, false}, {"SNW", "9", false, false, true},
      {"S", "8", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payType);
    setEmployee("E1", {"PAY_TYPE"}, {c.payType});
    startRun();
    selectEmployee("E1");
    LoadEmployee(*run);
    EXPECT_EQ(run->emp.DailyHours, Amount::parse(c.hours));
    EXPECT_EQ(run->emp.HourlyRated, c.hourly);
    EXPECT_EQ(run->emp.DailyRated, c.daily);
    EXPECT_EQ(run->emp.MonthlyRated, c.monthly);
    EXPECT_TRUE(logMessages().empty());
  }
}

TEST_F(LoadEmployeeTest, RatioBaseFromFundInitial) {
  const std::pair<const char*, int> cases[] = {{"", 12}, {"0", 12}, {"x", 12}, {"6", 6}};
  for (const auto& [text, base] : cases) {
    SCOPED_TRACE(text);
    setEmployee("E1", {"FUND_INITIAL"}, {text});
    startRun();
    selectEmployee("E1");
    LoadEmployee(*run);
    EXPECT_EQ(run->emp.RatioBase, base);
  }
}

TEST_F(LoadEmployeeTest, PrApprovedAfterThePeriodIsNotPrYet) {
  struct Case {
    const char* levy;
    DateTime approved;
    const char* expected;
  };
  const Case cases[] = {
      {"PR", ymd(2015, 4, 1), "NONE"},       {"PR_ER", ymd(2015, 4, 30), "NONE"},
      {"PR", ymd(2015, 3, 31), "PR"},        {"PR", DateTime(), "PR"},
      {"CLASS1", ymd(2015, 4, 1), "CLASS1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.levy) + " " + c.approved.isoDate());
    setEmployee("E1", {"FUND_LEVY", "PR_APPROVE_DATE"}, {c.levy, c.approved});
    startRun();
    selectEmployee("E1");
    LoadEmployee(*run);
    EXPECT_EQ(run->emp.FundLevy, c.expected);
  }
}

TEST_F(LoadEmployeeTest, InvalidHoursOrDaysStopTheEmployee) {
  struct Case {
    const char* column;
    const char* message;
  };
  const Case cases[] = {
      {"HRS_WORK_PERYEAR", " Employee : E1 Invalid Hours Worked PerYear "},
      {"DAY_WORK_PERWEEK", " Employee : E1 Invalid Days Worked Per Week"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    setEmployee("E1", {"HRS_WORK_PERYEAR", "DAY_WORK_PERWEEK"}, {2496.0, 5.5});
    setEmployee("E1", {c.column}, {0.0});
    startRun();
    selectEmployee("E1");
    try {
      LoadEmployee(*run);
      FAIL() << "no error";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    // Hours are checked before any working day is counted.
    EXPECT_EQ(run->emp.WorkDaysSecondHalf, Amount());
  }
}

// The first load of a run with a blank cycle or period (a later load takes the pinned period).
TEST_F(LoadEmployeeTest, BlankCycleOrPeriodIsRefused) {
  struct Case {
    const char* period;
    const char* cycle;
    const char* message;
  };
  const Case cases[] = {{"201503", "", "Invalid Blank Cycle!"}, {"", "E", "Invalid Blank Period!"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    startRun();
    selectEmployee("E1");
    run->PayPeriod = c.period;
    run->PayCycle = c.cycle;
    try {
      LoadEmployee(*run);
      FAIL() << "no error";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  EXPECT_TRUE(logMessages().empty());
}

// The second employee's lookups miss: nothing of the first employee may stay.
TEST_F(LoadEmployeeTest, MissedLookupsDoNotKeepThePreviousEmployeesValues) {
  addEmployee("E2", {"PAY_TYPE"}, {"XX"});
  startRun();
  selectEmployee("E1");
  LoadEmployee(*run);
  ASSERT_EQ(run->emp.DailyHours, Amount::parse("8"));
  selectEmployee("E2");
  LoadEmployee(*run);
  EXPECT_EQ(run->emp.DailyHours, Amount());
  EXPECT_TRUE(contains(logMessages(), "Employee# E2 PayType : XX Hour not found !"));
}

// Without its pay-group period nothing of the employee can be priced (neither the salary in
// effect nor the working days): after the message the employee is not computed, and neither the
// previous employee's dates nor empty ones are used.
TEST_F(LoadEmployeeTest, PayGroupWithoutThePeriodStopsTheEmployee) {
  addEmployee("E2", {"PAY_GROUP"}, {"NOPE"});
  company.insert("EMP_PROS", {"EMP_CODE", "PAY_EFFECTIVE_DATE", "NEW_SALARY", "OLD_SALARY"},
                 {"E2", ymd(2015, 1, 1), Amount::parse("3000"), Amount::parse("2600")});
  addHeader("E2", "E", "3000");
  startRun();
  selectEmployee("E1");
  LoadEmployee(*run);
  selectEmployee("E2");
  try {
    ComputeEmployeePay(*run);
    FAIL() << "E2 was computed";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(),
                 "Employee# E2: pay group NOPE has no period 201503, so the employee is not "
                 "computed.");
  }
  EXPECT_EQ(ui.texts("message"), std::vector<std::string>{"Warning , Pay Group NOPEnot defined !"});
  EXPECT_EQ(headerAmount("E2", "E", "DAILY_RATE"), Amount());
  EXPECT_TRUE(logMessages().empty());
}

TEST_F(LoadEmployeeTest, MissingCompanyYearIsShownAndItsOptionsAreNotTaken) {
  setCompany({"CODE5"}, {"6"});
  company.insert("PGRP_TRX", {"PAY_GROUP", "PERIOD", "START_DATE", "MID_DATE", "END_DATE"},
                 {"G1", "201601", ymd(2016, 1, 1), ymd(2016, 1, 15), ymd(2016, 1, 31)});
  startRun("201601", "E");  // no 2016 row: the company parameters stay on 2015
  selectEmployee("E1");
  LoadEmployee(*run);
  EXPECT_TRUE(contains(ui.texts("message"), "Database Year not defined yet !"));
  EXPECT_EQ(run->emp.RateDecimals, 2);  // 2015's CODE5 "6" is not 2016's
}

TEST_F(LoadEmployeeTest, RatioFactorMissingForCodeA) {
  setEmployee("E1", {"NPLRATE_FMLR_CODE", "IS_CP22A_OLD"}, {"A", "W1"});
  startRun();
  selectEmployee("E1");
  LoadEmployee(*run);
  EXPECT_EQ(logMessages(),
            (std::vector<std::string>{"Year :  Employee : E1 Work code : W1 undefined !",
                                      "Year :  Employee : E1 Work code : W1 zero value!"}));
}

// A kept load gives the next load of the same employee, period and cycle the values a load gives,
// once; another user's change before that load, other loads and a load after the keeper is gone
// read again, and a load that logged is not kept, so the next load logs again.
TEST_F(LoadEmployeeTest, AKeptLoadStandsForTheNextLoadOfTheEmployeeOnce) {
  addEmployee("E2", {"NPLRATE_FMLR_CODE", "IS_CP22A_OLD"}, {"A", "W1"});
  startRun();
  selectEmployee("E1");
  std::optional<KeptEmployeeLoad> kept(std::in_place, *run);
  const Amount salary = run->emp.CurrentSalary, daily = run->emp.DailyRate;
  ASSERT_GT(salary, Amount());
  // What the computation changes after the load is put back by the next load.
  run->emp.CurrentSalary = run->emp.DailyRate = run->emp.WorkDaysPrevPeriod = Amount::parse("1");
  run->emp.RateFormat = "x";
  LoadEmployee(*run);
  EXPECT_EQ(run->emp.CurrentSalary, salary);
  EXPECT_EQ(run->emp.DailyRate, daily);
  EXPECT_EQ(run->emp.WorkDaysPrevPeriod, Amount::parse("28"));
  EXPECT_EQ(run->emp.RateFormat, "0.00");

  // Another user's new salary record, committed before the next load's transaction begins.
  kept.emplace(*run);
  {
    auto otherUser = db::Connection::open(company.target());
    db::Query insert(*otherUser,
                     "INSERT INTO EMP_PROS (EMP_CODE, PAY_EFFECTIVE_DATE, NEW_SALARY, OLD_SALARY) "
                     "VALUES ('E1', :D, :NEW, :OLD)");
    insert.setParam("D", ymd(2015, 3, 1));
    insert.setParam("NEW", Amount::parse("5200"));
    insert.setParam("OLD", Amount::parse("2600"));
    insert.execute();
  }
  {
    db::Transaction transaction(company.conn());
    LoadEmployee(*run);
    transaction.commit();
  }
  EXPECT_EQ(run->emp.CurrentSalary, Amount::parse("5200"));

  // Another employee's load, and a load after the keeper is gone, read again.
  kept.emplace(*run);
  selectEmployee("E2");
  LoadEmployee(*run);
  EXPECT_TRUE(contains(logMessages(), "Year :  Employee : E2 Work code : W1 undefined !"));
  selectEmployee("E1");
  kept.emplace(*run);
  kept.reset();
  run->emp.CurrentSalary = Amount();
  LoadEmployee(*run);
  EXPECT_EQ(run->emp.CurrentSalary, Amount::parse("5200"));

  // E2's load logs its missing ratio factor and calendar: the next load logs them again.
  selectEmployee("E2");
  const size_t logged = logMessages().size();
  kept.emplace(*run);
  const size_t rows = logMessages().size() - logged;
  ASSERT_GT(rows, 0u);
  LoadEmployee(*run);
  EXPECT_EQ(logMessages().size(), logged + 2 * rows);
}

// OtOnCurrentSalary: the overtime rate takes the current salary unless the salary changed in the
// period or in the two months before it. E1's records start on 1 January 2014.
TEST_F(LoadEmployeeTest, OvertimeTakesTheCurrentSalaryWithoutARecentChange) {
  struct Case {
    const char* name;
    std::optional<DateTime> change;
    bool expected;
  };
  const Case cases[] = {
      {"no change since 2014", std::nullopt, true},
      {"change inside the period", ymd(2015, 3, 10), false},
      {"change on the period end", ymd(2015, 3, 31), false},
      {"change after the period", ymd(2015, 4, 1), true},
      {"change two months before", ymd(2015, 1, 15), false},
      {"change three months before", ymd(2014, 12, 31), true},
  };
  // First with E1's records last in the table, then with another employee's records after them.
  for (bool otherEmployeeAfter : {false, true}) {
    if (otherEmployeeAfter) addEmployee("E2");
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (otherEmployeeAfter ? ", E2 after" : ""));
      if (c.change) {
        company.insert("EMP_PROS", {"EMP_CODE", "PAY_EFFECTIVE_DATE", "OLD_SALARY", "NEW_SALARY"},
                       {"E1", *c.change, Amount::parse("2600"), Amount::parse("2600")});
      }
      startRun();
      selectEmployee("E1");
      run->emp.OtOnCurrentSalary = !c.expected;
      LoadEmployee(*run);
      EXPECT_EQ(run->emp.OtOnCurrentSalary, c.expected);
      if (c.change) {
        db::Table pros(company.conn(), "EMP_PROS");
        pros.open();
        ASSERT_TRUE(pros.locate({"EMP_CODE", "PAY_EFFECTIVE_DATE"}, {"E1", *c.change}));
        pros.remove();
      }
    }
  }
}

TEST_F(LoadEmployeeTest, OtBaseSalaryFollowsCompanyCode1) {
  company.insert("EMP_PROS", {"EMP_CODE", "PAY_EFFECTIVE_DATE", "OLD_SALARY", "NEW_SALARY"},
                 {"E1", ymd(2015, 2, 20), Amount::parse("2600"), Amount::parse("2700")});
  company.insert("EMP_PROS", {"EMP_CODE", "PAY_EFFECTIVE_DATE", "OLD_SALARY", "NEW_SALARY"},
                 {"E1", ymd(2015, 3, 10), Amount::parse("2750"), Amount::parse("3000")});
  const std::pair<const char*, const char*> cases[] = {
      {"R", "2700"},  // last month's salary
      {"F", "2750"},  // the salary before the period's change
      {"", "0"},
  };
  for (const auto& [code1, expected] : cases) {
    SCOPED_TRACE(code1);
    setCompany({"CODE1"}, {code1});
    startRun();
    selectEmployee("E1");
    run->emp.OtBaseSalary = Amount::parse("1");
    LoadEmployee(*run);
    EXPECT_EQ(run->emp.OtBaseSalary, Amount::parse(expected));
    EXPECT_EQ(run->emp.LastMonthSalary, Amount::parse("2700"));
    EXPECT_EQ(run->emp.CurrentSalary, Amount::parse("3000"));
  }
}

// The rates of the previous period's computed lines are read for the mid- and end-month runs.
TEST_F(LoadEmployeeTest, PreviousPeriodRatesOnlyForMidAndEndMonthRuns) {
  for (const char* cycle : {"M", "E", "S"}) {
    company.insert("P_DTRXAS", {"PERIOD", "CYCLE", "EMPCODE", "ABSENT_TYPE", "RATE"},
                   {"201502", cycle, "E1", "Absent-C", Amount::parse("91")});
    company.insert("P_DTRXNH", {"PERIOD", "CYCLE", "EMPCODE", "NPL_HOUR_TYPE", "RATE"},
                   {"201502", cycle, "E1", "NPL Hr-C", Amount::parse("11.5")});
    company.insert("P_DTRXND", {"PERIOD", "CYCLE", "EMPCODE", "NPL_DAY_TYPE", "RATE"},
                   {"201502", cycle, "E1", "NPL Day-C", Amount::parse("92")});
  }
  for (const char* cycle : {"M", "E", "S"}) {
    SCOPED_TRACE(cycle);
    const bool read = std::string(cycle) != "S";
    startRun("201503", cycle);
    selectEmployee("E1");
    run->emp.PrevAbsentRate = run->emp.PrevNplHourRate = run->emp.PrevNplDayRate =
        Amount::parse("1");
    LoadEmployee(*run);
    EXPECT_EQ(run->emp.PrevAbsentRate, read ? Amount::parse("91") : Amount());
    EXPECT_EQ(run->emp.PrevNplHourRate, read ? Amount::parse("11.5") : Amount());
    EXPECT_EQ(run->emp.PrevNplDayRate, read ? Amount::parse("92") : Amount());
  }
}

// The employment status of the missing-header road, rule by rule (period 1-15-31 March).
TEST(EmploymentStatusTest, RulesInOrder) {
  const DateTime s = ymd(2015, 3, 1), m = ymd(2015, 3, 15), e = ymd(2015, 3, 31);
  const DateTime none;
  struct Case {
    const char* name;
    const char* cycle;
    bool semi;
    DateTime terminated, hired, lastPaid;
    const char* status;
  };
  const Case cases[] = {
      {"semi E terminated first half, paid second", "E", true, ymd(2015, 3, 10), ymd(2010, 1, 1),
       ymd(2015, 3, 20), "NT"},
      {"terminated before, paid in period", "E", false, ymd(2015, 2, 28), ymd(2010, 1, 1),
       ymd(2015, 3, 1), "NT"},
      {"terminated before, no payment in period", "E", false, ymd(2015, 2, 28), ymd(2010, 1, 1),
       none, "T"},
      {"cycle M hired after mid", "M", false, none, ymd(2015, 3, 16), none, "NA"},
      {"cycle M hired on mid", "M", false, none, ymd(2015, 3, 15), none, "C"},
      {"hired after end", "E", false, none, ymd(2015, 4, 1), none, "NA"},
      {"terminated on the start", "E", false, ymd(2015, 3, 1), ymd(2010, 1, 1), none, "M"},
      {"terminated on mid", "E", false, ymd(2015, 3, 15), ymd(2010, 1, 1), none, "M"},
      {"hired on the end", "E", false, none, ymd(2015, 3, 31), none, "C"},
      {"hired in period, cycle E", "E", false, none, ymd(2015, 3, 20), none, "C"},
      {"terminated second half", "E", false, ymd(2015, 3, 20), ymd(2010, 1, 1), none, "N"},
      {"long employed", "E", false, none, ymd(2010, 1, 1), none, "N"},
      {"not semi: first rule off", "E", false, ymd(2015, 3, 10), ymd(2010, 1, 1), ymd(2015, 3, 20),
       "M"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EmploymentStatus(c.cycle, c.semi, s, m, e, c.terminated, c.hired, c.lastPaid),
              c.status);
  }
}

TEST_F(LoadEmployeeTest, EmploymentStatusReadsTheEmployeeRecord) {
  setEmployee("E1", {"HIRED_DATE"}, {ymd(2015, 3, 10)});
  startRun();
  selectEmployee("E1");
  LoadEmployee(*run);
  EXPECT_EQ(GetEmploymentStatus(*run), "C");
}

}  // namespace
}  // namespace kalvo::engine::testing

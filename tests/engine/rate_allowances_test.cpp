// Day- and hour-rated allowances: the P_DTRXLV line of "%" and "&" items by pay type, the group
// shift average and its months, and the detail cursors of the group computation.
#include "engine/rules/rate_allowances.h"

#include <gtest/gtest.h>

#include "engine/compute_employee_pay.h"
#include "engine/engine_test_support.h"
#include "engine/load_employee.h"
#include "support/values.h"

namespace kalvo::engine::testing {
namespace {

using test::money;

struct LineFigures {
  Amount dailyRate, hourlyRate, dailyAmount, hourlyAmount, amount;
};

class RateAllowanceTest : public DriverFixture {
 protected:
  // The pay code's day divisor (IS_GROSS_RATEPAY); before startRun.
  void addPayCode(const std::string& code, const std::string& divisor, const char* isGrp = "F") {
    company.insert("ALLOWNCE", {"ALLOW_CODE", "YEAR", "IS_GROSS_RATEPAY", "IS_GRP"},
                   {code, "2015", divisor, isGrp});
  }
  void addLine(const std::string& emp, const std::string& code, double days, double hours,
               const std::string& type) {
    company.insert("P_DTRXLV",
                   {"PERIOD", "CYCLE", "EMPCODE", "ALLW_DED_CODE", "ID", "DAY", "HOUR", "TYPE"},
                   {"201503", "E", emp, code, int64_t{1}, days, hours, type});
  }
  // One shift at the amount's rate, so that the allowance pass prices it at the same amount.
  void addShift(const std::string& emp, const std::string& period, const std::string& cycle,
                int64_t status, const char* amount) {
    company.insert(
        "P_DTRXSF",
        {"PERIOD", "CYCLE", "EMPCODE", "SHIFT_STATUS", "SHIFT_NO", "SHIFT_RATE", "SHIFTAMT"},
        {period, cycle, emp, status, 1.0, money(amount).toDouble(), money(amount)});
  }
  // Shift status 1 counts as group pay, status 2 does not.
  void addShiftSetup() {
    company.insert("PPARA_SF", {"YEAR", "SHIFT_STATUS", "SHIFT_DESC", "IS_GRP"},
                   {"2015", int64_t{1}, "NIGHT", "T"});
    company.insert("PPARA_SF", {"YEAR", "SHIFT_STATUS", "SHIFT_DESC", "IS_GRP"},
                   {"2015", int64_t{2}, "EVENING", "F"});
  }
  void load(const std::string& emp) {
    selectEmployee(emp);
    LoadEmployee(*run);
  }
  void price(const std::string& code) {
    run->emp.CurrentPayCode = code;
    ComputeRateAllowance(*run);
  }
  LineFigures line(const std::string& emp, const std::string& code) {
    db::Table t(company.conn(), "P_DTRXLV");
    t.setIndex("PERIOD;CYCLE;EMPCODE;ALLW_DED_CODE");
    t.open();
    EXPECT_TRUE(t.findKey({"201503", "E", emp, code})) << emp << " " << code;
    return {t.field("DAILYRATE").asAmount(), t.field("HOURLYRATE").asAmount(),
            t.field("DAILYAMT").asAmount(), t.field("HOURLYAMT").asAmount(),
            t.field("AMOUNT").asAmount()};
  }
};

// "%" items by pay type: the monthly-rated employee's salary over the divisor, the daily-rated
// employee's daily salary and the hourly-rated employee's day of hours, semi-monthly or not.
TEST_F(RateAllowanceTest, PercentItemsByPayType) {
  struct Case {
    const char* emp;
    const char* payType;
    const char* semi;
    const char* salary;
    double days, hours;
    const char* type;
    LineFigures expected;
  };
  // clang-format off
  const Case cases[] = {
      // 2,600.00 / 26 and 2,600.00 x 12 / 2,080: 200.00 + 60.00.
      {"M1", "S", "F", "2600", 2, 4, "C",
       {money("100"), money("15"), money("200"), money("60"), money("260")}},
      // Daily-rated, semi-monthly or not: the daily salary (not 80.00 / 26 + 80.00 = 83.08);
      // 80.00 / 8.5 hours.
      {"D1", "D1", "T", "80", 1, 2, "C",
       {money("80"), money("9.41"), money("80"), money("18.82"), money("98.82")}},
      {"D2", "D1", "F", "80", 1, 2, "",
       {money("80"), money("9.41"), money("80"), money("18.82"), money("98.82")}},
      // Hourly-rated, semi-monthly or not: 7.5 hours a day, the hourly salary as the hour rate.
      {"H1", "HR1", "T", "12.34", 1, 2, "",
       {money("92.55"), money("12.34"), money("92.55"), money("24.68"), money("117.23")}},
      {"H2", "HR1", "F", "12", 1, 2, "C",
       {money("90"), money("12"), money("90"), money("24"), money("114")}},
  };
  // clang-format on
  addPayCode("%DAY", "3");
  for (const Case& c : cases) {
    addEmployee(c.emp, {"PAY_TYPE", "IS_SEMI_MTH", "HRS_WORK_PERYEAR"}, {c.payType, c.semi, 2080.0},
                c.salary);
    addLine(c.emp, "%DAY", c.days, c.hours, c.type);
  }
  startRun();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.emp);
    load(c.emp);
    price("%DAY");
    const LineFigures got = line(c.emp, "%DAY");
    EXPECT_EQ(got.dailyRate, c.expected.dailyRate);
    EXPECT_EQ(got.hourlyRate, c.expected.hourlyRate);
    EXPECT_EQ(got.dailyAmount, c.expected.dailyAmount);
    EXPECT_EQ(got.hourlyAmount, c.expected.hourlyAmount);
    EXPECT_EQ(got.amount, c.expected.amount);
  }
}

// Divisor "1" of a monthly-rated employee keeps the rate to four decimals; a pay code without
// setup divides by 24; a missing line is created with no days, so the amount is 0.
TEST_F(RateAllowanceTest, DivisorCodesAndMissingLine) {
  addPayCode("%WD", "1");
  addLine("E1", "%WD", 2, 0, "C");
  addLine("E1", "%NOSET", 1, 0, "C");
  startRun();
  load("E1");
  run->emp.WorkDaysFirstHalf = money("10.5");
  run->emp.WorkDaysSecondHalf = money("11");
  price("%WD");
  EXPECT_EQ(line("E1", "%WD").dailyRate, money("120.9302"));
  EXPECT_EQ(line("E1", "%WD").dailyAmount, money("241.86"));
  price("%NOSET");
  EXPECT_EQ(line("E1", "%NOSET").dailyRate, money("108.33"));
  price("%NEW");
  EXPECT_EQ(line("E1", "%NEW").dailyRate, money("108.33"));
  EXPECT_EQ(line("E1", "%NEW").amount, Amount());
}

// The dispatcher prices the "%" item and copies the line's amount into the pay item.
TEST_F(RateAllowanceTest, DispatcherCopiesTheLineAmount) {
  addPayCode("%DAY", "3");
  setEmployee("E1", {"HRS_WORK_PERYEAR"}, {2080.0});
  addHeader("E1", "E", "2600");
  addItem("E1", "E", "%DAY", "0");
  addLine("E1", "%DAY", 2, 4, "C");
  startRun();
  selectEmployee("E1");
  ComputeEmployeePay(*run);
  EXPECT_EQ(itemAmount("E1", "E", "%DAY"), money("260"));
}

// "&": the group extra (here the average group shift pay of the earlier months) joins the salary
// in both rates.
TEST_F(RateAllowanceTest, GroupItemAddsTheShiftAverage) {
  addPayCode("&DAY", "3");
  addShiftSetup();
  setCompany({"SHF_AVG_MTH"}, {int64_t{2}});
  setEmployee("E1", {"HRS_WORK_PERYEAR"}, {2080.0});
  addShift("E1", "201502", "E", 1, "260");
  addShift("E1", "201501", "E", 2, "999");  // not group pay: a month without pay
  addLine("E1", "&DAY", 1, 1, "C");
  startRun();
  load("E1");
  price("&DAY");
  // (2,600.00 + 260.00) / 26 and 2,860.00 x 12 / 2,080.
  const LineFigures got = line("E1", "&DAY");
  EXPECT_EQ(got.dailyRate, money("110"));
  EXPECT_EQ(got.hourlyRate, money("16.5"));
  EXPECT_EQ(got.amount, money("126.5"));
}

// The months of the average: back from the month before the period across the year end, months
// without group pay left out of the average, and every cycle of a month counted.
TEST_F(RateAllowanceTest, ShiftAverageOverEarlierMonths) {
  addShiftSetup();
  setCompany({"SHF_AVG_MTH"}, {int64_t{3}});
  addShift("E1", "201412", "E", 1, "30");
  addShift("E1", "201411", "E", 2, "50");
  addShift("E1", "201410", "E", 1, "60");
  addShift("E1", "201410", "M", 1, "10");
  addShift("E1", "201409", "E", 1, "500");  // outside the window
  addShift("E2", "201412", "E", 1, "700");  // another employee
  startRun();
  selectEmployee("E1");
  run->emp.PeriodYear = 2015;
  run->emp.PeriodMonth = 1;
  EXPECT_EQ(ShiftAverage(*run), money("50"));
  const std::array<Amount, 6> months = {money("30"), Amount(), money("70")};
  EXPECT_EQ(run->emp.GroupShiftMonths, months);
  EXPECT_TRUE(logMessages().empty());
}

// More months than the six slots: the average covers all of them, the slots keep the latest six
// and nothing else is written; the cap is logged once for the employee.
TEST_F(RateAllowanceTest, ShiftAverageOverMoreThanSixMonths) {
  addShiftSetup();
  setCompany({"SHF_AVG_MTH"}, {int64_t{8}});
  for (int m = 1; m <= 8; ++m) {
    addShift("E1", "2014" + std::string(m < 10 ? "0" : "") + std::to_string(m), "E", 1,
             std::to_string(10 * (9 - m)).c_str());
  }
  startRun();
  load("E1");
  run->emp.PeriodYear = 2014;
  run->emp.PeriodMonth = 9;
  EXPECT_EQ(ShiftAverage(*run), money("45"));  // (10 + 20 + ... + 80) / 8
  const std::array<Amount, 6> months = {money("10"), money("20"), money("30"),
                                        money("40"), money("50"), money("60")};
  EXPECT_EQ(run->emp.GroupShiftMonths, months);
  (void)ShiftAverage(*run);
  EXPECT_EQ(logMessages().size(), 1u);
}

// Without an averaging window: the current header's group shift pay; the header's other cursors
// and the shift lines stand where they stood after the group rate is worked out.
TEST_F(RateAllowanceTest, CurrentCycleShiftsAndCursorsKeptByTheGroupRate) {
  addShiftSetup();
  addHeader("E1", "E", "2600");
  addItem("E1", "E", "A1", "10");
  addItem("E1", "E", "A2", "20");
  addItem("E1", "E", "A3", "30");
  addShift("E1", "201503", "E", 1, "40");
  addShift("E1", "201503", "E", 2, "90");
  addShift("E1", "201502", "E", 1, "500");  // an earlier month
  startRun();
  load("E1");
  ASSERT_TRUE(mod->TableEmployeeHTRX.findKey({"201503", "E", "E1"}));
  db::Table& items = mod->TablePayTrxAllowance;
  db::Table& shifts = mod->TablePayTrxShf;
  items.first();
  items.next();
  shifts.first();
  shifts.next();
  run->emp.CurrentPayCode = "A2";
  (void)AllowanceDailyRate(*run, AllowanceRateKind::Group);
  EXPECT_EQ(run->emp.GroupShiftMonths[0], money("40"));
  EXPECT_EQ(run->emp.RateAllowanceAmount, money("40"));
  EXPECT_EQ(items.field("ALLW_DED_CODE").asString(), "A2");
  EXPECT_EQ(shifts.field("SHIFT_STATUS").asInt(), 2);
}

TEST_F(RateAllowanceTest, GroupAllowanceTwoPeriodsBack) {
  company.insert("YTDEMPL", {"EMPCODE", "PERIOD", "CYCLE", "GRP_ALLOWANCE"},
                 {"E1", "201501", "E", money("150")});
  company.insert("YTDEMPL", {"EMPCODE", "PERIOD", "CYCLE", "GRP_ALLOWANCE"},
                 {"E1", "201501", "M", money("999")});
  startRun();
  selectEmployee("E1");
  EXPECT_EQ(GroupAllowanceTwoBack(*run), money("150"));
  selectEmployee("E1");
  run->emp.EmpCode = "E2";
  EXPECT_EQ(GroupAllowanceTwoBack(*run), Amount());
}

}  // namespace
}  // namespace kalvo::engine::testing

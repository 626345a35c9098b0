// Overtime and shift pay: the hours ceiling and the pay item for the cut hours, the overtime
// rates by salary rule, pay type and ceiling basis, and the shift amounts.
#include "engine/rules/overtime_shift.h"

#include <gtest/gtest.h>

#include "engine/compute_employee_pay.h"
#include "engine/pay_rules_support.h"
#include "engine/round_util.h"
#include "engine/rules/allowance_pass.h"
#include "platform/base/error.h"
#include "platform/base/format.h"

namespace kalvo::engine::testing {
namespace {

class OvertimeTest : public PayRuleFixture {
 protected:
  OvertimeTest() {
    setEmployee("E1", {"HRS_WORK_PERYEAR"}, {2288.0});
    setCompany({"OT_CEILING_BASIC"}, {"0"});
    addOtType("2", 1.5);
    addOtType("3", 2.0);
    addHeader("E1", "E", "2600");
  }

  Amount ot(const std::string& type, const char* column, const std::string& cycle = "E") {
    return rowValue("P_DTRXOT", {"CYCLE", "EMPCODE", "OTTYPE"}, {cycle, "E1", type}, column)
        .toAmount();
  }
  bool hasOtAllowance() {
    return hasRow("P_DTRXAW", {"CYCLE", "EMPCODE", "ALLW_DED_CODE"}, {"E", "E1", "OTALLW"});
  }

  // The steps of the driver from the ceiling to the overtime allowance.
  void computeWithCeiling() {
    load("E1");
    CapOvertimeHours(*run);
    run->emp.AddToFundWages = true;
    RunAllowancePass(*run, AllowancePassMode::Normal);
    ComputeOvertime(*run);
    PostOtAllowance(*run);
  }
};

// 10 hours in the "M" cycle and 40 + 30 in "E" are 8 above a ceiling of 72: the highest type
// gives them up and they are paid as "OTALLW" at type 3's rate.
TEST_F(OvertimeTest, HoursAboveTheCeilingArePaidAsOtAllowance) {
  setCompany({"OT_HRS_CEILING"}, {72.0});
  addOtLine("E1", "M", "2", 10, "0");
  addOtLine("E1", "E", "2", 40, "0");
  addOtLine("E1", "E", "3", 30, "27.27");
  startRun();
  computeWithCeiling();

  EXPECT_EQ(run->emp.OtHoursCeiling, money("72"));
  ASSERT_EQ(run->emp.CappedOtCount, 1);
  EXPECT_EQ(run->emp.CappedOtTypes[0], money("3"));
  EXPECT_EQ(run->emp.CappedOtHours[0], money("8"));
  EXPECT_EQ(ot("3", "OTHRS"), money("22"));
  EXPECT_EQ(ot("2", "OTHRS", "M"), money("10"));  // other cycles are never cut
  EXPECT_EQ(ot("2", "OTRATE"), money("20.45"));   // 1.5 x 12 x 2,600 / 2,288
  EXPECT_EQ(ot("2", "OTAMT"), money("818"));
  EXPECT_EQ(ot("3", "OTRATE"), money("27.27"));
  EXPECT_EQ(ot("3", "OTAMT"), money("599.94"));
  EXPECT_EQ(run->emp.OtAmountTotal, money("1417.94"));
  EXPECT_EQ(itemAmount("E1", "E", "OTALLW"), money("218.16"));
  EXPECT_TRUE(logMessages().empty());
}

// Through the driver: the ceiling, the overtime allowance after this computation's rates, and
// each shift and rest-day line counted once in the wage sums although the allowance pass runs
// more than once.
TEST_F(OvertimeTest, TheDriverPaysCutHoursAndCountsEachLineOnce) {
  setCompany({"OT_HRS_CEILING", "CODE12", "IS_PREMIUM_GRP"}, {72.0, "3", "T"});
  addPayCode("OTALLW", {"IS_FUND", "IS_PCB"}, {"O", "T"});
  addShiftStatus(1, 12.5, {"IS_SOCSO", "IS_FUND"}, {"T", "O"});
  addShiftLine("E1", "E", 1, 3, 0);
  company.insert("P_DTRXRD", {"PERIOD", "CYCLE", "EMPCODE", "RESTDAY_TYPE", "FREQUENCY"},
                 {"201503", "E", "E1", "1.0D Day", 1.0});
  addOtLine("E1", "M", "2", 10, "0");
  addOtLine("E1", "E", "2", 40, "0");
  addOtLine("E1", "E", "3", 30, "0");  // no rate yet: this computation's is used
  joinMsoFund("E1");
  startRun();
  selectEmployee("E1");
  ComputeEmployeePay(*run);
  EXPECT_EQ(ot("3", "OTHRS"), money("22"));
  EXPECT_EQ(itemAmount("E1", "E", "OTALLW"), money("218.16"));
  EXPECT_EQ(run->emp.OtAmountTotal, money("1417.94"));
  EXPECT_EQ(run->emp.ShiftTotal, money("37.50"));
  EXPECT_EQ(run->emp.RestDayTotal, money("100"));
  // Basic 2,600.00 + the shift line 37.50 + the rest day 100.00 + "OTALLW" 218.16.
  EXPECT_EQ(run->emp.MsoWage, money("2955.66"));
  EXPECT_EQ(run->emp.CpfOrdinaryWage, money("2855.66"));
  EXPECT_TRUE(logMessages().empty());
}

TEST_F(OvertimeTest, CutsComeOffTheHighestTypesFirst) {
  setCompany({"OT_HRS_CEILING"}, {47.0});
  addOtLine("E1", "M", "2", 10, "0");
  addOtLine("E1", "E", "2", 40, "0");
  addOtLine("E1", "E", "3", 5, "0");
  startRun();
  computeWithCeiling();
  ASSERT_EQ(run->emp.CappedOtCount, 2);
  EXPECT_EQ(run->emp.CappedOtTypes[0], money("3"));
  EXPECT_EQ(run->emp.CappedOtHours[0], money("5"));
  EXPECT_EQ(run->emp.CappedOtTypes[1], money("2"));
  EXPECT_EQ(run->emp.CappedOtHours[1], money("3"));
  EXPECT_EQ(ot("3", "OTHRS"), Amount());
  EXPECT_EQ(ot("2", "OTHRS"), money("37"));
  // 5 x 27.27 + 3 x 20.45
  EXPECT_EQ(itemAmount("E1", "E", "OTALLW"), money("197.70"));
}

// The stored rate of a row may be last computation's (here a wrong 99.99); the cut hours are paid
// at the rate this computation sets, and the pay item's change reaches the wage sums.
TEST_F(OvertimeTest, CutHoursArePricedAtThisComputationsRate) {
  setCompany({"OT_HRS_CEILING"}, {72.0});
  addPayCode("OTALLW", {"IS_FUND", "IS_PCB"}, {"O", "T"});
  addOtLine("E1", "M", "2", 10, "0");
  addOtLine("E1", "E", "2", 40, "0");
  addOtLine("E1", "E", "3", 30, "99.99");
  addItem("E1", "E", "OTALLW", "799.92");  // 8 x 99.99, written by an earlier computation
  startRun();
  computeWithCeiling();
  EXPECT_EQ(itemAmount("E1", "E", "OTALLW"), money("218.16"));
  // The pass counted 799.92; the repriced item counts 218.16 instead.
  EXPECT_EQ(run->emp.MsoWage, money("218.16"));
  EXPECT_EQ(run->emp.CpfOrdinaryWage, money("218.16"));
}

TEST_F(OvertimeTest, OtAllowanceFollowsTheHoursBackUnderTheCeiling) {
  {
    SCOPED_TRACE("total equal to the ceiling: nothing cut, no item");
    setCompany({"OT_HRS_CEILING"}, {70.0});
    addOtLine("E1", "E", "2", 40, "0");
    addOtLine("E1", "E", "3", 30, "27.27");
    startRun();
    computeWithCeiling();
    EXPECT_EQ(run->emp.CappedOtCount, 0);
    EXPECT_EQ(ot("3", "OTHRS"), money("30"));
    EXPECT_FALSE(hasOtAllowance());
  }
  {
    SCOPED_TRACE("an earlier item is set to 0");
    addItem("E1", "E", "OTALLW", "218.16");
    startRun();
    computeWithCeiling();
    EXPECT_EQ(itemAmount("E1", "E", "OTALLW"), Amount());
  }
}

// A type whose rate comes out 0 cannot pay its cut hours: they are logged, not dropped silently.
TEST_F(OvertimeTest, CutHoursWithoutARateAreLogged) {
  setCompany({"OT_HRS_CEILING"}, {60.0});
  addOtType("4", 0.0);
  addOtLine("E1", "E", "2", 40, "0");
  addOtLine("E1", "E", "4", 30, "12.00");
  startRun();
  computeWithCeiling();
  EXPECT_EQ(ot("4", "OTHRS"), money("20"));
  EXPECT_EQ(ot("4", "OTRATE"), Amount());  // type 4 has no factor: rate and amount 0
  EXPECT_FALSE(hasOtAllowance());
  EXPECT_EQ(logMessages(),
            std::vector<std::string>{"Employee# E1 Overtime type [4] 10.00 hours above the OT "
                                     "ceiling not paid: overtime rate is 0 !"});
}

// Every type that is to lose hours is checked before the first row is cut.
TEST_F(OvertimeTest, ANonNumericOtTypeStopsBeforeAnyHoursAreCut) {
  setCompany({"OT_HRS_CEILING"}, {5.0});
  addOtLine("E1", "E", "#", 30, "0");
  addOtLine("E1", "E", "3", 10, "0");
  startRun();
  load("E1");
  try {
    CapOvertimeHours(*run);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(),
                 "Employee# E1 Overtime type [#] is not a number: its hours above the OT ceiling "
                 "cannot be cut.");
  }
  EXPECT_EQ(ot("3", "OTHRS"), money("10"));
  EXPECT_EQ(ot("#", "OTHRS"), money("30"));
}

// A row of OT type 0 is a cut like any other, not the end of the list.
TEST_F(OvertimeTest, OtTypeZeroIsPaidLikeTheOthers) {
  setCompany({"OT_HRS_CEILING"}, {10.0});
  addOtType("0", 1.0);
  addOtLine("E1", "E", "0", 20, "0");
  startRun();
  computeWithCeiling();
  ASSERT_EQ(run->emp.CappedOtCount, 1);
  EXPECT_EQ(run->emp.CappedOtTypes[0], Amount());
  // 10 hours at 1 x 12 x 2,600 / 2,288 = 13.64
  EXPECT_EQ(itemAmount("E1", "E", "OTALLW"), money("136.40"));
}

struct RateCase {
  const char* name;
  const char* payType;
  const char* salary;
  const char* basis;  // PAYPARA1.OT_CEILING_BASIC
  double maximum, minimum;
  const char* code5;
  const char* classification;  // with an OTCEILING row "3" of FIXRATE 10
  double sdfMinimum;
  const char* rate;  // OTRATE of type 2 (factor 1.5)
};

TEST_F(OvertimeTest, OvertimeRateByPayTypeAndCeilingBasis) {
  const RateCase cases[] = {
      {"basis 0: salary + wage", "S", "2600", "0", 0, 0, "", "", 0, "20.45"},
      {"basis 1 capped at the maximum", "S", "2600", "1", 2000, 1000, "", "", 0, "15.73"},
      {"basis 1 raised to the minimum", "S", "800", "1", 2000, 1000, "", "", 0, "7.87"},
      {"basis 1 with maximum 0", "S", "2600", "1", 0, 0, "", "", 0, "0"},
      {"basis 2: the salary alone", "S", "2600", "2", 2000, 0, "", "", 0, "15.73"},
      {"unknown basis", "S", "2600", "F", 0, 0, "", "", 0, "0"},
      {"six rate decimals", "S", "2600", "0", 0, 0, "6", "", 0, "20.4545"},
      {"fixed rate of the classification", "S", "2600", "0", 0, 0, "", "FIX", 0, "15"},
      {"daily: salary / daily hours", "D1", "80", "0", 0, 0, "", "", 0, "14.12"},
      {"hourly: the salary", "HR1", "9.5", "0", 0, 0, "", "", 0, "14.25"},
      {"minimum hourly rate", "HR1", "3", "0", 0, 0, "", "", 6, "6"},
      {"pay type SE", "SE", "2600", "0", 0, 0, "", "", 0, "0"},
  };
  company.insert("OTCEILING", {"CODE", "OT_CEILING_BASIC", "FIXRATE"}, {"FIX", "3", 10.0});
  int n = 0;
  for (const RateCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string code = "R" + std::to_string(++n);
    addEmployee(code, {"PAY_TYPE", "HRS_WORK_PERYEAR", "CLASSIFICATION_CODE"},
                {c.payType, 2288.0, c.classification}, c.salary);
    addHeader(code, "E", "0");
    addOtLine(code, "E", "2", 10, "0");
    setCompany({"OT_CEILING_BASIC", "OT_CEILING_MAX", "OT_CEILING_MIN", "CODE5"},
               {c.basis, c.maximum, c.minimum, c.code5});
    db::Table setup(company.conn(), "PPARA_OT");
    setup.setIndex("YEAR;OTTYPE");
    setup.open();
    ASSERT_TRUE(setup.findKey({"2015", "2"}));
    setup.edit();
    setup.field("SDF_MIN").setAmount(Amount::fromDouble(c.sdfMinimum));
    setup.post();
    if (std::string(c.payType) == "SE")
      company.insert("PPARA_DR", {"YEAR", "DAY_DESC", "DAILY_HOUR"}, {"2015", "SE", 8.0});
    startRun();
    load(code);
    ComputeOvertime(*run);
    const Amount rate =
        rowValue("P_DTRXOT", {"CYCLE", "EMPCODE", "OTTYPE"}, {"E", code, "2"}, "OTRATE").toAmount();
    EXPECT_EQ(rate, money(c.rate));
    EXPECT_EQ(
        rowValue("P_DTRXOT", {"CYCLE", "EMPCODE", "OTTYPE"}, {"E", code, "2"}, "OTAMT").toAmount(),
        Amount::parse(formatFloat(RoundDec(2, rate.toDouble() * 10), "0.00")));
  }
}

// The period's mid-month OT wage adds to the overtime base; each load reads it afresh.
TEST_F(OvertimeTest, MidMonthOtWageIsReadByEachLoad) {
  addEmployee("W1", {"PAY_TYPE", "HRS_WORK_PERYEAR"}, {"S", 2288.0}, "2600");
  addHeader("W1", "E", "0");
  addOtLine("W1", "E", "2", 10, "0");
  company.insert("YTDEMPL", {"EMPCODE", "PERIOD", "CYCLE", "OTWAGE"},
                 {"W1", "201503", "M", money("260")});
  const auto rate = [&] {
    return rowValue("P_DTRXOT", {"CYCLE", "EMPCODE", "OTTYPE"}, {"E", "W1", "2"}, "OTRATE")
        .toAmount();
  };
  startRun();
  load("W1");
  ComputeOvertime(*run);
  EXPECT_EQ(rate(), money("22.50"));  // 1.5 x 12 x (2600 + 260) / 2288
  ComputeOvertime(*run);
  EXPECT_EQ(rate(), money("22.50"));

  db::Table summary(company.conn(), "YTDEMPL");
  summary.setIndex("EMPCODE;PERIOD;CYCLE");
  summary.open();
  ASSERT_TRUE(summary.findKey({"W1", "201503", "M"}));
  summary.edit();
  summary.field("OTWAGE").setAmount(money("520"));
  summary.post();
  load("W1");
  ComputeOvertime(*run);
  EXPECT_EQ(rate(), money("24.55"));  // 1.5 x 12 x 3120 / 2288 = 24.545...
}

// With CODE1 "T" a status other than "C" reuses last period's rate of the same factor as the
// rate itself; without one it prices the current salary.
TEST_F(OvertimeTest, LastPeriodsRateIsReusedAsARate) {
  setCompany({"CODE1"}, {"T"});
  company.insert("P_DTRXOT",
                 {"PERIOD", "CYCLE", "EMPCODE", "OTTYPE", "OT_TYPE", "OTFACTOR", "OTRATE"},
                 {"201502", "E", "E1", "2", "C", 1.5, money("17")});
  db::Table setup(company.conn(), "PPARA_OT");
  setup.open();
  for (setup.first(); !setup.eof(); setup.next()) {
    setup.edit();
    setup.field("OT_STATUS").setString("N");
    setup.post();
  }
  addOtLine("E1", "E", "2", 2, "0");
  addOtLine("E1", "E", "3", 2, "0");
  startRun();
  load("E1");
  ComputeOvertime(*run);
  EXPECT_EQ(ot("2", "OTRATE"), money("17"));
  EXPECT_EQ(ot("2", "OTAMT"), money("34"));
  EXPECT_EQ(ot("3", "OTRATE"), money("27.27"));  // no row of factor 2: the current salary
}

// Types are priced from the setup: rows are added, a type without a factor keeps its hours at 0
// pay, rows of types outside the setup stay as stored; the amounts join the wage sums by flag.
TEST_F(OvertimeTest, OvertimeRowsFollowTheSetup) {
  addOtType("1", 0.0);
  addOtType("4", 1.0, "C", {"IS_SOCSO", "IS_FUND"}, {"T", "A"});
  addOtLine("E1", "E", "1", 5, "9.99");
  addOtLine("E1", "E", "4", 10, "0");
  addOtLine("E1", "E", "7", 3, "5");
  startRun();
  load("E1");
  run->emp.AddToFundWages = true;
  ComputeOvertime(*run);
  EXPECT_EQ(ot("1", "OTHRS"), money("5"));
  EXPECT_EQ(ot("1", "OTRATE"), Amount());
  EXPECT_EQ(ot("1", "OTAMT"), Amount());
  EXPECT_EQ(ot("2", "OTHRS"), Amount());  // added
  EXPECT_EQ(
      rowValue("P_DTRXOT", {"CYCLE", "EMPCODE", "OTTYPE"}, {"E", "E1", "2"}, "OT_DESC").toString(),
      "OT 2");
  EXPECT_EQ(ot("4", "OTAMT"), money("136.40"));
  EXPECT_EQ(ot("7", "OTRATE"), money("5"));
  EXPECT_EQ(ot("7", "OTAMT"), Amount());
  EXPECT_EQ(run->emp.OtAmountTotal, money("136.40"));
  EXPECT_EQ(run->emp.MsoWage, money("136.40"));
  EXPECT_EQ(run->emp.CpfAdditionalWage, money("136.40"));
  EXPECT_EQ(run->emp.CpfOrdinaryWage, Amount());
}

TEST_F(OvertimeTest, ShiftAmountsFromTheSetupRates) {
  addShiftStatus(1, 12.5);
  addShiftStatus(2, db::Value());  // no rate: no row, existing row untouched
  addShiftStatus(3, 0.0);
  addShiftStatus(4, 6.0);
  addShiftLine("E1", "E", 1, 3, 0);
  addShiftLine("E1", "E", 2, 4, 7);
  startRun();
  load("E1");
  ComputeShiftPay(*run);
  const auto shift = [&](int status, const char* column) {
    return rowValue("P_DTRXSF", {"CYCLE", "EMPCODE", "SHIFT_STATUS"}, {"E", "E1", status}, column);
  };
  EXPECT_EQ(shift(1, "SHIFTAMT").toAmount(), money("37.50"));
  EXPECT_EQ(shift(1, "SHIFT_RATE").toDouble(), 12.5);
  EXPECT_EQ(shift(1, "SHIFT_DESC").toString(), "SHIFT 1");
  EXPECT_EQ(shift(2, "SHIFT_RATE").toDouble(), 7.0);
  EXPECT_EQ(shift(2, "SHIFTAMT").toAmount(), Amount());
  EXPECT_FALSE(hasRow("P_DTRXSF", {"CYCLE", "EMPCODE", "SHIFT_STATUS"}, {"E", "E1", 3}));
  EXPECT_EQ(shift(4, "SHIFT_NO").toDouble(), 0.0);
  EXPECT_EQ(run->emp.ShiftTotal, money("37.50"));
}

// The year's overtime and shift setup serves the run's computations; another user's change to it
// counts from the next transaction on.
TEST_F(OvertimeTest, SetupIsReadAgainAfterAnotherUsersChange) {
  addShiftStatus(1, 12.5);
  addOtLine("E1", "E", "2", 10, "0");
  addShiftLine("E1", "E", 1, 3, 0);
  startRun();
  const auto compute = [&] {
    load("E1");
    ComputeOvertime(*run);
    ComputeShiftPay(*run);
  };
  {
    db::Transaction t(company.conn());
    compute();
    t.commit();
  }
  EXPECT_EQ(ot("2", "OTRATE"), money("20.45"));  // 1.5 x 12 x 2,600 / 2,288
  EXPECT_EQ(run->emp.ShiftTotal, money("37.50"));
  {
    auto otherUser = db::Connection::open(company.target());
    db::Query(*otherUser, "UPDATE PPARA_OT SET OT_RATE = 2 WHERE OTTYPE = '2'").execute();
    db::Query(*otherUser, "UPDATE PPARA_SF SET RATE = 10 WHERE SHIFT_STATUS = 1").execute();
  }
  db::Transaction t(company.conn());
  compute();
  EXPECT_EQ(ot("2", "OTRATE"), money("27.27"));  // 2 x 12 x 2,600 / 2,288
  EXPECT_EQ(run->emp.ShiftTotal, money("30"));
}

// What the overtime rate builds on: the overtime wage of a period and service-point pay.
class OvertimeBaseTest : public PayRuleFixture {
 protected:
  OvertimeBaseTest() { addHeader("E1", "E", "2600"); }
};

TEST_F(OvertimeBaseTest, OvertimeWageOfAPeriodAndServicePoints) {
  company.insert("YTDEMPL", {"EMPCODE", "PERIOD", "CYCLE", "OTWAGE"},
                 {"E1", "201503", "M", money("120")});
  company.insert("YTDEMPL", {"EMPCODE", "PERIOD", "CYCLE", "OTWAGE"},
                 {"E1", "201503", "E", money("80")});
  company.insert("YTDEMPL", {"EMPCODE", "PERIOD", "CYCLE", "OTWAGE"},
                 {"E1", "201504", "M", money("1000")});
  setEmployee("E1", {"SERVICE_POINT", "POINT_AMT"}, {2.5, 3.333});
  addHeader("E1", "M", "0");
  startRun("201503", "E");
  load("E1");
  EXPECT_EQ(OtWageOfPeriod(*run, OtWageMode::MidMonth, "201503"), money("120"));
  EXPECT_EQ(OtWageOfPeriod(*run, OtWageMode::Period, "201503"), money("200"));
  EXPECT_EQ(ServicePointAmount(*run), money("8.33"));
  startRun("201503", "M");
  load("E1");
  EXPECT_EQ(OtWageOfPeriod(*run, OtWageMode::MidMonth, "201503"), Amount());
  setCompany({"CODE1"}, {"R"});
  startRun("201503", "E");
  load("E1");
  EXPECT_EQ(OtWageOfPeriod(*run, OtWageMode::MidMonth, "201503"), Amount());
  EXPECT_EQ(OtWageOfPeriod(*run, OtWageMode::Period, "201503"), money("200"));
}

}  // namespace
}  // namespace kalvo::engine::testing

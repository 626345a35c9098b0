// The per-employee driver: rates, the formula pre-pass and recompute pass, the allowance
// dispatcher, the short road of other cycles, the missing-header road and per-employee state.
#include "engine/compute_employee_pay.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/engine_test_support.h"
#include "platform/base/error.h"
#include "platform/db/connection.h"
#include "support/rows.h"
#include "support/values.h"

namespace kalvo::engine::testing {
namespace {

class ComputeEmployeePayTest : public DriverFixture {
 protected:
  // The pay codes of the items below that carry no formula of their own, in the years the tests
  // compute: the totals classify every pay item by its code. The day-rated items divide by 24
  // days (IS_GROSS_RATEPAY "0").
  ComputeEmployeePayTest() {
    for (const char* year : {"2015", "2016"}) {
      for (const char* code : {"AV", "PLAIN", "UNION", "ADJU", "CDAC", "%DAY", "%ZERO"}) {
        company.insert("ALLOWNCE", {"ALLOW_CODE", "YEAR", "IS_GROSS", "IS_GROSS_RATEPAY"},
                       {code, year, "A", "0"});
      }
    }
  }
  void compute(const std::string& code) {
    selectEmployee(code);
    ComputeEmployeePay(*run);
  }
  void addFormulaCode(const std::string& payCode) {
    company.insert("ALLOWNCE", {"ALLOW_CODE", "YEAR", "FORMULA_CODE"}, {payCode, "2015", "F1"});
  }
  // The error that ends E1's computation when its pay item FX's formula gives `result` ("" when
  // none does); the run stays for more.
  std::string formulaFailure(const std::string& result) {
    addHeader("E1", "E", "2600");
    addItem("E1", "E", "FX", "1");
    addFormulaCode("FX");
    host.results = {{"FX", result}};
    startRun();
    run->FormulaHost = &host;
    selectEmployee("E1");
    try {
      ComputeEmployeePay(*run);
    } catch (const Error& e) {
      return e.what();
    }
    return "";
  }
  FakeFormulaHost host;
};

using test::money;

// The wage sums start from the basic pay; E1 takes part in the MSO fund, so its MSO wage stays
// and bears the contribution of 1 %: 26.00.
TEST_F(ComputeEmployeePayTest, PostsDailyAndHourlyRatesIntoTheHeader) {
  joinMsoFund("E1");
  addHeader("E1", "E", "2600");
  startRun();
  compute("E1");
  EXPECT_EQ(headerAmount("E1", "E", "DAILY_RATE"), money("100"));
  EXPECT_EQ(headerAmount("E1", "E", "HOURLY_RATE"), money("12.5"));
  EXPECT_EQ(run->emp.BasicPay, money("2600"));
  EXPECT_EQ(run->emp.CpfTotalWage, money("2600"));
  EXPECT_EQ(run->emp.MsoWage, money("2600"));
  EXPECT_EQ(headerAmount("E1", "E", "ANLV_BAL"), money("26"));
  EXPECT_TRUE(logMessages().empty());
}

TEST_F(ComputeEmployeePayTest, FormulaItemsAreResetThenEvaluatedInTheRecomputePass) {
  addHeader("E1", "E", "2600");
  addItem("E1", "E", "FX", "99");
  addItem("E1", "E", "AV", "50");
  addItem("E1", "E", "PLAIN", "30");
  addFormulaCode("FX");
  company.insert("ADVANCE", {"ALLW_DED_CODE", "MEMO"}, {"AV", "result := 7;"});
  host.results = {{"FX", "12.345"}, {"AV", "7"}};
  startRun();
  run->FormulaHost = &host;
  compute("E1");
  EXPECT_TRUE(run->emp.HasFormulaItems);
  EXPECT_EQ(host.fills, 1);
  EXPECT_EQ(itemAmount("E1", "E", "FX"), money("12.35"));
  EXPECT_EQ(itemAmount("E1", "E", "AV"), money("7"));
  EXPECT_EQ(itemAmount("E1", "E", "PLAIN"), money("30"));
  std::vector<std::string> evaluated = host.evaluated;
  std::sort(evaluated.begin(), evaluated.end());
  EXPECT_EQ(evaluated, (std::vector<std::string>{"AV/ADVANCE", "FX"}));
}

// A formula reads other pay items through the walk's own cursor, as the formula host does for a
// reference: every formula item is still evaluated once, in the items' order, and a formula sees
// the amount that an earlier formula item was given.
TEST_F(ComputeEmployeePayTest, FormulaReadingOtherItemsMovesNoItemOutOfTheWalk) {
  class ReadingHost : public FakeFormulaHost {
   public:
    explicit ReadingHost(TCountPayTrxObject& run) : run_(run) {}
    std::string EvalFormula(const std::string& payCode, const std::string& kind) override {
      FakeFormulaHost::EvalFormula(payCode, kind);
      db::Table& items = run_.payItems();
      if (!items.findKey({run_.PayPeriod, run_.PayCycle, run_.emp.EmpCode, "FA"})) return "-1";
      // FA's own value, then the amount FA was given plus one.
      if (payCode == "FA") return "10";
      return (items.field("AMOUNT").asAmount() + Amount::parse("1")).toString();
    }

   private:
    TCountPayTrxObject& run_;
  };
  addHeader("E1", "E", "2600");
  for (const char* code : {"FA", "FB", "FC"}) {
    addItem("E1", "E", code, "99");
    addFormulaCode(code);
  }
  addItem("E1", "E", "PLAIN", "30");
  startRun();
  ReadingHost reading(*run);
  run->FormulaHost = &reading;
  compute("E1");
  EXPECT_EQ(reading.evaluated, (std::vector<std::string>{"FA", "FB", "FC"}));
  EXPECT_EQ(itemAmount("E1", "E", "FA"), money("10"));
  EXPECT_EQ(itemAmount("E1", "E", "FB"), money("11"));
  EXPECT_EQ(itemAmount("E1", "E", "FC"), money("11"));
  EXPECT_EQ(itemAmount("E1", "E", "PLAIN"), money("30"));
}

// The "@$OTADJU" formula is evaluated only once the allowance pass has resolved the item.
TEST_F(ComputeEmployeePayTest, OtAdjustmentFormulaValue) {
  addHeader("E1", "E", "2600");
  addItem("E1", "E", "PLAIN", "30");
  addFormulaCode("@$OTADJU");
  host.results = {{"@$OTADJU", "3.455"}};
  startRun();
  run->FormulaHost = &host;
  selectEmployee("E1");
  ASSERT_TRUE(mod->TableEmployeeHTRX.findKey({"201503", "E", "E1"}));
  run->emp.OtAdjustMode = 0;
  EXPECT_EQ(ComputeFormulaItems(*run), Amount());
  EXPECT_TRUE(host.evaluated.empty());
  run->emp.OtAdjustMode = 2;
  EXPECT_EQ(ComputeFormulaItems(*run), money("3.46"));
  EXPECT_EQ(host.evaluated, std::vector<std::string>{"@$OTADJU"});
  EXPECT_EQ(itemAmount("E1", "E", "PLAIN"), money("30"));
}

TEST_F(ComputeEmployeePayTest, NoFormulaItemsNoRecomputePass) {
  addHeader("E1", "E", "2600");
  addItem("E1", "E", "PLAIN", "30");
  startRun();
  run->FormulaHost = &host;
  compute("E1");
  EXPECT_FALSE(run->emp.HasFormulaItems);
  EXPECT_EQ(host.fills, 0);
  EXPECT_EQ(itemAmount("E1", "E", "PLAIN"), money("30"));
}

// Without a formula host the formula items keep the 0.00 of the pre-pass.
TEST_F(ComputeEmployeePayTest, WithoutFormulaHostFormulaItemsStayZero) {
  addHeader("E1", "E", "2600");
  addItem("E1", "E", "FX", "99");
  addFormulaCode("FX");
  startRun();
  compute("E1");
  EXPECT_EQ(itemAmount("E1", "E", "FX"), Amount());
}

// What the pre-pass does to the union, adjustment and fund items, seen in the mid-month run,
// where no union or fund step follows it to price them again.
TEST_F(ComputeEmployeePayTest, UnionAdjustmentAndCommunityFundItems) {
  setEmployee("E1", {"NK_NO", "RFUND_CODE1"}, {"T", "CDAC"});
  addEmployee("E2", {"RFUND_CODE1"}, {"CDAC"});
  setCompany({"AUDIT"}, {"T"});
  for (const char* emp : {"E1", "E2"}) {
    addHeader(emp, "M", "1300");
    addItem(emp, "M", "UNION", "5");
    addItem(emp, "M", "ADJU", "9");
    addItem(emp, "M", "CDAC", "2");
  }
  addItem("E1", "M", "FX", "1");  // E1 has a formula item, E2 none
  addFormulaCode("FX");
  company.insert("EMP_ALW", {"EMP_NO", "ALLOW_CODE", "START_MTH", "START_YEAR", "AMT"},
                 {"E2", "ADJU", 3, 2015, money("40")});
  startRun("201503", "M");
  compute("E1");
  compute("E2");
  EXPECT_EQ(itemAmount("E1", "M", "UNION"), Amount());  // a member's union item is recomputed
  EXPECT_EQ(itemAmount("E2", "M", "UNION"), money("5"));
  EXPECT_EQ(itemAmount("E1", "M", "ADJU"), Amount());  // no adjustment row this month
  EXPECT_EQ(itemAmount("E2", "M", "ADJU"), money("40"));
  EXPECT_EQ(itemAmount("E1", "M", "CDAC"), Amount());  // only with formula items
  EXPECT_EQ(itemAmount("E2", "M", "CDAC"), money("2"));
}

// A run of 2016 whose company row is missing takes none of 2015's options: here 2015's AUDIT
// would zero the "ADJU" item.
TEST_F(ComputeEmployeePayTest, AnotherYearsOptionsAreNotTaken) {
  setCompany({"AUDIT"}, {"T"});
  company.insert("PGRP_TRX", {"PAY_GROUP", "PERIOD", "START_DATE", "MID_DATE", "END_DATE"},
                 {"G1", "201601", ymd(2016, 1, 1), ymd(2016, 1, 15), ymd(2016, 1, 31)});
  company.insert("P_HTRX", {"PERIOD", "CYCLE", "EMPCODE", "BASIC"},
                 {"201601", "E", "E1", money("2600")});
  company.insert("P_DTRXAW", {"PERIOD", "CYCLE", "EMPCODE", "ALLW_DED_CODE", "AMOUNT"},
                 {"201601", "E", "E1", "ADJU", money("9")});
  startRun("201601", "E");
  compute("E1");
  db::Table items(company.conn(), "P_DTRXAW");
  items.setIndex("PERIOD;CYCLE;EMPCODE;ALLW_DED_CODE");
  items.open();
  ASSERT_TRUE(items.findKey({"201601", "E", "E1", "ADJU"}));
  EXPECT_EQ(items.field("AMOUNT").asAmount(), money("9"));
  const std::vector<std::string> messages = ui.texts("message");
  EXPECT_NE(std::find(messages.begin(), messages.end(), "Database Year not defined yet !"),
            messages.end());
}

// A formula host that leaves the employee's pending message and then fails.
class FailingFormulaHost : public FakeFormulaHost {
 public:
  std::string EvalFormula(const std::string&, const std::string&) override {
    run->emp.PendingMessage = "CPF message of E1";
    throw Error("The formula variables cannot be read.");
  }
  TCountPayTrxObject* run = nullptr;
};

// An employee whose computation fails still logs its pending message.
TEST_F(ComputeEmployeePayTest, AFailedEmployeeLogsItsPendingMessage) {
  addHeader("E1", "E", "2600");
  addItem("E1", "E", "FX", "99");
  addFormulaCode("FX");
  FailingFormulaHost failing;
  startRun();
  failing.run = run.get();
  run->FormulaHost = &failing;
  selectEmployee("E1");
  EXPECT_THROW(ComputeEmployeePay(*run), Error);
  EXPECT_EQ(logMessages(), std::vector<std::string>{"CPF message of E1"});
  EXPECT_TRUE(run->emp.PendingMessage.empty());
}

// Cycle "B" takes the rates, the allowance pass and the totals only: the dispatcher does not price
// the day-rated line and copy it into the "%" item, as it does in cycle "E" (one day at 2,600.00
// / 24, the divisor of a pay code without setup).
TEST_F(ComputeEmployeePayTest, CycleBTakesTheShortRoad) {
  for (const char* cycle : {"E", "B"}) {
    addHeader("E1", cycle, "2600");
    addItem("E1", cycle, "%DAY", "10");
    company.insert("P_DTRXLV",
                   {"PERIOD", "CYCLE", "EMPCODE", "ALLW_DED_CODE", "ID", "DAY", "AMOUNT"},
                   {"201503", cycle, "E1", "%DAY", 1, 1.0, money("50")});
  }
  addItem("E1", "E", "%ZERO", "10");  // a line amount of 0 leaves the item as it is
  company.insert("P_DTRXLV", {"PERIOD", "CYCLE", "EMPCODE", "ALLW_DED_CODE", "ID", "AMOUNT"},
                 {"201503", "E", "E1", "%ZERO", 1, Amount()});
  startRun("201503", "E");
  compute("E1");
  EXPECT_EQ(itemAmount("E1", "E", "%DAY"), money("108.33"));
  EXPECT_EQ(itemAmount("E1", "E", "%ZERO"), money("10"));

  startRun("201503", "B");
  compute("E1");
  EXPECT_EQ(itemAmount("E1", "B", "%DAY"), money("10"));
  EXPECT_EQ(headerAmount("E1", "B", "DAILY_RATE"), money("100"));
}

// A formula that gives a text of a megabyte fails its employee with a message (and error-log row)
// that quotes the text's beginning only.
TEST_F(ComputeEmployeePayTest, AHugeFormulaResultIsQuotedShort) {
  EXPECT_EQ(formulaFailure(std::string(1 << 20, 'x')),
            "Employee# E1 pay code FX: the formula result '" + std::string(200, 'x') +
                "...' is not a number.");
}

TEST_F(ComputeEmployeePayTest, TwoEmployeesInOneRunDoNotShareState) {
  addEmployee("E2", {}, {}, "5200");
  addHeader("E2", "E", "5200");
  EXPECT_EQ(formulaFailure("not a number"),
            "Employee# E1 pay code FX: the formula result 'not a number' is not a number.");
  // What a failed employee leaves behind must not reach the next one.
  EXPECT_EQ(mod->TableEmployeeHTRX.state(), db::DatasetState::Browse);
  run->emp.PendingMessage = "Employee# E1 CPF contribution is adjusted";
  run->emp.VoluntaryFundItems = money("99");

  compute("E2");
  EXPECT_EQ(run->emp.VoluntaryFundItems, Amount());
  EXPECT_EQ(run->emp.BasicPay, money("5200"));
  EXPECT_EQ(run->emp.CpfTotalWage, money("5200"));
  EXPECT_EQ(headerAmount("E2", "E", "DAILY_RATE"), money("200"));
  EXPECT_EQ(headerAmount("E2", "E", "HOURLY_RATE"), money("25"));
  EXPECT_TRUE(logMessages().empty());
}

TEST_F(ComputeEmployeePayTest, MissingHeaderIsCreatedOnlyForAnEmployeeWhoCommenced) {
  addEmployee("E2", {"HIRED_DATE"}, {ymd(2015, 3, 10)});
  startRun();
  compute("E1");  // employed for years: status "N"
  EXPECT_EQ(company.count("P_HTRX"), 0);
  EXPECT_EQ(company.count("P_DTRXAW"), 0);
  EXPECT_TRUE(logMessages().empty());

  compute("E2");  // hired in the period: status "C"
  EXPECT_EQ(company.count("P_HTRX"), 1);
  EXPECT_EQ(headerAmount("E2", "E", "DAILY_RATE"), money("100"));
  EXPECT_EQ(headerAmount("E2", "E", "HOURLY_RATE"), money("12.5"));
}

// A computation counts the calendar more than once (the load's halves, then the days of the new
// hire's missing header), and each computation counts it as it stands then: a calendar changed
// between two computations of the same employee on the same connection is counted afresh.
TEST_F(ComputeEmployeePayTest, EachComputationCountsTheCalendarAsItStands) {
  addEmployee("E2", {"HIRED_DATE"}, {ymd(2015, 3, 10)});
  startRun();
  compute("E2");
  EXPECT_EQ(run->emp.BasicUnits, money("22"));  // 10 to 31 March, all full days
  EXPECT_EQ(run->emp.WorkDaysSecondHalf, money("16"));

  {
    db::Table calendar(company.conn(), "EMP_CLD");
    calendar.setIndex("EMP_NO;DATE");
    calendar.open();
    for (int day : {20, 21, 27, 28}) {
      ASSERT_TRUE(calendar.findKey({"E2", ymd(2015, 3, day)}));
      calendar.edit();
      calendar.field("WORKCODE").setString(day % 2 == 0 ? "O" : "H");
      calendar.post();
    }
  }
  db::Query(company.conn(), "DELETE FROM P_HTRX").execute();
  compute("E2");
  EXPECT_EQ(run->emp.BasicUnits, money("19"));  // two days off, two half days
  EXPECT_EQ(run->emp.WorkDaysSecondHalf, money("13"));
  EXPECT_TRUE(logMessages().empty());
}

// A run keeps what it read from one employee to the next, in the database layer and in its own
// cache; another user's write between two employees must reach the next employee's pay. The run
// goes on a cached connection of its own, each employee in a transaction as the import posts a
// row; E2 is computed first, so that what its computation reads is kept, then for each write E1
// is computed, the write made, and E2 computed again. The salary is read through the layer's
// cursors (daily rate = salary * 12 / 2,496 hours * 8 hours); the union bracket through the
// run's kept fund brackets (both are union members, whose union item is the bracket's rate).
TEST_F(ComputeEmployeePayTest, AnotherUsersWriteBetweenEmployeesReachesTheNextEmployee) {
  setEmployee("E1", {"NK_NO"}, {"T"});
  addEmployee("E2", {"NK_NO"}, {"T"});
  company.insert("CFUND_NEW", {"CAT", "CODE", "FROM_SALARY", "TO_SALARY", "RATE"},
                 {"UNION", "1", money("0"), money("99999"), money("12")});
  for (const char* emp : {"E1", "E2"}) addHeader(emp, "E", "2600");
  // The run's connection keeps its reads; it checks them only as KALVO_DB_CACHE asks.
  db::OpenOptions cached;
  cached.cached = true;
  checked = db::Connection::open(company.target(), false, cached);
  startRun();
  const auto computeInTransaction = [&](const char* emp) {
    db::Transaction t(runConnection());
    compute(emp);
    t.commit();
  };
  computeInTransaction("E2");
  ASSERT_EQ(headerAmount("E2", "E", "DAILY_RATE"), money("100"));
  ASSERT_EQ(itemAmount("E2", "E", "UNION"), money("-12"));

  auto otherUser = db::Connection::open(company.target());
  struct Write {
    const char* how;
    const char* salary;
    const char* rate;
    bool statements;  // plain statements outside a transaction (as another program writes)
    const char* dailyRate;
    const char* hourlyRate;
  };
  const Write writes[] = {
      {"statements of another program", "5200", "13", true, "200", "25"},
      {"another clerk's transaction through cursors", "3900", "14", false, "150", "18.75"},
  };
  for (const Write& w : writes) {
    SCOPED_TRACE(w.how);
    computeInTransaction("E1");
    if (w.statements) {
      db::Query salary(*otherUser,
                       "UPDATE EMP_PROS SET NEW_SALARY = :SALARY WHERE EMP_CODE = 'E2'");
      salary.setParam("SALARY", money(w.salary));
      salary.execute();
      db::Query rate(*otherUser, "UPDATE CFUND_NEW SET RATE = :RATE WHERE CAT = 'UNION'");
      rate.setParam("RATE", money(w.rate));
      rate.execute();
    } else {
      db::Transaction t(*otherUser);
      ASSERT_TRUE(test::updateRow(*otherUser, "EMP_PROS", "EMP_CODE", "E2", {"NEW_SALARY"},
                                  {money(w.salary)}));
      ASSERT_TRUE(
          test::updateRow(*otherUser, "CFUND_NEW", "CAT", "UNION", {"RATE"}, {money(w.rate)}));
      t.commit();
    }
    computeInTransaction("E2");
    EXPECT_EQ(run->emp.CurrentSalary, money(w.salary));
    EXPECT_EQ(headerAmount("E2", "E", "DAILY_RATE"), money(w.dailyRate));
    EXPECT_EQ(headerAmount("E2", "E", "HOURLY_RATE"), money(w.hourlyRate));
    EXPECT_EQ(itemAmount("E2", "E", "UNION"), -money(w.rate));
  }
  EXPECT_EQ(itemAmount("E1", "E", "UNION"), money("-13"));  // computed before the last write
  EXPECT_TRUE(logMessages().empty());
}

}  // namespace
}  // namespace kalvo::engine::testing

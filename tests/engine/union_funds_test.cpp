// Union dues and self-help fund deductions: brackets, the employee's own amount, the other
// cycles' share and the cycles that deduct no funds.
#include "engine/statutory/union_funds.h"

#include <gtest/gtest.h>

#include "engine/engine_test_support.h"
#include "platform/db/connection.h"
#include "platform/db/table.h"
#include "support/values.h"

namespace kalvo::engine::testing {
namespace {

using test::money;

// Periods from 200903 on give MOSQ2, 200507 to 200902 give MOSQ1, and 200506 or earlier give MOSQ.
// A category other than MOSQ comes back unchanged.
TEST(FundBracketCodeTest, MosqueFundCodeByPeriod) {
  const std::pair<const char*, const char*> cases[] = {
      {"200903", "MOSQ2"}, {"201503", "MOSQ2"}, {"200902", "MOSQ1"},
      {"200507", "MOSQ1"}, {"200506", "MOSQ"},  {"200401", "MOSQ"},
  };
  for (const auto& [period, code] : cases)
    EXPECT_EQ(FundBracketCode("MOSQ", period), code) << period;
  EXPECT_EQ(FundBracketCode("SINDA", "200903"), "SINDA");
}

// Every test runs in period 201503. A CYCLE row is seeded only for cycle S, and it marks that
// cycle as taking no fund deductions.
class UnionFundsTest : public DriverFixture {
 protected:
  UnionFundsTest() {
    for (const char* code : {"UNION", "SINDA", "CDAC", "UNI2"}) {
      company.insert("ALLOWNCE", {"ALLOW_CODE", "YEAR"}, {code, "2015"});
    }
    // The higher UNION bracket is inserted before the lower one. The tests still expect 500 to
    // give 8 and 2,000 to give 12, so the bracket comes from the salary range and not the row
    // order.
    bracket("CFUND_NEW", "UNION", "1000.01", "3000", "12");
    bracket("CFUND_NEW", "UNION", "0", "1000", "8");
    bracket("CFUND_NEW", "SINDA", "0", "5000", "3");
    bracket("CFUND_NEW", "CDAC", "0", "5000", "1");
    bracket("CFUND_NEW", "UNI", "0", "5000", "2.5");
    bracket("CFUND", "SINDA", "0", "5000", "99");  // before 2015 only
    company.insert("BOTABLE", {"UNIONCODE"}, {"UNI2"});
    company.insert("CYCLE", {"PERIOD", "CYCLE", "DEDUCT_FUND"}, {"201503", "S", "F"});
  }
  void bracket(const char* table, const char* cat, const char* from, const char* to,
               const char* rate) {
    // The counter is static, so it is shared by every fixture and test in the process. Each
    // bracket row therefore gets its own CODE string.
    static int n = 0;
    company.insert(table, {"CAT", "CODE", "FROM_SALARY", "TO_SALARY", "RATE"},
                   {cat, std::to_string(++n), money(from), money(to), money(rate)});
  }
  // A run of 201503 in the cycle for "E1" (whose header has the basic pay), with a CPF wage.
  void start(const std::string& cycle, const char* basic, const char* cpfWage = "2000",
             const std::string& code = "E1") {
    db::Table headers(company.conn(), "P_HTRX");
    headers.setIndex("PERIOD;CYCLE;EMPCODE");
    headers.open();
    // The header is added only when it is missing. Calling start again for a cycle reuses the
    // first call's basic pay and never adds a second header row.
    if (!headers.findKey({"201503", cycle, code})) addHeader(code, cycle, basic);
    startRun("201503", cycle);
    selectEmployee(code);
    run->emp.PeriodStart = ymd(2015, 3, 1);
    // This ASSERT only returns from start itself. If it fails, the calling test carries on.
    ASSERT_TRUE(run->payHeader().findKey({"201503", cycle, code}));
    run->emp.CpfTotalWage = money(cpfWage);
  }
  // Only looks at E1's lines of period 201503.
  bool hasItem(const std::string& cycle, const std::string& code) {
    db::Table t(company.conn(), "P_DTRXAW");
    t.setIndex("PERIOD;CYCLE;EMPCODE;ALLW_DED_CODE");
    t.open();
    return t.findKey({"201503", cycle, "E1", code});
  }
};

// A wage of 2,000 falls in the 1000.01–3000 bracket, so 12 is due. Once cycle M holds -6, cycle E
// charges only the remaining -6.
TEST_F(UnionFundsTest, UnionDuesNetOfTheOtherCycles) {
  setEmployee("E1", {"NK_NO"}, {"T"});
  start("E", "2000");
  ComputeFundDeductions(*run);
  EXPECT_EQ(itemAmount("E1", "E", "UNION"), money("-12"));

  addItem("E1", "M", "UNION", "-6");
  start("E", "2000");
  ComputeFundDeductions(*run);
  EXPECT_EQ(itemAmount("E1", "E", "UNION"), money("-6"));
}

TEST_F(UnionFundsTest, UnionWageTakesTheOtherCyclesBasicPay) {
  setEmployee("E1", {"NK_NO"}, {"T"});
  addHeader("E1", "M", "500");
  start("E", "900");  // 1,400.00 in all: the 12.00 bracket, not the 8.00 one
  ComputeFundDeductions(*run);
  EXPECT_EQ(itemAmount("E1", "E", "UNION"), money("-12"));
}

// The fund-item wage of 300 hits the UNI bracket of 2.5. It goes on a UNI2 line with NO -1,
// separate from the existing -9 line.
TEST_F(UnionFundsTest, SecondUnionLineOnTheFundItems) {
  setEmployee("E1", {"NK_NO"}, {"T"});
  addItem("E1", "E", "UNI2", "-9");  // a line of the code without NO -1 is not the second line
  start("E", "2000");
  run->emp.UnionWageFundItems = money("300");
  ComputeFundDeductions(*run);
  ComputeFundDeductions(*run);  // the second time on the same line
  db::Table t(company.conn(), "P_DTRXAW");
  t.setIndex("PERIOD;CYCLE;EMPCODE;ALLW_DED_CODE;NO");
  t.open();
  ASSERT_TRUE(t.findKey({"201503", "E", "E1", "UNI2", int64_t{-1}}));
  EXPECT_EQ(t.field("AMOUNT").asAmount(), money("-2.5"));
  // Two rows: the untouched -9 line and the single NO -1 line. The second computation rewrites
  // that line and does not add another.
  EXPECT_EQ(company.count("P_DTRXAW", "ALLW_DED_CODE", "UNI2"), 2);
  EXPECT_EQ(itemAmount("E1", "E", "UNI2"), money("-9"));
}

// Without the NK_NO flag, the union line stays at its -4.
TEST_F(UnionFundsTest, NonMemberUnionLineIsLeftAlone) {
  addItem("E1", "E", "UNION", "-4");
  start("E", "2000");
  ComputeFundDeductions(*run);
  EXPECT_EQ(itemAmount("E1", "E", "UNION"), money("-4"));
}

// The employee's own SINDA amount of -5 is set against the bracket rate of 3 for a 2,000 wage.
// With ADDFUND F the larger (5) is taken, and with T the two are added (8).
TEST_F(UnionFundsTest, EmployeeAmountOverOrOnTopOfTheBracket) {
  struct Case {
    const char* why;
    const char* addFund;
    int startMonth;
    const char* line;
  };
  const Case cases[] = {
      {"the larger of 5.00 and 3.00", "F", 0, "-5"},
      {"added to the bracket", "T", 0, "-8"},
      {"a row with months is not the fund amount", "T", 1, "-3"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // A fresh employee per case keeps each case's EMP_ALW row apart from the others.
    const std::string code = "F" + std::to_string(++n);
    addEmployee(code, {"RFUND_CODE1"}, {"SINDA"});
    company.insert("EMP_ALW", {"EMP_NO", "ALLOW_CODE", "AMT", "START_MTH", "END_MTH"},
                   {code, "SINDA", money("-5"), int64_t{c.startMonth}, int64_t{0}});
    setCompany({"ADDFUND"}, {c.addFund});
    start("E", "2000", "2000", code);
    ComputeFundDeductions(*run);
    EXPECT_EQ(itemAmount(code, "E", "SINDA"), money(c.line));
  }
}

// The brackets read for one employee serve the next within the run; another user's change to
// them counts from the next transaction on.
TEST_F(UnionFundsTest, BracketsAreReadAgainAfterAnotherUsersChange) {
  start("E", "2000");
  run->emp.UnionWage = money("500");
  EXPECT_EQ(CommunityFundAmount(*run, "UNION"), money("8"));
  run->emp.UnionWage = money("2000");
  EXPECT_EQ(CommunityFundAmount(*run, "UNION"), money("12"));
  EXPECT_EQ(CommunityFundAmount(*run, "SINDA"), money("3"));
  {
    // The rates are changed through a second connection, in a scope that closes it before the run
    // reads again.
    auto otherUser = db::Connection::open(company.target());
    db::Table brackets(*otherUser, "CFUND_NEW");
    brackets.open();
    for (brackets.first(); !brackets.eof(); brackets.next()) {
      if (brackets.field("CAT").asString() != "UNION") continue;
      brackets.edit();
      brackets.field("RATE").setAmount(brackets.field("RATE").asAmount() + money("1"));
      brackets.post();
    }
  }
  // The new transaction on the run's connection sees UNION at 12+1 and 8+1. SINDA stays at 3.
  db::Transaction transaction(company.conn());
  EXPECT_EQ(CommunityFundAmount(*run, "UNION"), money("13"));
  run->emp.UnionWage = money("500");
  EXPECT_EQ(CommunityFundAmount(*run, "UNION"), money("9"));
  EXPECT_EQ(CommunityFundAmount(*run, "SINDA"), money("3"));
}

// A wage of 1,500 gives CDAC's bracket of 1.00. Cycle M already holds 0.40, so cycle E deducts
// 0.60. The fund code "none" writes no line.
TEST_F(UnionFundsTest, FundsNetOfOtherCyclesAndSkippedCodes) {
  setEmployee("E1", {"RFUND_CODE1", "RFUND_CODE2"}, {"CDAC", "none"});
  addItem("E1", "M", "CDAC", "-0.40");
  start("E", "0", "1500");
  ComputeFundDeductions(*run);
  EXPECT_EQ(itemAmount("E1", "E", "CDAC"), money("-0.60"));
  EXPECT_FALSE(hasItem("E", "none"));
}

// With no CPF wage, the existing SINDA line is set to zero, not removed. A cycle with no line gets
// none.
TEST_F(UnionFundsTest, FirstFundCodeWithoutAFundWageIsZero) {
  setEmployee("E1", {"RFUND_CODE1"}, {"SINDA"});
  addItem("E1", "E", "SINDA", "-3");
  start("E", "0", "0");
  EXPECT_EQ(ComputeFundDeductions(*run), Amount());
  EXPECT_EQ(itemAmount("E1", "E", "SINDA"), Amount());  // rewritten with 0
  start("F", "0", "0");
  ComputeFundDeductions(*run);
  EXPECT_FALSE(hasItem("F", "SINDA"));  // nothing due: no new line
}

// Cycle S still deducts union dues (12) but no funds, and logs nothing. Cycle B, which has no
// CYCLE row, skips funds and logs the employee.
TEST_F(UnionFundsTest, CyclesWithoutFundDeductions) {
  setEmployee("E1", {"NK_NO", "RFUND_CODE1"}, {"T", "SINDA"});
  start("S", "2000");  // its CYCLE row: DEDUCT_FUND "F"
  ComputeFundDeductions(*run);
  EXPECT_EQ(itemAmount("E1", "S", "UNION"), money("-12"));
  EXPECT_FALSE(hasItem("S", "SINDA"));
  EXPECT_TRUE(logMessages().empty());

  start("B", "2000");  // no CYCLE row for 201503 "B"
  ComputeFundDeductions(*run);
  EXPECT_FALSE(hasItem("B", "SINDA"));
  EXPECT_EQ(logMessages(),
            std::vector<std::string>{"No CYCLE row for period 201503 cycle B: no fund deduction. "
                                     "Employee# E1"});
}

// A 6,000 wage at the PR start lies above every SINDA bracket, so no SINDA line is written. For
// CDAC, the PR prorated wage lands in the new 7 bracket, rather than the 1 bracket that the 1,000
// CPF wage would give.
TEST_F(UnionFundsTest, PrStartMonthWageForSindaAndThePrProratedWage) {
  bracket("CFUND_NEW", "CDAC", "5000.01", "99999", "7");
  setEmployee("E1", {"RFUND_CODE1"}, {"SINDA"});
  // SINDA's brackets of 0-5,000: a month's wage of 6,000 at the PR start falls outside them.
  start("E", "0", "1000");
  run->emp.PrStartMonthWage = money("6000");
  ComputeFundDeductions(*run);
  EXPECT_FALSE(hasItem("E", "SINDA"));

  setEmployee("E1", {"RFUND_CODE1"}, {"CDAC"});
  start("M", "0", "1000");
  run->emp.PrRatio = 0.5;
  run->emp.PrProratedOw = money("6000");
  ComputeFundDeductions(*run);
  EXPECT_EQ(itemAmount("E1", "M", "CDAC"), money("-7"));
}

}  // namespace
}  // namespace kalvo::engine::testing

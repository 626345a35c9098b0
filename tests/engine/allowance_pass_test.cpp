// The allowance pass: the sums by pay-item, shift, rest-day and overtime flags, the unprorated
// amounts, the overtime adjustment, the line amounts and the overtime wage of a period.
#include "engine/rules/allowance_pass.h"

#include <gtest/gtest.h>

#include "engine/pay_rules_support.h"

namespace kalvo::engine::testing {
namespace {

class AllowancePassTest : public PayRuleFixture {
 protected:
  // Every test in this fixture starts with an "E" header of 2600 for E1; tests that need another
  // cycle add their own header.
  AllowancePassTest() { addHeader("E1", "E", "2600"); }

  // Posts a P_DTRXAW item of E1 with an explicit NO, which lets a test post several rows of one
  // code and items of other cycles and periods (defaults "E" and "201503").
  void addNumberedItem(const std::string& payCode, int no, const char* amount,
                       const std::string& cycle = "E", const std::string& period = "201503") {
    company.insert("P_DTRXAW", {"PERIOD", "CYCLE", "EMPCODE", "ALLW_DED_CODE", "NO", "AMOUNT"},
                   {period, cycle, "E1", payCode, no, money(amount)});
  }
  // Posts an EMP_ALW row of E1 for a month range; extra columns are appended after the seven fixed
  // ones and paired with `values` by position, so both lists must have the same length and order.
  void addRecurring(const std::string& payCode, const char* amount, int startMonth, int startYear,
                    int endMonth, int endYear, const std::vector<std::string>& columns = {},
                    const std::vector<db::Value>& values = {}) {
    std::vector<std::string> c = {"EMP_NO",     "ALLOW_CODE", "AMT",     "START_MTH",
                                  "START_YEAR", "END_MTH",    "END_YEAR"};
    std::vector<db::Value> v = {"E1",      payCode,  money(amount), startMonth,
                                startYear, endMonth, endYear};
    c.insert(c.end(), columns.begin(), columns.end());
    v.insert(v.end(), values.begin(), values.end());
    company.insert("EMP_ALW", c, v);
  }
};

// Fund flag "O" sums ORD 100 and NEGO -40 into 60; the "A" sum keeps only ADD's 50 because NEGA's
// -30 adds nothing; the total wage is 60 + 50 = 110. VOL nets 20 - 5 = 15. SKIP, flagged IS_ABSENT
// "X", is left out of every sum despite its flags, and NOSETUP, which has no pay code, enters
// none.
TEST_F(AllowancePassTest, PayItemsFeedTheSumsByTheirFlags) {
  addPayCode("ORD", {"IS_FUND", "IS_PCB", "IS_PRORATE", "IS_NPL", "IS_GRP", "IS_OT"},
             {"O", "T", "T", "T", "T", "T"});
  addPayCode("NEGO", {"IS_FUND"}, {"O"});
  addPayCode("NEGA", {"IS_FUND"}, {"A"});
  addPayCode("ADD", {"IS_FUND"}, {"A"});
  addPayCode("VOL", {"IS_FUND", "IS_VOL"}, {"N", "T"});
  addPayCode("SKIP", {"IS_ABSENT", "IS_FUND", "IS_PCB", "IS_PRORATE", "IS_NPL", "IS_GRP", "IS_OT"},
             {"X", "O", "T", "T", "T", "T", "T"});
  addPayCode("UNI", {"IS_PRORATE"}, {"T"});
  addItem("E1", "E", "ORD", "100");
  addItem("E1", "E", "NEGO", "-40");
  addItem("E1", "E", "NEGA", "-30");
  addItem("E1", "E", "ADD", "50");
  addItem("E1", "E", "VOL", "20");
  addItem("E1", "E", "VOL", "-5");
  addItem("E1", "E", "SKIP", "999");
  addItem("E1", "E", "NOSETUP", "500");
  addNumberedItem("UNI", -1, "7");
  // Each pass starts a fresh run, so no sum is carried from the first pass into the second.
  for (bool toFund : {true, false}) {
    SCOPED_TRACE(toFund ? "adding to the wage bases" : "not adding to the wage bases");
    startRun();
    load("E1");
    run->emp.AddToFundWages = toFund;
    // Preset to 1 to show that the pass clears the gross wage items.
    run->emp.GrossWageItems = money("1");
    RunAllowancePass(*run, AllowancePassMode::Normal);
    // With AddToFundWages off only the fund and MSO sums stay empty; the union, NPL, rate and
    // overtime sums are the same in both passes.
    const Amount none;
    EXPECT_EQ(run->emp.CpfOrdinaryWage, toFund ? money("60") : none);
    EXPECT_EQ(run->emp.OrdinaryWageExtras, toFund ? money("60") : none);
    EXPECT_EQ(run->emp.CpfAdditionalWage, toFund ? money("50") : none);
    EXPECT_EQ(run->emp.CpfTotalWage, toFund ? money("110") : none);
    // The positive items of no fund flag; the negative one adds nothing.
    EXPECT_EQ(run->emp.NonFundWage, toFund ? money("27") : none);
    EXPECT_EQ(run->emp.MsoWage, toFund ? money("100") : none);
    EXPECT_EQ(run->emp.VoluntaryFundItems, toFund ? money("15") : none);
    EXPECT_EQ(run->emp.UnionWageExtras, money("100"));
    EXPECT_EQ(run->emp.UnionWageFundItems, money("7"));
    EXPECT_EQ(run->emp.NplBaseAmount, money("100"));
    EXPECT_EQ(run->emp.RateAllowanceAmount, money("100"));
    EXPECT_EQ(run->emp.OtBaseAdjustAmount, money("100"));
    EXPECT_EQ(run->emp.GrossWageItems, none);
  }
}

// With IS_FIX_NPL and IS_FIX_OT the recurring monthly amount counts instead of the prorated
// item; for overtime a code with several rows counts it once.
TEST_F(AllowancePassTest, FixedFlagsCountTheUnproratedAmount) {
  addPayCode("FIX", {"IS_NPL", "IS_OT"}, {"T", "T"});
  // The PPARA_PR row is what gives FIX the recurring monthly amount of 300 that the fixed flags
  // count.
  company.insert("PPARA_PR", {"PRORATE_CODE"}, {"FIX"});
  addRecurring("FIX", "300", 1, 2015, 12, 2015);
  addNumberedItem("FIX", 1, "150");
  addNumberedItem("FIX", 2, "100");
  const struct {
    const char* fixed;
    const char* npl;
    const char* ot;
  } cases[] = {{"F", "250", "250"}, {"T", "600", "300"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixed);
    setCompany({"IS_FIX_NPL", "IS_FIX_OT"}, {c.fixed, c.fixed});
    startRun();
    load("E1");
    EXPECT_EQ(FixedOtFlag(*run), c.fixed);
    RunAllowancePass(*run, AllowancePassMode::Normal);
    EXPECT_EQ(run->emp.NplBaseAmount, money(c.npl));
    EXPECT_EQ(run->emp.OtBaseAdjustAmount, money(c.ot));
  }
}

TEST_F(AllowancePassTest, UnproratedAmountOfARecurringAllowance) {
  for (const char* code : {"MONTHS", "ALWAYS", "LATER", "EFFDATE", "LAST", "SERVICE"}) {
    company.insert("PPARA_PR", {"PRORATE_CODE"}, {code});
  }
  addRecurring("MONTHS", "300", 1, 2015, 12, 2015);
  addRecurring("ALWAYS", "400", 0, 0, 0, 0);
  addRecurring("LATER", "500", 4, 2015, 12, 2015);
  addRecurring("EFFDATE", "600", 0, 0, 0, 0, {"EFFDATE", "ENDDATE"},
               {ymd(2015, 4, 1), db::Value()});  // EFFDATE decides: not yet
  addRecurring("LAST", "700", 1, 2015, 12, 2015);
  addRecurring("LAST", "800", 2, 2015, 0, 0, {"EFFDATE"}, {ymd(2015, 2, 20)});
  addRecurring("SERVICE", "0", 1, 2015, 12, 2015);
  setEmployee("E1", {"SERVICE_CODE", "TOTAL_SERVAMT"}, {"SERVICE", money("45")});
  startRun();
  load("E1");
  const struct {
    const char* code;
    const char* expected;
  } cases[] = {{"NOSETUP", "12"}, {"MONTHS", "300"}, {"ALWAYS", "400"}, {"LATER", "12"},
               {"EFFDATE", "12"}, {"LAST", "800"},   {"SERVICE", "45"}};
  for (const auto& c : cases) {
    EXPECT_EQ(UnproratedAllowanceAmount(*run, c.code, money("12")), money(c.expected)) << c.code;
  }
}

// The first "@$OTADJU" row in effect decides: it pays in "E" when paid monthly, in "M" when not.
TEST_F(AllowancePassTest, OvertimeAdjustment) {
  addRecurring("@$OTADJU", "999", 1, 2014, 12, 2014, {"IS_PAY_MONTHLY"}, {"T"});  // over
  addRecurring("@$OTADJU", "80", 3, 2015, 12, 2015, {"IS_PAY_MONTHLY"}, {"T"});
  addRecurring("@$OTADJU", "70", 4, 2014, 12, 2015, {"IS_PAY_MONTHLY"}, {"F"});  // after it
  // An "M" header lets the second case run the mid-month cycle.
  addHeader("E1", "M", "1040");
  const struct {
    const char* cycle;
    bool formula;
    const char* amount;
    int mode;
  } cases[] = {{"E", false, "80", 1}, {"M", false, "0", 0}, {"E", true, "33", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cycle) + (c.formula ? " with formula" : ""));
    // The pay code stays in the company once added, so the formula case must come last.
    if (c.formula) addPayCode("@$OTADJU", {"FORMULA_CODE"}, {"F1"});
    startRun("201503", c.cycle);
    load("E1");
    // Preset so that the formula case shows this amount is what the adjustment returns.
    run->emp.OtAdjustAmount = money("33");
    EXPECT_EQ(OtAdjustmentAmount(*run), money(c.amount));
    EXPECT_EQ(run->emp.OtAdjustMode, c.mode);
  }
}

TEST_F(AllowancePassTest, LineAmountsAndTheirFlags) {
  setCompany({"RESTDAY_OT", "IS_PREMIUM_GRP", "RESTDAY_FUND", "RESTDAY_NPL"}, {"T", "T", "O", "T"});
  addShiftStatus(1, 12.5, {"IS_OT", "IS_SOCSO", "IS_FUND", "IS_NPL"}, {"T", "T", "A", "T"});
  addShiftLine("E1", "E", 1, 3, 12.5);
  addShiftLine("E1", "E", 9, 2, 4.0);  // no setup row: priced, in no sum
  addTimeRow("P_DTRXRD", "RESTDAY_TYPE", "E1", "E", "1.5D Day", 1.5, "80");
  addOtType("2", 1.5, "C", {"IS_NPL", "IS_GRP"}, {"T", "T"});
  addOtLine("E1", "E", "2", 2.5, "20.45");
  startRun();
  load("E1");
  run->emp.AddToFundWages = true;
  RunAllowancePass(*run, AllowancePassMode::Normal);
  // Reads SHIFTAMT back from the shift line of the given status, as the pass wrote it.
  const auto shift = [&](int status) {
    return rowValue("P_DTRXSF", {"CYCLE", "EMPCODE", "SHIFT_STATUS"}, {"E", "E1", status},
                    "SHIFTAMT")
        .toAmount();
  };
  // Status 1 prices 3 × 12.5 = 37.50; the rest day is 1.5 × 80 = 120.
  EXPECT_EQ(shift(1), money("37.50"));
  EXPECT_EQ(shift(9), money("8"));
  EXPECT_EQ(
      rowValue("P_DTRXRD", {"CYCLE", "EMPCODE", "RESTDAY_TYPE"}, {"E", "E1", "1.5D Day"}, "AMOUNT")
          .toAmount(),
      money("120"));
  EXPECT_EQ(run->emp.OtBaseShiftAmount, money("37.50"));
  EXPECT_EQ(run->emp.OtBaseRestDayAmount, money("120"));
  // MSO takes the shift and the rest day, 37.50 + 120; the shift's IS_FUND "A" goes to the
  // additional wage and RESTDAY_FUND "O" to the ordinary wage.
  EXPECT_EQ(run->emp.MsoWage, money("157.50"));
  EXPECT_EQ(run->emp.CpfAdditionalWage, money("37.50"));
  EXPECT_EQ(run->emp.CpfOrdinaryWage, money("120"));
  EXPECT_EQ(run->emp.NplBaseAmount, money("157.50"));

  // Only the OtNpl pass prices the overtime line; the NPL base becomes 157.50 + 51.13 = 208.63,
  // and the type's IS_GRP puts the 51.13 into the rate allowance.
  RunAllowancePass(*run, AllowancePassMode::OtNpl);
  EXPECT_EQ(
      rowValue("P_DTRXOT", {"CYCLE", "EMPCODE", "OTTYPE"}, {"E", "E1", "2"}, "OTAMT").toAmount(),
      money("51.13"));
  EXPECT_EQ(run->emp.NplBaseAmount, money("208.63"));
  EXPECT_EQ(run->emp.RateAllowanceAmount, money("51.13"));
}

// Cycle "S" adds the unprorated "E" and "M" items of the period flagged IS_NPL.
TEST_F(AllowancePassTest, SupplementaryCycleAddsTheOtherCyclesNplItems) {
  addPayCode("NPLA", {"IS_NPL"}, {"T"});
  addPayCode("PLAIN");
  company.insert("PPARA_PR", {"PRORATE_CODE"}, {"NPLA"});
  addRecurring("NPLA", "300", 1, 2015, 12, 2015);
  addHeader("E1", "S", "0");
  addNumberedItem("NPLA", 1, "150", "M");
  addNumberedItem("NPLA", 1, "20", "E");
  // Cycle "B" items, items of another period and codes without IS_NPL (PLAIN) are not added.
  addNumberedItem("NPLA", 1, "40", "B");
  addNumberedItem("NPLA", 1, "60", "E", "201502");
  addNumberedItem("PLAIN", 1, "25", "M");
  addNumberedItem("NPLA", 1, "10", "S");
  startRun("201503", "S");
  load("E1");
  RunAllowancePass(*run, AllowancePassMode::Normal);
  // The "S" item itself, the "M" item's monthly 300 and the "E" item's monthly 300.
  EXPECT_EQ(run->emp.NplBaseAmount, money("610"));
}

}  // namespace
}  // namespace kalvo::engine::testing

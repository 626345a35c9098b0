// Formula evaluation end to end through the per-employee driver: calculations with references,
// advance memos, variables read by formulas, and failing formulas.
#include <gtest/gtest.h>

#include <algorithm>

#include "formula/formula_test_support.h"
#include "platform/base/error.h"
#include "platform/db/table.h"

namespace kalvo::formula::testing {
namespace {

class FormulaEvalTest : public FormulaFixture {
 protected:
  // Every test starts with a cycle "E" pay header of 201503 for E1, BASIC 2600.
  FormulaEvalTest() { addHeader("E1", "E", "2600"); }
};

// Each formula's own item is seeded at 99, so the expected amounts show that the driver overwrote
// them. NET is 100 - (-25.50) = 125.50. ALW1 has no formula and keeps its amount.
TEST_F(FormulaEvalTest, CalculationsReplaceReferencesByTheEmployeesAmounts) {
  addItem("E1", "ALW1", "123.45");
  addItem("E1", "DED1", "-25.50");
  const struct {
    const char* code;
    const char* formula;
    const char* want;
  } cases[] = {
      {"TWICE", "<ALW1>*2", "246.90"},
      {"MISSING", "<NOPE>+5", "5.00"},  // no such pay item: 0.00
      {"NET", "100-<DED1>", "125.50"},  // a deduction item is negative
      {"ROUNDED", "12.345", "12.35"},   // the driver rounds the result to cents
  };
  for (const auto& c : cases) {
    addItem("E1", c.code, "99");
    addFormula(c.code, c.formula);
  }
  startRun();
  compute("E1");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(itemAmount("E1", c.code), money(c.want));
  }
  EXPECT_EQ(itemAmount("E1", "ALW1"), money("123.45"));
  // A run without failures shows no message and logs nothing.
  EXPECT_TRUE(ui.texts("message").empty());
  EXPECT_TRUE(logMessages().empty());
}

// E1: 123.45 > 100 gives 12.345, rounded to 12.35. E2: 50 is not above 100 but is nonzero, so 5.
TEST_F(FormulaEvalTest, AdvanceMemoRunsItsOwnBodyWithSquareBracketReferences) {
  addEmployee("E2");
  addHeader("E2", "E", "2600");
  addItem("E1", "ALW1", "123.45");
  addItem("E2", "ALW1", "50");
  addItem("E1", "BONUS", "1");
  addItem("E2", "BONUS", "1");
  // "<" and ">" are comparisons here: only square brackets are references in a memo.
  addAdvance("BONUS",
             "begin\r\n"
             "  if [ALW1] > 100 then\r\n"
             "    result := [ALW1] * 0.1\r\n"
             "  else if [ALW1] <> 0 then\r\n"
             "    result := 5\r\n"
             "  else\r\n"
             "    result := 1;\r\n"
             "end;\r\n");
  startRun();
  compute("E1");
  compute("E2");
  EXPECT_EQ(itemAmount("E1", "BONUS"), money("12.35"));
  EXPECT_EQ(itemAmount("E2", "BONUS"), money("5"));
  // Memo2 holds the memo's eight lines. Memo1 holds the runnable script left by the last employee,
  // E2: the GetValue header first, with [ALW1] already replaced by 50.00.
  EXPECT_EQ(host->Memo2.size(), 8u);
  EXPECT_EQ(host->Memo1.front(), "function GetValue:STRING; ");
  EXPECT_EQ(host->Memo1.at(2), "  if 50.00 > 100 then");
  EXPECT_TRUE(ui.texts("message").empty());
}

// VA01 reads E1's HRS_WORK_PERYEAR (2,496). The item's frequency of 3 is the B10 value added to
// the result.
TEST_F(FormulaEvalTest, FormulasReadTheVariablesFilledForTheEmployee) {
  define("VA01", "EMPLOYEE", "HRS_WORK_PERYEAR");
  addItem("E1", "FX", "99", "3");
  addFormula("FX", "VA01.AsFloat / 2 + VB10.Value + intPow10(2)");
  startRun();
  compute("E1");
  // 2,496 / 2 + the item's FREQUENCY (B10) + 100.
  EXPECT_EQ(itemAmount("E1", "FX"), money("1351"));
  // Filling the variables leaves them in the login user's FORTRX record, here B10 = 3.
  EXPECT_EQ(variable("TESTER", "B10"), db::Value(money("3")));
}

// BAD has a syntax error: its amount becomes zero, and GOOD is still computed (10 + 1 = 11).
TEST_F(FormulaEvalTest, AFailingFormulaIsShownLoggedAndTakenAsZero) {
  addItem("E1", "ALW1", "10");
  addItem("E1", "BAD", "99");
  addItem("E1", "GOOD", "99");
  addFormula("BAD", "1 +* <ALW1>");
  addFormula("GOOD", "<ALW1>+1");
  startRun();
  compute("E1");

  EXPECT_EQ(itemAmount("E1", "BAD"), Amount());
  EXPECT_EQ(itemAmount("E1", "GOOD"), money("11"));

  // Exactly one message is shown. It ends with the generated script, with CRLF line breaks and
  // <ALW1> replaced by 10.00, and it begins with "3:".
  const std::vector<std::string> messages = ui.texts("message");
  ASSERT_EQ(messages.size(), 1u);
  const std::string script = "function GetValue:STRING; \r\nbegin \r\nresult := 1 +* 10.00\r\nend;";
  // The error's own text followed directly by the script.
  ASSERT_GT(messages[0].size(), script.size());
  EXPECT_EQ(messages[0].substr(messages[0].size() - script.size()), script);
  EXPECT_EQ(messages[0].rfind("3:", 0), 0u) << messages[0];

  // The single log entry names the employee and pay code, and it contains the message's error text
  // without the script.
  const std::vector<std::string> log = logMessages();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("Employee# E1 pay code BAD: the formula failed", 0), 0u) << log[0];
  EXPECT_NE(log[0].find(messages[0].substr(0, messages[0].size() - script.size())),
            std::string::npos);
}

// DIV divides by the missing item's 0.00. LOOP never ends and is stopped by the 10,000-step limit,
// which is set after startRun because the host exists only from then on. Both end as zero, with
// one message and one log entry each.
TEST_F(FormulaEvalTest, RunTimeErrorsAndRunawayScriptsTakeTheSameRoad) {
  addItem("E1", "DIV", "99");
  addItem("E1", "LOOP", "99");
  addFormula("DIV", "1 div <NOPE>");
  addAdvance("LOOP", "begin\n  while true do begin end;\nend;");
  startRun();
  host->DCScripter1.setStepLimit(10000);
  compute("E1");
  EXPECT_EQ(itemAmount("E1", "DIV"), Amount());
  EXPECT_EQ(itemAmount("E1", "LOOP"), Amount());
  EXPECT_EQ(ui.texts("message").size(), 2u);
  EXPECT_EQ(logMessages().size(), 2u);
}

// Unlike a failing formula, a body that never sets result aborts the whole employee with Error and
// shows no message.
TEST_F(FormulaEvalTest, AFormulaThatReturnsNothingEndsTheEmployee) {
  addItem("E1", "EMPTY", "99");
  addAdvance("EMPTY", "begin\r\nend;");
  startRun();
  EXPECT_THROW(compute("E1"), Error);
  EXPECT_TRUE(ui.texts("message").empty());
}

// The compute gives AV the memo's 8. EvalFormula then runs the memo only for the exact kind
// "ADVANCE": "Advance" falls back to the ALLOWNCE formula, giving 7.
TEST_F(FormulaEvalTest, KindOtherThanExactAdvanceRunsTheAllowanceFormula) {
  addItem("E1", "AV", "99");
  addFormula("AV", "7");
  addAdvance("AV", "begin result := 8 end;");
  startRun();
  compute("E1");  // fills the variables; AV is an advance item
  EXPECT_EQ(itemAmount("E1", "AV"), money("8"));
  // Positions the pay-transaction allowance table on AV's row before EvalFormula is called.
  ASSERT_TRUE(mod->TablePayTrxAllowance.findKey({"201503", "E", "E1", "AV"}));
  EXPECT_EQ(host->EvalFormula("AV", "Advance"), "7");
  EXPECT_EQ(host->EvalFormula("AV", "ADVANCE"), "8");
}

}  // namespace
}  // namespace kalvo::formula::testing

namespace kalvo::formula::testing {
namespace {

// KEEP writes VA01 and reads it back: 5 * 2 + 0 = 10, and A01 of TESTER's record holds 5. STEAL's
// write to VUSERID makes it fail: amount zero, one log entry, and no record appears under CLERK.
TEST_F(FormulaEvalTest, FormulasMayWriteVariablesButNotTheRecordsOwner) {
  addItem("E1", "KEEP", "99");
  addItem("E1", "STEAL", "99");
  addAdvance("KEEP",
             "begin\n  VA01.Value := 5;\n  result := VA01.AsFloat * 2 + VA02.AsFloat;\nend;");
  addAdvance("STEAL", "begin\n  VUSERID.Value := 'CLERK';\n  result := 1;\nend;");
  startRun();
  compute("E1");
  EXPECT_EQ(itemAmount("E1", "KEEP"), money("10"));  // VA02 is empty: 0
  EXPECT_EQ(variable("TESTER", "A01"), db::Value(money("5")));
  EXPECT_EQ(itemAmount("E1", "STEAL"), Amount());
  EXPECT_EQ(variable("CLERK", "USERID"), db::Value());
  EXPECT_EQ(logMessages().size(), 1u);
}

}  // namespace
}  // namespace kalvo::formula::testing

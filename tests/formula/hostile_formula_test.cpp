// Formulas that once killed or hung the program, through the per-employee driver: each takes the
// formula-error road (message, log row, 0.00) and the employee's other items are computed; a
// result no amount column can hold fails the employee with a clear error instead of wrapping.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "formula/formula_test_support.h"
#include "platform/base/error.h"

namespace kalvo::formula::testing {
namespace {

class HostileFormulaTest : public FormulaFixture {
 protected:
  HostileFormulaTest() { addHeader("E1", "E", "2600"); }
};

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST_F(HostileFormulaTest, CrashingFormulasFailAloneAndAreLogged) {
  addItem("E1", "ALW1", "10");
  addItem("E1", "GOOD", "99");
  addFormula("GOOD", "<ALW1>+1");
  // 40,001 references: a chain of operators, however long, is no deeper to run than one.
  addItem("E1", "CHAIN", "99");
  addFormula("CHAIN", "<ALW1>" + repeat("+<ALW1>", 40'000));
  // A routine recursing 198 deep whose body nests 95 cases.
  addItem("E1", "DEEP", "99");
  addAdvance("DEEP",
             "begin result := IntToStr(R(198)) end;\r\n"
             "function R(n: integer): integer;\r\nbegin\r\n" +
                 repeat("case 1 of 1: ", 95) + "if n > 0 then result := R(n - 1) else result := 0" +
                 repeat(" end", 95) + "\r\nend;");
  addItem("E1", "INF", "99");
  addFormula("INF", "1e308*10");
  addItem("E1", "LOOP", "99");
  addAdvance("LOOP", "begin\r\n  while true do result := result + 'x';\r\nend;");
  startRun();
  compute("E1");

  EXPECT_EQ(itemAmount("E1", "ALW1"), money("10"));
  EXPECT_EQ(itemAmount("E1", "GOOD"), money("11"));
  EXPECT_EQ(itemAmount("E1", "CHAIN"), money("400010"));
  const struct {
    const char* code;
    const char* error;
  } failed[] = {
      {"DEEP", "calls and nesting went more than 1000 levels deep (endless recursion?)"},
      {"INF", "Floating point overflow."},
      // The step budget, or on a slow machine the clock, stops it.
      {"LOOP", " and was stopped"},
  };
  const std::vector<std::string> log = logMessages();
  EXPECT_EQ(log.size(), std::size(failed));
  EXPECT_EQ(ui.texts("message").size(), std::size(failed));
  for (const auto& f : failed) {
    SCOPED_TRACE(f.code);
    EXPECT_EQ(itemAmount("E1", f.code), Amount());
    const std::string head = "Employee# E1 pay code " + std::string(f.code) +
                             ": the formula failed and was taken as 0.00: ";
    bool logged = false;
    for (const std::string& row : log) {
      logged = logged || (row.rfind(head, 0) == 0 && row.find(f.error) != std::string::npos);
    }
    EXPECT_TRUE(logged) << f.error;
  }
}

// Formulas holding string literals of 10 KB to 1 MB are read, converted and run like short ones;
// when one fails, its message box and log row quote at most the first 200 characters of it.
TEST_F(HostileFormulaTest, LongLiteralsRunAndFailWithShortMessages) {
  const struct {
    const char* code;
    size_t size;
    bool advance;
  } lengths[] = {{"L10K", 10'000, false}, {"L100K", 100'000, true}, {"L1M", 1'000'000, false}};
  for (const auto& c : lengths) {
    const std::string literal = "'" + std::string(c.size, 'x') + "'";
    addItem("E1", c.code, "99");
    if (c.advance) {
      addAdvance(c.code, "begin\r\n  result := Length(" + literal + ");\r\nend;");
    } else {
      addFormula(c.code, "Length(" + literal + ")");
    }
  }
  const std::string big(1'000'000, 'x');
  const struct {
    const char* code;
    std::string formula;
    const char* error;
  } failing[] = {
      {"SYNTAX", "Length('" + big + "') +* 1", "unexpected '*'"},
      {"NOTNUM", "StrToFloat('" + big + "')", "is not a valid floating point value"},
      {"NOTINT", "StrToInt('" + big + "')", "is not a valid integer value"},
      {"CONVERT", "1 + '" + big + "'", "to a number"},
  };
  for (const auto& f : failing) {
    addItem("E1", f.code, "99");
    addFormula(f.code, f.formula);
  }
  startRun();
  compute("E1");

  for (const auto& c : lengths) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(itemAmount("E1", c.code), Amount::fromUnits(static_cast<int64_t>(c.size)));
  }
  const std::vector<std::string> log = logMessages();
  EXPECT_EQ(log.size(), std::size(failing));
  for (const auto& f : failing) {
    SCOPED_TRACE(f.code);
    EXPECT_EQ(itemAmount("E1", f.code), Amount());
    const std::string head = "Employee# E1 pay code " + std::string(f.code) + ": ";
    const auto row = std::find_if(log.begin(), log.end(),
                                  [&](const std::string& r) { return r.rfind(head, 0) == 0; });
    ASSERT_NE(row, log.end());
    EXPECT_NE(row->find(f.error), std::string::npos) << row->substr(0, 400);
    EXPECT_LE(row->size(), 500u);
  }
  // Each box: the error, then the script's beginning (the function head and the formula's start).
  const std::vector<std::string> messages = ui.texts("message");
  EXPECT_EQ(messages.size(), std::size(failing));
  for (const std::string& m : messages) {
    EXPECT_LE(m.size(), 500u);
    EXPECT_NE(m.find("function GetValue:STRING; \r\nbegin \r\nresult := "), std::string::npos);
    EXPECT_EQ(m.substr(m.size() - 4), "x...");
  }
}

TEST_F(HostileFormulaTest, AResultNoAmountCanHoldFailsTheEmployee) {
  const struct {
    const char* employee;
    const char* formula;
    const char* error;
  } cases[] = {
      {"E2", "1e15",
       "Employee# E2 pay code BE2: the formula result '1E+15' is not a valid amount."},
      {"E3", "-1e15",
       "Employee# E3 pay code BE3: the formula result '-1E+15' is not a valid amount."},
      {"E4", "1e23",
       "Employee# E4 pay code BE4: the formula result '1E+23' is not a valid amount."},
  };
  for (const auto& c : cases) {
    addEmployee(c.employee);
    addHeader(c.employee, "E", "2600");
    addItem(c.employee, std::string("B") + c.employee, "99");
    addFormula(std::string("B") + c.employee, c.formula);
  }
  startRun();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.formula);
    try {
      compute(c.employee);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
    // Reset before the formula ran; the import's row transaction restores it.
    EXPECT_EQ(itemAmount(c.employee, std::string("B") + c.employee), Amount());
  }
}

}  // namespace
}  // namespace kalvo::formula::testing

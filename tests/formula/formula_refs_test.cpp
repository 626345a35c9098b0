// ConvertFormulaRefs: the bracket scan that turns pay-code references into amounts.
#include "formula/formula_refs.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace kalvo::formula {
namespace {

// The lookup gives "0.00" for any code it lacks, including the empty code. In mode F, "<" opens a
// reference and ">" closes it. A lone ">" becomes a lookup of the empty code ("1>+2" gives "1" +
// "0.00" + "+2"), while a second ">" straight after a reference is dropped. An unclosed "<" drops
// everything after it. The brackets of the other mode are copied unchanged. `looked` is not
// checked here.
TEST(ConvertFormulaRefs, ReplacesReferencesAsTheScanFindsThem) {
  // Pay items of the employee; "" stands for an item with an empty code.
  const std::map<std::string, std::string> items = {
      {"ALW1", "123.45"}, {"ALW2", "3.00"}, {"DED1", "-25.50"}};
  const struct {
    const char* name;
    const char* mode;
    const char* text;
    const char* want;
  } cases[] = {
      {"calculation", "F", "<ALW1>*2", "123.45*2"},
      {"missing pay item", "F", "<NOPE>*2", "0.00*2"},
      {"deduction", "F", "100-<DED1>", "100--25.50"},
      {"reference ends the text", "F", "2*<ALW1>", "2*123.45"},
      {"references back to back", "F", "<ALW1><ALW2>", "123.453.00"},
      {"closing bracket alone is the empty code", "F", "1>+2", "10.00+2"},
      {"closing bracket twice", "F", "<ALW1>>+1", "123.45+1"},
      {"unclosed reference drops the rest", "F", "1+<ALW1*2", "1+"},
      {"empty reference", "F", "<>+1", "0.00+1"},
      {"mode T uses square brackets", "T", "result := [ALW1] / 2;", "result := 123.45 / 2;"},
      {"mode T copies angle brackets", "T", "if [ALW1] <> 0 then", "if 123.45 <> 0 then"},
      {"mode F copies square brackets", "F", "[ALW1]+<ALW2>", "[ALW1]+3.00"},
      {"any mode but T is mode F", "X", "<ALW2>", "3.00"},
      {"no references", "F", "12.5", "12.5"},
      {"empty text", "F", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> looked;
    const std::string got = ConvertFormulaRefs(c.mode, c.text, [&](const std::string& code) {
      looked.push_back(code);
      const auto it = items.find(code);
      return it == items.end() ? std::string("0.00") : it->second;
    });
    EXPECT_EQ(got, c.want);
  }
}

// C's extra ">" and the unclosed "<D" cause no lookup, so only B, A and C are looked up, in the
// order they appear.
TEST(ConvertFormulaRefs, LooksEachReferenceUpOnceInTextOrder) {
  std::vector<std::string> looked;
  ConvertFormulaRefs("F", "<B>+<A><C>>x<D", [&](const std::string& code) {
    looked.push_back(code);
    return std::string("1.00");
  });
  EXPECT_EQ(looked, (std::vector<std::string>{"B", "A", "C"}));
}

}  // namespace
}  // namespace kalvo::formula

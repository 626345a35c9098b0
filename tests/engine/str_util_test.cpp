// Text routines: previous period, trimming, substrings and padding.
#include "engine/str_util.h"

#include <gtest/gtest.h>

#include "platform/base/error.h"

namespace kalvo::engine {
namespace {

TEST(StrUtil, PrevPeriod) {
  struct Case {
    const char* period;
    const char* expected;
  };
  const Case cases[] = {
      {"201501", "201412"},  // January goes back to December of the year before
      {"201010", "201009"},  // two-digit month with a leading zero
      {"201012", "201011"},
      {"200002", "200001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.period);
    EXPECT_EQ(PrevPeriod(c.period), c.expected);
  }
}

TEST(StrUtil, PrevPeriodRejectsTextThatIsNoPeriod) {
  for (const char* bad : {"2015AB", "ABCD05", "", "2015", "201500", "201513"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(PrevPeriod(bad), kalvo::Error);
  }
}

TEST(StrUtil, Trimming) {
  struct Case {
    const char* text;
    const char* left;
    const char* right;
    const char* both;
  };
  const Case cases[] = {
      {"  ab c  ", "ab c  ", "  ab c", "ab c"},
      {"    ", "", "", ""},
      {"", "", "", ""},
      {"\tx\t", "\tx\t", "\tx\t", "\tx\t"},  // only the blank counts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(BlankTrimLeft(c.text), c.left);
    EXPECT_EQ(BlankTrimRight(c.text), c.right);
    EXPECT_EQ(BlankTrim(c.text), c.both);
  }
}

TEST(StrUtil, CopyAt) {
  struct Case {
    const char* text;
    int pos;
    int len;
    const char* expected;
  };
  const Case cases[] = {
      {"ABC", 4, 1, ""},  {"ABC", 2, 5, "BC"}, {"ABC", 0, 2, "AB"},    {"ABC", 1, 0, ""},
      {"ABC", 3, 1, "C"}, {"", 1, 3, ""},      {"201507", 5, 2, "07"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.pos) + " " + std::to_string(c.len));
    EXPECT_EQ(CopyAt(c.text, c.pos, c.len), c.expected);
  }
}

TEST(StrUtil, Padding) {
  EXPECT_EQ(PadLeftWith("7", '0', 3), "007");
  EXPECT_EQ(PadLeftWith("1234", '0', 3), "1234");
  EXPECT_EQ(RepeatChar('*', 4), "****");
  EXPECT_EQ(RepeatChar('*', 0), "");
  EXPECT_EQ(Blanks(2), "  ");
}

}  // namespace
}  // namespace kalvo::engine

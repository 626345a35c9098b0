// Text routines: previous period, trimming, substrings, padding and the text of a field.
#include "engine/str_util.h"

#include <gtest/gtest.h>

#include "platform/base/error.h"
#include "platform/db/table.h"
#include "support/temp_company.h"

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

// FieldText and FieldTextIs give what Field::asString gives, for every kind of column and for
// nulls; a text is read where the row holds it.
TEST(StrUtil, FieldTextIsTheTextAsStringGives) {
  test::TempCompany company;
  company.insert("P_DTRXAW",
                 {"PERIOD", "CYCLE", "EMPCODE", "ALLW_DED_CODE", "AMOUNT", "FREQUENCY", "NO"},
                 {"201503", "E", "E1", "AV", Amount::parse("12.5"), 2.25, int64_t{-1}});
  company.insert("EMP_CLD", {"EMP_NO", "DATE", "WORKCODE"},
                 {"E1", DateTime::fromYmd(2015, 3, 2), "F"});
  for (const char* name : {"P_DTRXAW", "EMP_CLD"}) {
    db::Table t(company.conn(), name);
    t.open();
    ASSERT_FALSE(t.eof());
    std::string scratch;
    for (size_t i = 0; i < t.fieldCount(); ++i) {
      const db::Field& f = t.fieldAt(i);
      SCOPED_TRACE(std::string(name) + "." + f.name());
      const std::string text = f.asString();
      EXPECT_EQ(FieldText(f, scratch), text);
      EXPECT_TRUE(FieldTextIs(f, text));
      EXPECT_FALSE(FieldTextIs(f, text + "0"));
    }
  }
  db::Table items(company.conn(), "P_DTRXAW");
  items.open();
  std::string scratch;
  EXPECT_EQ(FieldText(items.field("ALLW_DED_CODE"), scratch), "AV");
  EXPECT_TRUE(scratch.empty());  // viewed in the row, not copied
  EXPECT_EQ(FieldText(items.field("AMOUNT"), scratch), "12.5");
  EXPECT_EQ(scratch, "12.5");
}

}  // namespace
}  // namespace kalvo::engine

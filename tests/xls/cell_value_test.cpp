// Cell texts as spreadsheet automation gives them, and what counts as a date format.
#include "platform/xls/cell_value.h"

#include <gtest/gtest.h>

#include "platform/xls/biff_internal.h"
#include "platform/xls/xls_error.h"

namespace kalvo::xls {
namespace {

// In this table, 0.1 + 0.2 is 0.30000000000000004, which rounds to "0.3" at 15 significant digits.
// Dates come out day/month/year, with h:mm:ss added when there is a time part and only the time
// when the serial is below 1. A fraction a hair below a whole day rounds up to the next date, so
// 5/1/2024 + 0.999999999 gives 6/1/2024. A serial with no calendar date prints as a number.
TEST(CellText, AsAutomationGivesIt) {
  struct Case {
    CellValue value;
    const char* text;
  };
  const Case cases[] = {
      {CellValue(), ""},
      {CellValue::fromNumber(8), "8"},
      {CellValue::fromNumber(0.1 + 0.2), "0.3"},  // 15 significant digits
      {CellValue::fromNumber(-2.5), "-2.5"},
      // Exponents as automation writes them: no "+", no leading zeros.
      {CellValue::fromNumber(123456789012345678.0), "1.23456789012346E17"},
      {CellValue::fromNumber(1e20), "1E20"},
      {CellValue::fromNumber(-1e308), "-1E308"},
      {CellValue::fromNumber(1e-7), "1E-7"},
      {CellValue::fromNumber(2.5e-12), "2.5E-12"},
      {CellValue::fromText(" 7 "), " 7 "},
      {CellValue::fromBoolean(true), "True"},
      {CellValue::fromBoolean(false), "False"},
      {CellValue::fromDate(DateTime::fromYmd(2024, 12, 1).serial()), "1/12/2024"},
      {CellValue::fromDate(DateTime::fromYmdHms(2024, 1, 5, 8, 5, 9).serial()), "5/1/2024 8:05:09"},
      {CellValue::fromDate(0.5), "12:00:00"},
      {CellValue::fromDate(DateTime::fromYmd(2024, 1, 5).serial() + 0.999999999), "6/1/2024"},
      {CellValue::fromDate(-3), "-3"},  // no calendar date: the number
      {CellValue::fromDate(1e300), "1E300"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value.text(), c.text);
  }
}

TEST(CellText, ErrorValueFailsToRead) {
  CellValue v = CellValue::fromError(0x07);
  // at() attaches the sheet and a zero-based row and column: {11, 3} is row 12, column D, so the
  // message names cell D12.
  v.at("Week 1", {11, 3});
  try {
    v.text();
    ADD_FAILURE() << "no error";
  } catch (const XlsError& e) {
    EXPECT_STREQ(e.what(), "Cell D12 of worksheet 'Week 1' holds the error value #DIV/0!.");
    EXPECT_EQ(e.cell(), "D12");
  }
}

TEST(CellAddressText, ParsesAndPrints) {
  struct Case {
    const char* text;
    std::uint32_t row, column;
  };
  // Rows and columns are zero-based, letters are read in any case, and column letters count like
  // digits with no zero: Z is 25, AA is 26, and B=2, M=13 give BM = 2*26 + 13 - 1 = 64. XFD1048576
  // is the largest address accepted.
  for (const Case& c : {Case{"A1", 0, 0}, Case{"d12", 11, 3}, Case{"Z3", 2, 25}, Case{"AA3", 2, 26},
                        Case{"BM500", 499, 64}, Case{"XFD1048576", 1048575, 16383}}) {
    CellAddress a;
    ASSERT_TRUE(parseCellAddress(c.text, a)) << c.text;
    EXPECT_EQ(a.row, c.row) << c.text;
    EXPECT_EQ(a.column, c.column) << c.text;
  }
  EXPECT_EQ(formatCellAddress({499, 64}), "BM500");
  // ZZ is 26*26 + 26 - 1 = 701, and the next column, 702, is the first with three letters.
  EXPECT_EQ(columnName(701), "ZZ");
  EXPECT_EQ(columnName(702), "AAA");
}

TEST(DateFormats, DayMonthYearHourSecondOutsideQuotesAndBrackets) {
  struct Case {
    const char* code;
    bool date;
  };
  const Case cases[] = {
      {"General", false},
      {"0.00", false},
      {"#,##0.00_);[Red](#,##0.00)", false},
      {"0.00E+00", false},
      {"\"days\" 0", false},
      {"0\\d", false},
      {"0_m", false},
      {"[$-409]0", false},
      {"@", false},
      {"d/m/yyyy", true},
      {"DD/MM/YYYY", true},
      {"[h]:mm", true},
      {"yyyy-mm-dd hh:mm", true},
      {"[$-409]mmm-yy", true},
      {"\"on\" d", true},
      {"ss.00", true},
  };
  // A format counts as a date when d, m, y, h or s appear outside quoted text, outside [...]
  // blocks such as locale tags, and not after a backslash or underscore, which escape the next
  // character; letter case does not matter.
  for (const Case& c : cases) {
    EXPECT_EQ(biff::isDateFormatCode(c.code), c.date) << c.code;
  }
  // Built-in format numbers are checked apart from format codes: 14, 22 and 46 are dates, while 0
  // and 23 are not.
  EXPECT_TRUE(biff::isBuiltInDateFormat(14));
  EXPECT_TRUE(biff::isBuiltInDateFormat(22));
  EXPECT_TRUE(biff::isBuiltInDateFormat(46));
  EXPECT_FALSE(biff::isBuiltInDateFormat(0));
  EXPECT_FALSE(biff::isBuiltInDateFormat(23));
}

TEST(Biff, RkValues) {
  // An RK value keeps flags in its two low bits. Bit 1 set means the upper 30 bits are a signed
  // integer, so 42 << 2 | 2 gives 42 and -7 works the same way. Bit 0 set divides by 100, so 10
  // with both bits gives 0.1.
  EXPECT_EQ(biff::decodeRk((42u << 2) | 2), 42.0);
  EXPECT_EQ(biff::decodeRk((static_cast<std::uint32_t>(-7) << 2) | 2), -7.0);
  EXPECT_EQ(biff::decodeRk((10u << 2) | 3), 0.1);  // integer / 100
  // With bit 1 clear, the upper 30 bits are the top of a double whose other bits are zero:
  // 0x3FF80000 is the top of 1.5, and adding bit 0 gives 1.5 / 100 = 0.015.
  EXPECT_EQ(biff::decodeRk(0x3FF80000u), 1.5);     // top of a double
  EXPECT_EQ(biff::decodeRk(0x3FF80000u | 1), 0.015);
}

TEST(Biff, EightBitTextInCodePage1252) {
  const std::uint8_t bytes[] = {'Z', 'o', 0xEB, ' ', 0x80, ' ', 0x81};
  // The output is UTF-8. Each byte above 0x7F becomes a multi-byte sequence, and the last byte,
  // which code page 1252 leaves unassigned, is kept rather than dropped.
  EXPECT_EQ(biff::decode8Bit(bytes, sizeof bytes, 1252), "Zo\xC3\xAB \xE2\x82\xAC \xC2\x81");
}

}  // namespace
}  // namespace kalvo::xls

// Locale-free formatting and exact amounts.
#include "platform/base/format.h"

#include <gtest/gtest.h>

#include "platform/base/amount.h"
#include "platform/base/date_time.h"
#include "platform/base/error.h"

namespace kalvo {
namespace {

// Each case rounds to the pattern's places half away from zero, so 2.5 gives 3 and -2.5 gives -3,
// after the value is taken to 18 significant digits.
TEST(FormatFloat, PatternsTheSystemUses) {
  struct Case {
    double v;
    const char* pattern;
    const char* want;
  } cases[] = {
      {267.99999999999997, "0.00", "268.00"},  // 2.675 x 100 + 0.5, taken to 18 digits
      {2.675, "0.00", "2.67"},  // held as 2.67499999999999982...: no tie at 18 digits
      {-2.5, "##0", "-3"},
      {2.5, "##0", "3"},
      {0.4, "##0", "0"},
      {-0.001, "0.00", "0.00"},
      {12.3456789, "0.000000", "12.345679"},
      {1234567.4, "######0", "1234567"},
      {0.5, "#0.00", "0.50"},
      {0, "0.00", "0.00"},
      {99.995, "0.00", "100.00"},
      {1e-300, "0.00", "0.00"},
      {-0.0049999999999999999, "0.00", "-0.01"},  // 18 digits: -0.00500000000000000
      {123456789012.345678, "0.000000", "123456789012.345673"},
  };
  for (const auto& c : cases) {
    // The pattern names the failing case, and the streamed value shows which input it was.
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(formatFloat(c.v, c.pattern), c.want) << c.v;
  }
  // A grouping separator in the pattern is refused with Error rather than being ignored.
  EXPECT_THROW(formatFloat(1, "#,##0"), Error);
}

TEST(FormatGeneral, SpreadsheetGeneralForm) {
  EXPECT_EQ(formatGeneral(1.5), "1.5");
  EXPECT_EQ(formatGeneral(100), "100");
  // 0.1 + 0.2 is held as 0.30000000000000004; fifteen significant digits drop that tail.
  EXPECT_EQ(formatGeneral(0.1 + 0.2), "0.3");
  EXPECT_EQ(formatGeneral(-7.25), "-7.25");
  // Fifteen significant digits; the exponent form without the exponent's leading zeros.
  EXPECT_EQ(formatGeneral(123456789012345678.0), "1.23456789012346E+17");
  EXPECT_EQ(formatGeneral(1e20), "1E+20");
  EXPECT_EQ(formatGeneral(-1.5e-7), "-1.5E-7");
  EXPECT_EQ(formatGeneral(0.0001), "0.0001");
  EXPECT_EQ(formatGeneral(5e-324), "4.94065645841247E-324");
}

TEST(ParseFloat, RejectsWhatIsNotANumber) {
  // Surrounding spaces are accepted, but a comma as the decimal mark is not, since parsing is
  // locale-free.
  EXPECT_DOUBLE_EQ(parseFloat(" 12.50 "), 12.5);
  EXPECT_THROW(parseFloat("12,5"), Error);
  EXPECT_THROW(parseFloat(""), Error);
  EXPECT_EQ(parseInt("-42"), -42);
  EXPECT_THROW(parseInt("4.2"), Error);
}

// Amount holds ten-thousandths in a signed 64-bit raw value, and converting into it rounds ties to
// even.
TEST(AmountTest, ConversionsAreExact) {
  EXPECT_EQ(Amount::fromDouble(0.00005).raw(), 0);  // 0.5 ten-thousandths, tie to even
  EXPECT_EQ(Amount::fromDouble(0.00025).raw(), 2);  // 2.5 exactly: tie to even
  EXPECT_EQ(Amount::fromDouble(1234.5678).raw(), 12345678);
  EXPECT_EQ(Amount::parse("-12.345650").raw(), -123456);  // ...5 tie to even
  EXPECT_EQ(Amount::parse("7").toString(2), "7.00");
  // toString rounds half away from zero: raw -5 is -0.0005, below half a cent, so it prints "0.00"
  // with no sign, while raw -50 is -0.005, a tie, and gives "-0.01".
  EXPECT_EQ(Amount::fromRaw(-5).toString(2), "0.00");
  EXPECT_EQ(Amount::fromRaw(-50).toString(2), "-0.01");
  EXPECT_EQ(Amount::fromRaw(125000).toString(), "12.50");
  EXPECT_THROW(Amount::parse("abc"), Error);
  // Beyond what 64-bit ten-thousandths hold: refused, never wrapped round.
  EXPECT_EQ(Amount::parse("922337203685476.9999").raw(), 9223372036854769999);
  // The largest raw value, 9223372036854775807, is 922337203685477.5807, so .5808 is one past it.
  EXPECT_THROW(Amount::parse("922337203685477.5808"), Error);
  EXPECT_THROW(Amount::parse("-999999999999999"), Error);
  EXPECT_THROW(Amount::fromDouble(1e308), Error);
}

// Serials count days from 1899-12-30, and 2015-01-31 is 42035 days later.
TEST(DateTimeTest, SerialsMatchTheCalendar) {
  EXPECT_EQ(DateTime::fromYmd(1899, 12, 30).serial(), 0);
  EXPECT_EQ(DateTime::fromYmd(2015, 1, 31).serial(), 42035);
  const DateTime d = DateTime::fromYmdHms(2016, 2, 29, 10, 30, 0);
  EXPECT_EQ(d.year(), 2016);
  EXPECT_EQ(d.month(), 2);
  EXPECT_EQ(d.day(), 29);
  EXPECT_EQ(d.format("dd/mm/yyyy hh:nn"), "29/02/2016 10:30");
  // 2015 is not a leap year, so February 29 is refused.
  EXPECT_THROW(DateTime::fromYmd(2015, 2, 29), Error);
}

}  // namespace
}  // namespace kalvo

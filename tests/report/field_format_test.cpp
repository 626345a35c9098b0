// Field values in their formats: exact amounts, numbers, dates, empty values.
#include "platform/report/field_format.h"

#include <gtest/gtest.h>

#include "platform/base/error.h"

namespace kalvo::report {
namespace {

// The expected texts follow from raw amounts in ten-thousandths: fromRaw(-40) is -0.0040, which
// rounds to 0.00 with no minus sign; 12345678 is 1234.5678, which "#0.##" prints as 1234.57;
// 99999950 is 9999.9950, which rounds up to 10000.00 and so gains a digit.
TEST(FieldFormat, ValuesInTheirFormats) {
  struct Case {
    const char* name;
    FieldValue value;
    Format format;
    const char* expected;
  };
  const Amount oneAndHalfCent = Amount::fromRaw(10050);  // 1.0050: a double would show 1.00
  const std::vector<Case> cases = {
      {"amount rounds from its decimals", FieldValue::amount(oneAndHalfCent),
       Format::number("0.00"), "1.01"},
      {"negative amount half away from zero", FieldValue::amount(-oneAndHalfCent),
       Format::number("0.00"), "-1.01"},
      {"amount that rounds to zero has no sign", FieldValue::amount(Amount::fromRaw(-40)),
       Format::number("0.00"), "0.00"},
      {"amount with more places than it keeps", FieldValue::amount(Amount::fromRaw(15000)),
       Format::number("0.000000"), "1.500000"},
      {"largest amounts keep every digit", FieldValue::amount(Amount::smallest()),
       Format::number("0.0000"), "-922337203685477.5807"},
      {"amount with optional places", FieldValue::amount(Amount::fromRaw(12345678)),
       Format::number("#0.##"), "1234.57"},
      {"amount rounding up to a new digit", FieldValue::amount(Amount::fromRaw(99999950)),
       Format::number("0.00"), "10000.00"},
      {"double", FieldValue::number(1234567.5), Format::number("0.00"), "1234567.50"},
      {"double half rounds away from zero", FieldValue::number(0.125), Format::number("0.00"),
       "0.13"},
      {"number text", FieldValue::text(" 12.5 "), Format::number("0.00"), "12.50"},
      {"blank text under a number pattern", FieldValue::text("  "), Format::number("0.00"), ""},
      {"empty value", FieldValue(), Format::number("0.00"), ""},
      {"date", FieldValue::date(DateTime::fromYmd(2024, 2, 29)), Format::date("dd/mm/yyyy"),
       "29/02/2024"},
      {"empty date", FieldValue::date(DateTime()), Format::date("dd/mm/yyyy"), ""},
      {"text as it stands", FieldValue::text("Sheet 1 "), Format::text(), "Sheet 1 "},
      {"auto amount", FieldValue::amount(Amount::fromRaw(125000)), Format(), "12.50"},
      {"auto number", FieldValue::number(1.5), Format(), "1.5"},
  };
  // SCOPED_TRACE labels any failure with the case's name, so one loop can check every case and
  // still tell which one broke.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(formatValue(c.value, c.format), c.expected);
  }
}

// formatValue throws Error for text that is not a number under a number pattern, and for a pattern
// it does not accept, here the grouped "#,##0.00". Text that is a number converts: "2.5" becomes
// raw 25000, that is 2.5000.
TEST(FieldFormat, TextThatIsNoNumberAndUnknownPatternsAreRefused) {
  EXPECT_THROW(formatValue(FieldValue::text("abc"), Format::number("0.00")), Error);
  EXPECT_THROW(formatValue(FieldValue::amount(Amount()), Format::number("#,##0.00")), Error);
  EXPECT_THROW(FieldValue::text("abc").asAmount(), Error);
  EXPECT_EQ(FieldValue::text("2.5").asAmount(), Amount::fromRaw(25000));
}

}  // namespace
}  // namespace kalvo::report

// Amounts at the edges of their range: every conversion and sum that cannot hold its value
// raises, none wraps around.
#include "platform/base/amount.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "platform/base/error.h"

namespace kalvo {
namespace {

// The amount's four-decimal text, or "error <message>".
std::string outcome(const std::function<Amount()>& make) {
  // The result and any Error become one string, so values and failures are compared alike by
  // EXPECT_EQ; an exception of another type is not caught here and fails the test.
  try {
    // Four decimals match the raw unit of one ten-thousandth, so 12.5 prints as "12.5000" and the
    // bounds print every digit, as in "922337203685477.5807".
    return make().toString(4);
  } catch (const Error& e) {
    // The message follows "error " after one space, so each case's want holds the message exactly
    // as the thrown Error gives it.
    return std::string("error ") + e.what();
  }
}

// Each way an amount is made (text, double, scaled double, raw or whole units, and sums) is tried
// at its bound and one step past it. The bound 922337203685477.5807 is 9223372036854775807
// ten-thousandths, the largest int64. The smallest is its negation, so raw INT64_MIN is refused
// and -smallest still fits.
TEST(AmountRange, ConversionsAndSumsAtTheEdges) {
  // One raw unit is the smallest step, so largest plus it lands exactly one past the range.
  const Amount tenThousandth = Amount::fromRaw(1);
  const double inf = std::numeric_limits<double>::infinity();
  // Each case holds a lambda rather than a value, so the conversion runs inside outcome's try
  // block; built here, a throw would end the whole test before any case was compared.
  const struct {
    const char* name;
    std::function<Amount()> make;
    const char* want;
  } cases[] = {
      // text, as columns, workbooks and formula results are read
      {"largest", [] { return Amount::parse("922337203685477.5807"); }, "922337203685477.5807"},
      {"smallest", [] { return Amount::parse("-922337203685477.5807"); }, "-922337203685477.5807"},
      {"one past the largest", [] { return Amount::parse("922337203685477.5808"); },
       "error '922337203685477.5808' is not a valid amount."},
      {"one past the smallest", [] { return Amount::parse("-922337203685477.5808"); },
       "error '-922337203685477.5808' is not a valid amount."},
      {"rounding past the largest", [] { return Amount::parse("922337203685477.58075"); },
       "error '922337203685477.58075' is not a valid amount."},
      {"1e15 as a formula result", [] { return Amount::parse("1000000000000000.00"); },
       "error '1000000000000000.00' is not a valid amount."},
      {"-1e15", [] { return Amount::parse("-1000000000000000"); },
       "error '-1000000000000000' is not a valid amount."},
      {"1e23 as a formula result", [] { return Amount::parse("99999999999999991600000.00"); },
       "error '99999999999999991600000.00' is not a valid amount."},
      {"1e15 in exponent form", [] { return Amount::parse("1e15"); },
       "error The value 1E+15 is not a valid amount."},
      {"NaN text", [] { return Amount::parse("NAN"); },
       "error 'NAN' is not a valid floating point value"},
      {"leading zeros are no overflow",
       [] { return Amount::parse("00000000000000000000000000012.5"); }, "12.5000"},
      // doubles
      {"1e15", [] { return Amount::fromDouble(1e15); },
       "error The value 1E+15 is not a valid amount."},
      {"-1e15", [] { return Amount::fromDouble(-1e15); },
       "error The value -1E+15 is not a valid amount."},
      {"1e23", [] { return Amount::fromDouble(1e23); },
       "error The value 1E+23 is not a valid amount."},
      {"NaN", [] { return Amount::fromDouble(std::nan("")); },
       "error The value NAN is not a valid amount."},
      {"INF", [=] { return Amount::fromDouble(inf); },
       "error The value INF is not a valid amount."},
      {"-INF", [=] { return Amount::fromDouble(-inf); },
       "error The value -INF is not a valid amount."},
      {"a large double", [] { return Amount::fromDouble(920000000000000.0); },
       "920000000000000.0000"},
      // raw ten-thousandths as a double (a currency column that SQLite holds as a real)
      {"largest double below 2^63", [] { return Amount::fromScaled(9223372036854774784.0); },
       "922337203685477.4784"},
      {"2^63", [] { return Amount::fromScaled(9223372036854775808.0); },
       "error The value 922337203685478 is not a valid amount."},
      {"-2^63", [] { return Amount::fromScaled(-9223372036854775808.0); },
       "error The value -922337203685478 is not a valid amount."},
      // raw and whole units
      {"raw INT64_MIN", [] { return Amount::fromRaw(std::numeric_limits<int64_t>::min()); },
       "error The amount -9223372036854775808 / 10000 is out of range."},
      {"largest whole units", [] { return Amount::fromUnits(922337203685477); },
       "922337203685477.0000"},
      {"units past the largest", [] { return Amount::fromUnits(922337203685478); },
       "error The amount 922337203685478 is out of range."},
      {"units past the smallest", [] { return Amount::fromUnits(-922337203685478); },
       "error The amount -922337203685478 is out of range."},
      // sums
      {"largest + 0.0001", [=] { return Amount::largest() + tenThousandth; },
       "error The amount 922337203685477.5807 + 0.0001 is out of range."},
      {"smallest - 0.0001", [=] { return Amount::smallest() - tenThousandth; },
       "error The amount -922337203685477.5807 - 0.0001 is out of range."},
      {"largest - smallest", [] { return Amount::largest() - Amount::smallest(); },
       "error The amount 922337203685477.5807 - -922337203685477.5807 is out of range."},
      {"largest += largest",
       [] {
         // Adding an amount to itself checks that += raises like +, naming both operands; doubling
         // 922337203685477.5807 needs twice the int64 range.
         Amount a = Amount::largest();
         a += a;
         return a;
       },
       "error The amount 922337203685477.5807 + 922337203685477.5807 is out of range."},
      {"largest + smallest", [] { return Amount::largest() + Amount::smallest(); }, "0.0000"},
      {"-smallest", [] { return -Amount::smallest(); }, "922337203685477.5807"},
      {"largest - 0.0001", [=] { return Amount::largest() - tenThousandth; },
       "922337203685477.5806"},
  };
  // Names such as "1e15" occur in both the text and the double groups, so a failure is told apart
  // by its wanted message as well as by this trace.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome(c.make), c.want);
  }
}

}  // namespace
}  // namespace kalvo

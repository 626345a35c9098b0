// Rounding routines: RoundDec with its formatting step, RoundCents and the whole-number roundings.
#include "engine/round_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/format.h"

namespace kalvo::engine {
namespace {

// RoundDec rounds half away from zero through a formatting step. For example, 2.675 is stored just
// below itself, so x 100 + 0.5 is 267.9999..., which formats to two decimals as "268.00" and gives
// 2.68.
TEST(RoundUtil, RoundDec) {
  struct Case {
    int n;
    double x;
    double expected;
  };
  const Case cases[] = {
      {2, 2.675, 2.68},  // 267.4999... + 0.5 formats as 268.00
      {2, -2.675, -2.68},
      {0, 0.4999, 1},  // 0.9999 formats as 1.00
      {0, 0.494, 0},
      {2, -0.001, 0},
      {0, 2.5, 3},
      {0, -2.5, -3},
      {2, 1.005, 1.01},
      {2, 1.004, 1.0},
      {2, 0, 0},
      {6, 12.3456785, 12.345679},
      {6, 0.1234564, 0.123456},
      {2, 1234567.895, 1234567.9},
      {2, 4500.0 * 0.25 / 100, 11.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + " " + std::to_string(c.x));
    EXPECT_DOUBLE_EQ(RoundDec(c.n, c.x), c.expected);
  }
  // -0.001 rounds to 0, and the result carries no minus sign.
  EXPECT_FALSE(std::signbit(RoundDec(2, -0.001)));  // no negative zero reaches a table
}

// RoundDec decides most values without formatting them; it must agree with the formatting step
// everywhere, in particular at fractions near 0.995 and at large magnitudes.
TEST(RoundUtil, RoundDecAgreesWithItsFormattingStep) {
  // Reference rounding that formats every value: scale by 10^n as an int32 (n is at most 9 here),
  // add or subtract 0.5, format with two decimals, parse, truncate and divide back. Results near
  // zero become plain 0.
  const auto byText = [](int n, double x) {
    const double p = std::pow(10.0, n);
    const double d = x * static_cast<int32_t>(p) + (x >= 0 ? 0.5 : -0.5);
    const double result = std::trunc(parseFloat(formatFloat(d, "0.00"))) / p;
    return IsNearZero(result) ? 0.0 : result;
  };
  // Each whole part is paired with fractions around 0.495 and 0.995 and with the same values less
  // 0.5. These are the points where deciding without formatting could differ from the text step.
  std::vector<double> values;
  for (double whole : {0.0, 1.0, 7.0, 123.0, 45678.0, 999999.0, 1e9, 99999999999.0, 1e12, 3e14}) {
    for (double fraction : {0.0, 0.1, 0.49, 0.4949, 0.4950, 0.4951, 0.49499999, 0.495, 0.49500001,
                            0.5, 0.9949, 0.99499999, 0.995, 0.99500001, 0.9951, 0.9999999}) {
      values.push_back(whole + fraction);
      values.push_back(whole + fraction - 0.5);
    }
  }
  // A fixed 64-bit linear congruential sequence, so every run checks the same values. The top 53
  // bits over 2^53 give a fraction in [0, 1), and `seed % 50 - 10` scales it by 2^-10 up to 2^39.
  uint64_t seed = 12345;
  for (int i = 0; i < 20000; ++i) {  // a spread of magnitudes and fractions
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    const double unit = static_cast<double>(seed >> 11) / 9007199254740992.0;
    values.push_back(std::ldexp(unit, static_cast<int>(seed % 50) - 10));
  }
  for (double v : values) {
    for (int n : {0, 1, 2, 4, 6, 9}) {
      for (double x : {v, -v, v / 100, -v / 100}) {
        // The comparison is exact and stops at the first mismatch. Any result that is zero must
        // also be a positive zero.
        ASSERT_EQ(RoundDec(n, x), byText(n, x)) << n << " " << x;
        if (RoundDec(n, x) == 0) {
          ASSERT_FALSE(std::signbit(RoundDec(n, x))) << n << " " << x;
        }
      }
    }
  }
  // NaN and infinity raise an error instead of giving a number.
  EXPECT_THROW(RoundDec(2, std::nan("")), Error);
  EXPECT_THROW(RoundDec(2, HUGE_VAL), Error);
}

// RoundCents has an overload for double, which rounds as RoundDec does, and one for Amount. Amount
// "2.6749" rounds down to 2.67, and -0.0049 rounds to a zero Amount.
TEST(RoundUtil, RoundCents) {
  EXPECT_EQ(RoundCents(2.675), Amount::parse("2.68"));  // RoundDec's tie
  EXPECT_EQ(RoundCents(-1.005), Amount::parse("-1.01"));
  EXPECT_EQ(RoundCents(Amount::parse("2.675")), Amount::parse("2.68"));
  EXPECT_EQ(RoundCents(Amount::parse("-2.675")), Amount::parse("-2.68"));
  EXPECT_EQ(RoundCents(Amount::parse("2.6749")), Amount::parse("2.67"));
  EXPECT_EQ(RoundCents(Amount::parse("-0.0049")), Amount());
  // Rounding an amount exactly agrees with RoundDec on its value, over every fraction of a cent.
  for (int64_t raw = -30000; raw <= 30000; raw += 7) {
    const Amount a = Amount::fromRaw(raw * 1009);
    ASSERT_EQ(RoundCents(a), RoundCents(a.toDouble())) << a.raw();
  }
  EXPECT_THROW(RoundCents(std::nan("")), Error);
}

// On this table, RoundAtLeastOne equals RoundHalfUp except that 0 and 0.3 become 1. RoundHalfUp
// moves negative halves toward zero (-2.5 gives -2), while RoundByFormat moves them away (-3).
// RoundUpWhole moves toward positive infinity (0.3 gives 1, -2.7 gives -2).
TEST(RoundUtil, WholeNumberRoundings) {
  struct Case {
    double x;
    double halfUp, upToHalf, byFormat, upWhole, atLeastOne;
  };
  const Case cases[] = {
      {0.0, 0, 0.5, 0, 0, 1},       {0.3, 0, 0.5, 0, 1, 1}, {1.4, 1, 1.5, 1, 2, 1},
      {1.5, 2, 1.5, 2, 2, 2},       {3.0, 3, 3.0, 3, 3, 3}, {3.2, 3, 3.5, 3, 4, 3},
      {3.5, 4, 3.5, 4, 4, 4},       {3.7, 4, 4.0, 4, 4, 4}, {-2.7, -2, -1.5, -3, -2, -2},
      {-2.5, -2, -1.5, -3, -2, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_DOUBLE_EQ(RoundHalfUp(c.x), c.halfUp);
    EXPECT_DOUBLE_EQ(RoundUpToHalf(c.x), c.upToHalf);
    EXPECT_DOUBLE_EQ(RoundByFormat(c.x), c.byFormat);
    EXPECT_DOUBLE_EQ(RoundUpWhole(c.x), c.upWhole);
    EXPECT_DOUBLE_EQ(RoundAtLeastOne(c.x), c.atLeastOne);
  }
}

// The near-zero bound lies between 9e-9 and 1e-8 and is the same for both signs.
TEST(RoundUtil, NearZero) {
  EXPECT_TRUE(IsNearZero(0.000000009));
  EXPECT_TRUE(IsNearZero(-0.000000009));
  EXPECT_FALSE(IsNearZero(0.00000001));
  EXPECT_FALSE(IsNearZero(-0.00000001));
}

}  // namespace
}  // namespace kalvo::engine

// "As text" and "as a number" writes of computed values.
#include "engine/stored_value.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "support/values.h"

namespace kalvo::engine::testing {
namespace {

using test::money;

// A halfway amount goes the way its double lies; others to the nearest cent.
TEST(StoredValueTest, AsTextKeepsTheCentsOfTheDoublesText) {
  const std::pair<const char*, const char*> cases[] = {{"2.675", "2.67"},
                                                       {"-2.675", "-2.67"},
                                                       {"2.665", "2.67"},
                                                       {"1.005", "1.00"},
                                                       {"12.345", "12.35"},
                                                       {"12.3449", "12.34"},
                                                       {"0.0050", "0.01"},
                                                       {"-0.0049", "0.00"},
                                                       {"1500", "1500.00"},
                                                       {"4321.1250", "4321.13"},
                                                       {"999999999.9951", "1000000000.00"}};
  for (const auto& [value, stored] : cases) {
    SCOPED_TRACE(value);
    EXPECT_EQ(AsText(money(value)), money(stored));
    EXPECT_EQ(AsText(money(value).toDouble()), money(stored));
  }
}

// The exact road of an amount agrees with formatting its double, halfway values included.
TEST(StoredValueTest, AmountsAndTheirDoublesAgree) {
  for (int64_t raw = -400'000; raw <= 400'000; raw += 7) {
    const Amount a = Amount::fromRaw(raw);
    ASSERT_EQ(AsText(a), AsText(a.toDouble())) << a.toString();
  }
  for (int64_t units : {1'000LL, 87'654LL, 3'000'000LL, 123'456'789LL, 999'999'999LL}) {
    for (int64_t tail : {0, 49, 50, 51, 149, 150, 9950, 9999}) {
      for (int64_t sign : {1, -1}) {
        const Amount a = Amount::fromRaw(sign * (units * 10'000 + tail));
        ASSERT_EQ(AsText(a), AsText(a.toDouble())) << a.toString();
      }
    }
  }
}

}  // namespace
}  // namespace kalvo::engine::testing

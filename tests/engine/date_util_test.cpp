// Date routines: leap years, month lengths, shifting by months and months apart.
#include "engine/date_util.h"

#include <gtest/gtest.h>

#include "platform/base/error.h"
#include "support/values.h"

namespace kalvo::engine {
namespace {

using test::ymd;

// LeapYear follows the Gregorian rule these cases pin down: 2016 is divisible by 4, 1900 is a
// century year not divisible by 400 and so not leap, and 2000 is divisible by 400 and so leap.
TEST(DateUtil, LeapYearAndMonthLength) {
  EXPECT_TRUE(LeapYear(2016));
  EXPECT_FALSE(LeapYear(1900));
  EXPECT_TRUE(LeapYear(2000));
  EXPECT_FALSE(LeapYear(2015));
  const int lengths2015[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The streamed month number tells which of the twelve 2015 lengths failed.
  for (int m = 1; m <= 12; ++m) EXPECT_EQ(MonthLength(2015, m), lengths2015[m - 1]) << m;
  EXPECT_EQ(MonthLength(2016, 2), 29);
  EXPECT_EQ(MonthLength(2000, 2), 29);
  EXPECT_EQ(MonthLength(1900, 2), 28);
  // A month outside 1 to 12 throws kalvo::Error rather than returning a length.
  EXPECT_THROW(MonthLength(2015, 13), kalvo::Error);
}

TEST(DateUtil, DateParts) {
  const DateTime d = DateTime::fromYmdHms(2015, 7, 9, 13, 30, 0);
  EXPECT_EQ(DatePartMonth(d), 7);
  EXPECT_EQ(DatePartYear(d), 2015);
}

TEST(DateUtil, ShiftDate) {
  struct Case {
    const char* name;
    int days, months, years;
    DateTime from;
    DateTime expected;
  };
  // The first two cases show month-end clamping. 31 January 2015 plus one month gives 28 February,
  // keeping 10:00. 31 March 2016 minus one month gives 29 February.
  const Case cases[] = {
      {"end of January plus a month keeps the time", 0, 1, 0,
       DateTime::fromYmdHms(2015, 1, 31, 10, 0, 0), DateTime::fromYmdHms(2015, 2, 28, 10, 0, 0)},
      {"back from March 31 into a leap February", 0, -1, 0, ymd(2016, 3, 31), ymd(2016, 2, 29)},
      {"thirteen months back", 0, -13, 0, ymd(2015, 1, 15), ymd(2013, 12, 15)},
      {"twelve months forward", 0, 12, 0, ymd(2015, 5, 1), ymd(2016, 5, 1)},
      {"eleven months forward crosses the year", 0, 11, 0, ymd(2015, 5, 1), ymd(2016, 4, 1)},
      {"a leap day plus a year", 0, 0, 1, ymd(2016, 2, 29), ymd(2017, 2, 28)},
      {"days after the months", 3, 1, 0, ymd(2015, 1, 31), ymd(2015, 3, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Serials are compared, so both the date and the time must match.
    EXPECT_EQ(ShiftDate(c.days, c.months, c.years, c.from).serial(), c.expected.serial());
  }
  // ShiftMonths clamps the same way as a month-only ShiftDate.
  EXPECT_EQ(ShiftMonths(1, ymd(2015, 1, 31)).serial(), ymd(2015, 2, 28).serial());
}

TEST(DateUtil, MonthsApart) {
  struct Case {
    DateTime a, b;
    int expected;
  };
  // The counts follow the calendar months and ignore the day. 31 January to 1 February is 1. 1 to
  // 31 January is 0. December 2013 to January 2015 is 12 + 1 = 13.
  const Case cases[] = {
      {ymd(2015, 1, 31), ymd(2015, 2, 1), 1},
      {ymd(2015, 1, 1), ymd(2015, 1, 31), 0},
      {ymd(2013, 12, 15), ymd(2015, 1, 15), 13},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MonthsApart(c.a, c.b), c.expected);
    // Swapping the arguments gives the same non-negative count in every case.
    EXPECT_EQ(MonthsApart(c.b, c.a), c.expected);  // either order
  }
}

// Each result is the last day of the month before. Crossing a year, 15 January 2015 gives 31
// December 2014. It is compared with a ymd value, although the input carries 08:00.
TEST(DateUtil, PrevMonthEnd) {
  EXPECT_EQ(PrevMonthEnd(DateTime::fromYmdHms(2015, 1, 15, 8, 0, 0)).serial(),
            ymd(2014, 12, 31).serial());
  EXPECT_EQ(PrevMonthEnd(ymd(2016, 3, 1)).serial(), ymd(2016, 2, 29).serial());
  EXPECT_EQ(PrevMonthEnd(ymd(2015, 5, 31)).serial(), ymd(2015, 4, 30).serial());
}

}  // namespace
}  // namespace kalvo::engine

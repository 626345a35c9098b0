// DateUtil: calendar arithmetic on date-time values (whole days plus the time of day).
#pragma once

#include <cstdint>

#include "platform/base/date_time.h"

namespace kalvo::engine {

// Gregorian leap year: divisible by 4 and not by 100, or divisible by 400.
bool LeapYear(int year);
// Days in the month (1..12) of the year. Throws kalvo::Error for a month outside 1..12.
int MonthLength(int year, int month);

// Month and year of the date.
int DatePartMonth(DateTime date);
int DatePartYear(DateTime date);

// The date shifted by whole years and months (the day clamped to the new month's length), then
// by days; the time of day is kept.
DateTime ShiftDate(int days, int months, int years, DateTime date);
DateTime ShiftMonths(int count, DateTime date);

// Whole calendar months between the two dates, in either order; the days are ignored.
int16_t MonthsApart(DateTime a, DateTime b);

// The last day of the month before the date's month, without time of day.
DateTime PrevMonthEnd(DateTime date);

}  // namespace kalvo::engine

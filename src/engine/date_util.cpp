// DateUtil: calendar arithmetic on date-time values (whole days plus the time of day).
#include "engine/date_util.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/base/error.h"

namespace kalvo::engine {

bool LeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int MonthLength(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) throw Error("Invalid month " + std::to_string(month) + ".");
  return kDays[month - 1] + (month == 2 && LeapYear(year) ? 1 : 0);
}

int DatePartMonth(DateTime date) { return date.month(); }
int DatePartYear(DateTime date) { return date.year(); }

DateTime ShiftDate(int days, int months, int years, DateTime date) {
  int y = 0;
  int m = 0;
  int d = 0;
  date.decode(y, m, d);
  m += months % 12;  // C++ remainder keeps the sign of `months`
  y += years + months / 12;
  if (m < 1) {
    m += 12;
    --y;
  } else if (m > 12) {
    m -= 12;
    ++y;
  }
  d = std::min(d, MonthLength(y, m));
  const double day = DateTime::fromYmd(y, m, d).serial() + days;
  // The time of day counts away from the date part, also before the epoch.
  const double time = std::fabs(date.timePart());
  return DateTime(day < 0 ? day - time : day + time);
}

DateTime ShiftMonths(int count, DateTime date) { return ShiftDate(0, count, 0, date); }

int16_t MonthsApart(DateTime a, DateTime b) {
  if (a < b) std::swap(a, b);
  const int months = (a.year() * 12 + a.month()) - (b.year() * 12 + b.month());
  return static_cast<int16_t>(months);
}

DateTime PrevMonthEnd(DateTime date) {
  int y = date.year();
  int m = date.month() - 1;
  if (m < 1) {
    m = 12;
    --y;
  }
  return DateTime::fromYmd(y, m, MonthLength(y, m));
}

}  // namespace kalvo::engine
